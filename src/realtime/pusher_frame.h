#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QJsonValue>
#include <QString>
#include <QStringView>
#include <QVarLengthArray>

#include <optional>

// An event's data, decoded from its JSON text the first time anyone asks for it and kept: the
// listeners of one event share one decoding, and an event whose listeners never look at the data
// is never decoded. Text that does not decode stays the text it came as.
class PusherEventData {
public:
    explicit PusherEventData(QJsonValue value = QJsonValue(QJsonValue::Undefined)) : _value(std::move(value)) {}
    [[nodiscard]] static PusherEventData fromText(QByteArrayView text);

    [[nodiscard]] const QJsonValue &value() const;
    // One member of the data, as value().toObject().value(key) gives it (undefined when absent or
    // when the data is no object). A flat object (members of text, whole numbers, true, false or
    // null, each named once) is read straight from its text, so a listener that reads a few
    // members never decodes a document; any other data is decoded first.
    [[nodiscard]] QJsonValue member(QStringView key) const;
    // Whether the data is an object, as value().isObject() answers; a flat object is known from
    // its text, so a listener can tell a map from anything else before reading members.
    [[nodiscard]] bool isObject() const;

private:
    // Where one member of a flat object lies in the text: its name and its value.
    struct FlatMember {
        qsizetype name;
        qsizetype nameSize;
        qsizetype value;
        qsizetype valueSize;
    };
    enum class Shape : quint8 { Unread, Flat, Other };
    void readShape() const;
    [[nodiscard]] QByteArrayView nameOf(const FlatMember &member) const;

    QByteArray _text;
    mutable std::optional<QJsonValue> _value;
    // Read on the first member() call.
    mutable Shape _shape = Shape::Unread;
    mutable QVarLengthArray<FlatMember, 8> _members;
};

// One text frame from the server, read once: its event, its channel and the event's data, left
// to be decoded when asked for. The envelope is scanned in place rather than parsed into a
// document, so only the data itself goes through the JSON parser; a frame the scanner does not
// take in whole (a member that is not text, a name given twice, anything unusual) is read by the
// full parser instead, with the same result. An unreadable frame has an empty event.
struct PusherEnvelope {
    QString event;
    QString channel;
    PusherEventData data;

    [[nodiscard]] static PusherEnvelope read(QByteArrayView text);
};

// A frame with its data decoded (JSON text decoded when it decodes, else as it came).
struct PusherFrame {
    QString event;
    QString channel;
    QJsonValue data = QJsonValue(QJsonValue::Undefined);

    [[nodiscard]] static PusherFrame read(QByteArrayView text);
    // Event data as handed to handlers: JSON text decoded when it decodes, else as it came.
    [[nodiscard]] static QJsonValue decodeData(const QJsonValue &data);
};
