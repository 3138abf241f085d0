#pragma once

#include <QByteArrayView>
#include <QJsonValue>
#include <QString>

// One text frame from the server, read once: its event, its channel and the event's data (decoded
// from JSON text when it decodes, else as it came). The envelope is scanned in place rather than
// parsed into a document, so only the data itself goes through the JSON parser; a frame the scanner
// does not take in whole (a member that is not text, a name given twice, anything unusual) is read
// by the full parser instead, with the same result. An unreadable frame has an empty event.
struct PusherFrame {
    QString event;
    QString channel;
    QJsonValue data = QJsonValue(QJsonValue::Undefined);

    [[nodiscard]] static PusherFrame read(QByteArrayView text);
    // Event data as handed to handlers: JSON text decoded when it decodes, else as it came.
    [[nodiscard]] static QJsonValue decodeData(const QJsonValue &data);
};
