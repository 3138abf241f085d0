/*
 * Holds typed settings in memory and mirrors them to one JSON file. The constructor loads the file
 * once; after that the getters read only the map. Each setter goes through set(), which updates
 * the map, writes the whole file and then signals the change. In the file each value sits beside a
 * type tag, so encode() and decode() must agree on the tags and on the form of each value.
 */
#include "core/prefs/preferences.h"

#include "core/logging/log_categories.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QStandardPaths>

namespace {

const QString kType = QStringLiteral("type");
const QString kValue = QStringLiteral("value");

// Integers are stored as text because a JSON number read as a double is exact only up to 2^53:
// 9007199254740993 would come back as 9007199254740992. So 42 becomes type "int", value "42".
QJsonObject encode(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Bool: return {{kType, "bool"}, {kValue, value.toBool()}};
    case QMetaType::LongLong: return {{kType, "int"}, {kValue, QString::number(value.toLongLong())}};
    case QMetaType::Double: return {{kType, "double"}, {kValue, value.toDouble()}};
    case QMetaType::QStringList: return {{kType, "list"}, {kValue, QJsonArray::fromStringList(value.toStringList())}};
    // Any type not listed above is stored as its text form.
    default: return {{kType, "text"}, {kValue, value.toString()}};
    }
}

// Tag and JSON form must both match, or the entry gives none. The tag also keeps a double such as
// 2.0 a double, although JSON may write it as 2.
std::optional<QVariant> decode(const QJsonObject &entry)
{
    const QString type = entry.value(kType).toString();
    const QJsonValue v = entry.value(kValue);
    if (type == u"bool" && v.isBool())
        return QVariant(v.toBool());
    if (type == u"int" && v.isString()) {
        bool ok = false;
        const qint64 i = v.toString().toLongLong(&ok);
        // Text that is not wholly a number, such as "12x", falls through to the final return.
        if (ok)
            return QVariant(i);
    }
    if (type == u"double" && v.isDouble())
        return QVariant(v.toDouble());
    if (type == u"text" && v.isString())
        return QVariant(v.toString());
    if (type == u"list" && v.isArray()) {
        QStringList list;
        for (const QJsonValue &item : v.toArray())
            list.append(item.toString());
        return QVariant(list);
    }
    return std::nullopt;
}

} // namespace

Preferences::Preferences(QString filePath, QObject *parent) : QObject(parent), _filePath(std::move(filePath))
{
    load();
}

void Preferences::load()
{
    QFile file(_filePath);
    // No file is the normal first start, not damage, so nothing is logged or set aside.
    if (!file.exists())
        return;
    QJsonParseError error{};
    QJsonDocument doc;
    // If opening fails, the document stays null and the file is handled like a damaged one below.
    if (file.open(QIODevice::ReadOnly))
        doc = QJsonDocument::fromJson(file.readAll(), &error);
    // Closed before the rename below, because Windows may refuse to rename an open file.
    file.close();
    if (!doc.isObject() || !doc.object().value(QStringLiteral("values")).isObject()) {
        // Keep the damaged copy for inspection instead of overwriting it on the next write.
        const QString aside = _filePath + QStringLiteral(".corrupt-") + QString::number(QDateTime::currentMSecsSinceEpoch());
        const bool moved = QFile::rename(_filePath, aside);
        qCDebug(lcConfig).noquote() << QStringLiteral("⚠️ Preferences file unreadable, starting empty (%1)")
                                  .arg(moved ? QStringLiteral("set aside as ") + QFileInfo(aside).fileName()
                                             : QStringLiteral("could not set it aside"));
        return;
    }
    const QJsonObject values = doc.object().value(QStringLiteral("values")).toObject();
    for (auto it = values.begin(); it != values.end(); ++it) {
        // An entry that cannot be decoded is skipped without harming the others; it is then
        // missing from the file after the next save.
        if (auto v = decode(it->toObject()))
            _values.insert(it.key(), *v);
    }
}

void Preferences::save() const
{
    QJsonObject values;
    for (auto it = _values.cbegin(); it != _values.cend(); ++it)
        values.insert(it.key(), encode(*it));
    const QJsonObject root{{QStringLiteral("version"), 1}, {QStringLiteral("values"), values}};
    // QSaveFile does not create missing directories, so this must come before opening.
    QDir().mkpath(QFileInfo(_filePath).absolutePath());
    QSaveFile file(_filePath);
    // The steps run in order and stop at the first failure; only commit() replaces the old file. A
    // failure is logged and not reported to the caller, so memory keeps the new value while the
    // disk keeps the old one.
    if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(root).toJson(QJsonDocument::Compact)) < 0 || !file.commit())
        qCDebug(lcConfig).noquote() << QStringLiteral("⚠️ Preferences could not be saved: ") + file.errorString();
}

std::optional<bool> Preferences::getBool(const QString &key) const
{
    // A missing key yields an invalid QVariant, whose type matches none of the getters, so absent
    // and wrongly typed values both give none.
    const QVariant v = _values.value(key);
    return v.typeId() == QMetaType::Bool ? std::optional<bool>(v.toBool()) : std::nullopt;
}

std::optional<qint64> Preferences::getInt(const QString &key) const
{
    const QVariant v = _values.value(key);
    // Matches because setInt() and decode() both store a qint64; a plain int in the map would not
    // be found.
    return v.typeId() == QMetaType::LongLong ? std::optional<qint64>(v.toLongLong()) : std::nullopt;
}

std::optional<double> Preferences::getDouble(const QString &key) const
{
    const QVariant v = _values.value(key);
    return v.typeId() == QMetaType::Double ? std::optional<double>(v.toDouble()) : std::nullopt;
}

std::optional<QString> Preferences::getString(const QString &key) const
{
    const QVariant v = _values.value(key);
    return v.typeId() == QMetaType::QString ? std::optional<QString>(v.toString()) : std::nullopt;
}

std::optional<QStringList> Preferences::getStringList(const QString &key) const
{
    const QVariant v = _values.value(key);
    return v.typeId() == QMetaType::QStringList ? std::optional<QStringList>(v.toStringList()) : std::nullopt;
}

void Preferences::setBool(const QString &key, bool value) { set(key, QVariant(value)); }
void Preferences::setInt(const QString &key, qint64 value) { set(key, QVariant(value)); }
void Preferences::setDouble(const QString &key, double value) { set(key, QVariant(value)); }
void Preferences::setString(const QString &key, const QString &value) { set(key, QVariant(value)); }
void Preferences::setStringList(const QString &key, const QStringList &value) { set(key, QVariant(value)); }

// Saves before signalling, so listeners run after the write was attempted and read the new value.
// The signal also comes when the value is the same as before.
void Preferences::set(const QString &key, QVariant value)
{
    _values.insert(key, std::move(value));
    save();
    Q_EMIT changed(key);
}

void Preferences::remove(const QString &key)
{
    // The count is 0 when the key was not there: nothing changed, so no write and no signal.
    if (_values.remove(key) == 0)
        return;
    save();
    Q_EMIT changed(key);
}

void Preferences::clear()
{
    // The keys are copied first because they are needed for the signals after the map is emptied.
    // Listeners see an empty store from the first signal on, unless one of them writes to it.
    const QStringList removed = _values.keys();
    _values.clear();
    save();
    for (const QString &key : removed)
        Q_EMIT changed(key);
}

// The directory depends on the application's name, which must be set before this store is built.
const Provider<Preferences> preferencesProvider("preferencesProvider", [](ProviderContainer &) {
    return std::make_unique<Preferences>(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation)
                                         + QStringLiteral("/preferences.json"));
});
