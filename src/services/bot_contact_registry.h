#pragma once

#include "core/providers/provider_container.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>

#include <optional>

class ApiService;
class Preferences;

// One of the service's bot accounts, keyed by its phone-style number.
struct BotContactEntry {
    QString botNumber;
    std::optional<qint64> userId{}; // none when not given or below 1
    QString type;                   // "general", "admissions", "tasks" or what the service sends
    QString name;
    bool allowCalls = false;
    bool showPresence = false;

    friend bool operator==(const BotContactEntry &, const BotContactEntry &) = default;

    // Tolerant: snake_case or camelCase keys, a user id as number or numeric text, "type" else
    // "bot_type" (default "general"); a flag is set only by a JSON true.
    [[nodiscard]] static BotContactEntry fromJson(const QJsonObject &json);
    // bot_number, user_id (only when set), type, name, allow_calls, show_presence.
    [[nodiscard]] QJsonObject toJson() const;
};

// Answers "is this user a bot?" by user id or phone number. Knows three bots from the start;
// the post-sign-in bootstrap loads the stored list and refreshes it from the service. Never
// fails: a bad stored list or a failed refresh logs one line and keeps a usable list (at worst
// the built-ins). UI thread only; the preference store must outlive the registry.
class BotContactRegistry : public QObject {
    Q_OBJECT
public:
    explicit BotContactRegistry(Preferences &preferences, QObject *parent = nullptr);

    [[nodiscard]] static QList<BotContactEntry> builtIns();

    // Reads the stored list once ("bot_contacts_registry_v1").
    [[nodiscard]] QCoro::Task<> ensureLoaded();
    // GET /bots: the built-ins, then the service's entries by number (a built-in's number keeps
    // its place and takes the new entry; new numbers go to the end), stored. An answer without
    // entries changes nothing.
    [[nodiscard]] QCoro::Task<> syncFromApi(ApiService &api);

    // By user id (above 0) first, then by phone (loose match). Before any load it answers from
    // the built-ins, and a later ensureLoaded() still reads the stored list.
    [[nodiscard]] std::optional<BotContactEntry> find(const std::optional<QString> &phone, std::optional<qint64> userId);
    [[nodiscard]] bool isBot(const std::optional<QString> &phone, std::optional<qint64> userId) { return find(phone, userId).has_value(); }

    [[nodiscard]] const QList<BotContactEntry> &entries() const { return _entries; }
    [[nodiscard]] bool isLoaded() const { return _loaded; }

private:
    void loadStored();
    void store() const;

    Preferences &_preferences;
    QList<BotContactEntry> _entries;
    bool _loaded = false;
};

extern const Provider<BotContactRegistry> botContactRegistryProvider;

// The post-sign-in step: the stored list loaded (awaited), then the refresh from the service
// started without waiting.
[[nodiscard]] QCoro::Task<> loadBotContactsAfterSignIn(BotContactRegistry &registry, ApiService &api);
