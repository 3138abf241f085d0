#include "services/bot_contact_registry.h"

#include "core/api/api_service.h"
#include "core/async/exceptions.h"
#include "core/async/launch.h"
#include "core/json/json_reader.h"
#include "core/logging/log_categories.h"
#include "core/prefs/preferences.h"
#include "utils/phone_matcher.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>

namespace {

const QString kRegistryKey = QStringLiteral("bot_contacts_registry_v1");

bool isTrue(const QJsonObject &json, const char *snake, const char *camel)
{
    return json.value(QLatin1String(snake)) == QJsonValue(true) || json.value(QLatin1String(camel)) == QJsonValue(true);
}

std::optional<QString> textOf(const QJsonObject &json, const char *key)
{
    return Json::toString(json.value(QLatin1String(key)));
}

} // namespace

BotContactEntry BotContactEntry::fromJson(const QJsonObject &json)
{
    BotContactEntry entry;
    entry.userId = Json::intField(json, QStringLiteral("user_id"));
    if (entry.userId && *entry.userId < 1)
        entry.userId.reset();
    entry.botNumber = Json::stringField(json, QStringLiteral("bot_number")).value_or(QString());
    entry.type = textOf(json, "type").value_or(textOf(json, "bot_type").value_or(QStringLiteral("general")));
    entry.name = textOf(json, "name").value_or(QString());
    entry.allowCalls = isTrue(json, "allow_calls", "allowCalls");
    entry.showPresence = isTrue(json, "show_presence", "showPresence");
    return entry;
}

QJsonObject BotContactEntry::toJson() const
{
    QJsonObject json{{QStringLiteral("bot_number"), botNumber}};
    if (userId)
        json.insert(QStringLiteral("user_id"), *userId);
    json.insert(QStringLiteral("type"), type);
    json.insert(QStringLiteral("name"), name);
    json.insert(QStringLiteral("allow_calls"), allowCalls);
    json.insert(QStringLiteral("show_presence"), showPresence);
    return json;
}

BotContactRegistry::BotContactRegistry(Preferences &preferences, QObject *parent)
    : QObject(parent), _preferences(preferences), _entries(builtIns())
{
}

QList<BotContactEntry> BotContactRegistry::builtIns()
{
    return {
        {.botNumber = QStringLiteral("0000000000"), .type = QStringLiteral("general"), .name = QStringLiteral("Corvessa AI")},
        {.botNumber = QStringLiteral("0000000001"), .type = QStringLiteral("admissions"), .name = QStringLiteral("Brenmoor Admissions")},
        {.botNumber = QStringLiteral("0000000002"), .type = QStringLiteral("tasks"), .name = QStringLiteral("Tarnvik")},
    };
}

void BotContactRegistry::loadStored()
{
    QList<BotContactEntry> loaded;
    try {
        const QString text = _preferences.getString(kRegistryKey).value_or(QString());
        if (!text.isEmpty()) {
            QJsonParseError error;
            const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
            if (error.error != QJsonParseError::NoError)
                throw CorvessaException(error.errorString());
            for (const QJsonValue &element : document.array()) {
                if (!element.isObject())
                    continue;
                BotContactEntry entry = BotContactEntry::fromJson(element.toObject());
                if (!entry.botNumber.isEmpty())
                    loaded.append(std::move(entry));
            }
        }
    } catch (const CorvessaException &e) {
        qCDebug(lcChats).noquote() << QStringLiteral("⚠️ BotContactRegistry load failed: ") + e.message();
        loaded.clear();
    }
    _entries = loaded.isEmpty() ? builtIns() : loaded;
    _loaded = true;
}

void BotContactRegistry::store() const
{
    QJsonArray list;
    for (const BotContactEntry &entry : _entries)
        list.append(entry.toJson());
    _preferences.setString(kRegistryKey, QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact)));
}

QCoro::Task<> BotContactRegistry::ensureLoaded()
{
    if (!_loaded)
        loadStored();
    co_return;
}

QCoro::Task<> BotContactRegistry::syncFromApi(ApiService &api)
{
    QPointer<BotContactRegistry> self(this);
    try {
        co_await ensureLoaded();
        const ApiResponse response = co_await api.getBots();
        if (!stillAlive(self))
            co_return;
        const QJsonArray bots = Json::unwrapDataObject(response.data).value(QStringLiteral("bots")).toArray();
        if (bots.isEmpty())
            co_return;
        QList<BotContactEntry> merged = builtIns();
        for (const QJsonValue &element : bots) {
            if (!element.isObject())
                continue;
            BotContactEntry entry = BotContactEntry::fromJson(element.toObject());
            if (entry.botNumber.isEmpty())
                continue;
            const auto same = std::find_if(merged.begin(), merged.end(), [&entry](const BotContactEntry &e) { return e.botNumber == entry.botNumber; });
            if (same != merged.end())
                *same = std::move(entry);
            else
                merged.append(std::move(entry));
        }
        _entries = std::move(merged);
        _loaded = true;
        store();
    } catch (...) {
        qCDebug(lcChats).noquote() << QStringLiteral("⚠️ BotContactRegistry sync failed: ") + describeException(std::current_exception());
    }
}

std::optional<BotContactEntry> BotContactRegistry::find(const std::optional<QString> &phone, std::optional<qint64> userId)
{
    // Before the stored list is read the built-ins answer. Asking does not count as reading it:
    // the bootstrap's load must still bring back the bots learned in earlier runs.
    if (userId.value_or(0) > 0) {
        for (const BotContactEntry &entry : std::as_const(_entries))
            if (entry.userId == userId)
                return entry;
    }
    // A loose match also covers the last ten digits of the phone equalling a bot number.
    if (phone && !phone->trimmed().isEmpty()) {
        for (const BotContactEntry &entry : std::as_const(_entries))
            if (PhoneMatcher::matchesLoose(entry.botNumber, *phone))
                return entry;
    }
    return std::nullopt;
}

QCoro::Task<> loadBotContactsAfterSignIn(BotContactRegistry &registry, ApiService &api)
{
    co_await registry.ensureLoaded();
    launchGuarded(registry.syncFromApi(api), QStringLiteral("bot registry sync"));
}
