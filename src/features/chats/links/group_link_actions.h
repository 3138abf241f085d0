#pragma once

#include "core/providers/provider_container.h"
#include "utils/corvessa_chat_link_parser.h"

#include <QCoroTask>
#include <QHash>
#include <QObject>

#include <functional>
#include <optional>

class ApiService;

// The state of one group-link action row: busy from a tap until its action ended, and the kind of
// group behind the link once the previews, the link or a lookup told it.
struct GroupLinkRowState {
    bool busy = false;
    std::optional<QString> resolvedType; // "group", "channel" or what the lookup answered
    bool resolving = false;
};

// What a finished tap asks the screen to show: at most one toast.
struct GroupLinkOutcome {
    std::optional<QString> success;
    std::optional<QString> error;
    friend bool operator==(const GroupLinkOutcome &, const GroupLinkOutcome &) = default;
};

// Joins or opens the group or channel behind a link in a message. Each row is keyed by its
// message and link (a row reused for another message or link starts afresh), so the history can
// be rebuilt while a join is under way without losing the busy mark. Opening a group goes through
// `openGroup`, which the main window serves (without a jump to a message). UI thread only; `api`
// must outlive it.
class GroupLinkActions : public QObject {
    Q_OBJECT
public:
    GroupLinkActions(ApiService &api, std::function<void(qint64 groupId)> openGroup) : _api(api), _openGroup(std::move(openGroup)) {}

    // The key of the row for a message (its anchor key) and a link.
    [[nodiscard]] static QString rowKey(const QString &messageKey, const CorvessaChatLinkMatch &match);

    [[nodiscard]] GroupLinkRowState state(const QString &key) const { return _rows.value(key); }
    [[nodiscard]] bool targetIsChannel(const QString &key, const CorvessaChatLinkMatch &match) const;
    // The button's text; "" for a link without a row.
    [[nodiscard]] QString label(const QString &key, const CorvessaChatLinkMatch &match) const;

    // Works out the kind once per row: from the previews' type, else "channel" for a channel link,
    // else by looking the group up (a failed lookup leaves it unknown, so the group wording stays).
    void resolveEntityType(const QString &key, const CorvessaChatLinkMatch &match, const std::optional<QString> &fromPreviews);

    // The row's action: a group or channel link opens it; a join link looks a channel up and opens
    // it, or joins a group (POST /groups/join/{code}) and opens it with "Joined successfully".
    // Already a member (409 naming the group) opens it without a toast; every other failure gives
    // "Could not complete action: " and the error. A tap while the row is busy does nothing.
    [[nodiscard]] QCoro::Task<GroupLinkOutcome> tap(QString key, CorvessaChatLinkMatch match);

Q_SIGNALS:
    void stateChanged(const QString &key);

private:
    QCoro::Task<> lookUp(QString key, std::optional<QString> inviteCode, std::optional<qint64> id);
    QCoro::Task<GroupLinkOutcome> join(QString key, CorvessaChatLinkMatch match);
    void update(const QString &key, const std::function<void(GroupLinkRowState &)> &change);

    ApiService &_api;
    std::function<void(qint64 groupId)> _openGroup;
    QHash<QString, GroupLinkRowState> _rows;
};

// The actions of the signed-in account's message links, composed by the app.
extern const Provider<GroupLinkActions> groupLinkActionsProvider;
