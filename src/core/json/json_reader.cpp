#include "core/json/json_reader.h"

#include <QJsonDocument>
#include <QRegularExpression>
#include <QTimeZone>

#include <cmath>

namespace Json {

QString camelCase(const QString &snakeKey)
{
    QString out;
    out.reserve(snakeKey.size());
    bool upper = false;
    for (const QChar c : snakeKey) {
        if (c == u'_') {
            upper = !out.isEmpty();
            continue;
        }
        out.append(upper ? c.toUpper() : c);
        upper = false;
    }
    return out;
}

QJsonValue field(const QJsonObject &object, const QString &key)
{
    auto it = object.constFind(key);
    if (it != object.constEnd())
        return *it;
    const QString camel = camelCase(key);
    if (camel != key) {
        it = object.constFind(camel);
        if (it != object.constEnd())
            return *it;
    }
    return QJsonValue(QJsonValue::Undefined);
}

QJsonValue unwrapData(const QJsonValue &value)
{
    if (value.isObject()) {
        const QJsonObject o = value.toObject();
        const auto it = o.constFind(QStringLiteral("data"));
        if (it != o.constEnd() && (it->isObject() || it->isArray()))
            return *it;
    }
    return value;
}

QJsonObject unwrapDataObject(const QJsonValue &value)
{
    return unwrapData(value).toObject();
}

std::optional<qint64> toInt(const QJsonValue &value)
{
    if (value.isDouble()) {
        const double d = value.toDouble();
        if (!std::isfinite(d) || std::abs(d) > 9.0e15)
            return std::nullopt;
        return static_cast<qint64>(std::trunc(d));
    }
    if (value.isString()) {
        const QString s = value.toString().trimmed();
        bool ok = false;
        const qint64 i = s.toLongLong(&ok);
        if (ok)
            return i;
        const double d = s.toDouble(&ok);
        if (ok && std::isfinite(d) && std::abs(d) <= 9.0e15)
            return static_cast<qint64>(std::trunc(d));
    }
    return std::nullopt;
}

std::optional<double> toDouble(const QJsonValue &value)
{
    if (value.isDouble())
        return value.toDouble();
    if (value.isString()) {
        bool ok = false;
        const double d = value.toString().trimmed().toDouble(&ok);
        if (ok && std::isfinite(d))
            return d;
    }
    return std::nullopt;
}

std::optional<bool> toBool(const QJsonValue &value)
{
    if (value.isBool())
        return value.toBool();
    if (value.isDouble()) {
        const double d = value.toDouble();
        if (d == 1.0)
            return true;
        if (d == 0.0)
            return false;
        return std::nullopt;
    }
    if (value.isString()) {
        const QString s = value.toString().trimmed().toLower();
        if (s == u"true" || s == u"1")
            return true;
        if (s == u"false" || s == u"0")
            return false;
    }
    return std::nullopt;
}

std::optional<QString> toString(const QJsonValue &value)
{
    if (value.isString())
        return value.toString();
    if (value.isDouble()) {
        const double d = value.toDouble();
        if (std::trunc(d) == d && std::abs(d) < 9.0e15)
            return QString::number(static_cast<qint64>(d));
        return QString::number(d);
    }
    if (value.isBool())
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    return std::nullopt;
}

std::optional<QDateTime> toDateTime(const QJsonValue &value)
{
    if (value.isDouble()) {
        const double d = value.toDouble();
        // Values above 1e11 can only be milliseconds (year 5138 in seconds).
        const qint64 ms = std::abs(d) > 1e11 ? static_cast<qint64>(d) : static_cast<qint64>(d * 1000.0);
        return QDateTime::fromMSecsSinceEpoch(ms, QTimeZone::utc());
    }
    if (!value.isString())
        return std::nullopt;
    QString s = value.toString().trimmed();
    if (s.isEmpty())
        return std::nullopt;
    // A digit followed by "-" never appears in a number but opens every ISO date ("2024-"):
    // dates, the common case, skip the attempt to read a number.
    const bool isoDate = s.size() > 4 && s.at(4) == u'-' && s.at(3).isDigit();
    bool numeric = false;
    const double d = isoDate ? 0.0 : s.toDouble(&numeric);
    if (numeric)
        return toDateTime(QJsonValue(d));
    // "2024-01-02 10:00:00" is the SQL form some endpoints still send.
    if (s.size() > 10 && s.at(10) == u' ')
        s[10] = u'T';
    QDateTime dt = QDateTime::fromString(s, Qt::ISODateWithMs);
    if (!dt.isValid()) {
        // Qt reads at most three fraction digits; the service sends six.
        static const QRegularExpression micro(QStringLiteral("(\\.\\d{3})\\d+"));
        QString trimmed = s;
        trimmed.replace(micro, QStringLiteral("\\1"));
        dt = QDateTime::fromString(trimmed, Qt::ISODateWithMs);
    }
    if (!dt.isValid())
        return std::nullopt;
    return dt;
}

QJsonObject parseObject(const QByteArray &text)
{
    const QJsonDocument doc = QJsonDocument::fromJson(text);
    return doc.isObject() ? doc.object() : QJsonObject();
}

} // namespace Json
