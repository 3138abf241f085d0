#pragma once

#include "stand_accounts.h"
#include "stand_analytics.h"
#include "stand_broadcast_lists.h"
#include "stand_calls.h"
#include "stand_chat_world.h"
#include "stand_contact_directory.h"
#include "stand_live.h"
#include "stand_media_gallery.h"
#include "stand_message_posts.h"
#include "stand_message_tools.h"
#include "stand_notices.h"
#include "stand_polls.h"
#include "stand_search.h"
#include "stand_settings.h"
#include "stand_status.h"
#include "stand_uploads.h"
#include "stand_veko.h"
#include "stand_world_feed.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>
#include <utility>

// The small stateful world behind the stand-in service: seeded demo users, the one-time codes
// they sign in with and the tokens issued to them. Later features add their records here.
// corvessa-stand keeps it across restarts in its data folder (StandStateFile, StandWorldState).
class StandWorld {
public:
    struct User {
        qint64 id;
        QString name;
        QString phone;
        QString username;
    };

    explicit StandWorld(QString demoCode, bool openSignup = false);

    [[nodiscard]] const QString &demoCode() const { return _demoCode; }
    // Whether a number that is no user's signs up as a new, empty user instead of being refused.
    [[nodiscard]] bool openSignup() const { return _openSignup; }
    [[nodiscard]] const QList<User> &users() const { return _users; }
    [[nodiscard]] std::optional<User> userById(qint64 id) const;
    // Matches the way the service does: "0241234567", "241234567" and "+233241234567" are one number.
    [[nodiscard]] std::optional<User> userByPhone(const QString &phone) const;
    // The user a bearer token was issued to; none for an unknown or revoked token.
    [[nodiscard]] std::optional<User> userForToken(const QString &token) const;

    // Issues a fresh random token for `userId`.
    QString issueToken(qint64 userId);
    void revokeToken(const QString &token) { _tokens.remove(standTokenHash(token)); }
    void revokeTokenHash(const QString &tokenHash) { _tokens.remove(tokenHash); }
    // Refuses every token issued so far, as a service that lost its sessions does; returns how many.
    int revokeAllTokens() { return static_cast<int>(std::exchange(_tokens, {}).size()); }
    // Adds a user for a phone that signs in for the first time (or a seeded person, named).
    User addUser(const QString &phone, const QString &name = {});
    // The handle others see in member lists and mention; empty for none.
    void setUsername(qint64 userId, const QString &username);

    static QJsonObject toJson(const User &user);
    // The user's own profile as "/me" answers it: the sign-in record with what the user set since.
    [[nodiscard]] QJsonObject profileJson(const User &user) const;
    // Deletes the account: the user, every token issued to it, its sign-ins and its settings.
    void removeUser(qint64 userId);

    // A QR sign-in session: "pending" until a signed-in phone approves it ("approved"), then
    // handed out once as "authenticated"; or "expired".
    struct QrSession {
        QString token;
        QString url;
        QString status = QStringLiteral("pending");
        qint64 userId = 0; // the approving user
    };
    // A new waiting session; `token` picks its token (tests), otherwise it is random.
    QrSession createQrSession(const QString &token = {});
    [[nodiscard]] std::optional<QrSession> qrSession(const QString &token) const;
    [[nodiscard]] const QList<QrSession> &qrSessions() const { return _qrSessions; }
    // Marks the session approved by `userId` or expired; false for an unknown token.
    bool approveQrSession(const QString &token, qint64 userId);
    bool expireQrSession(const QString &token);
    void removeQrSession(const QString &token);

    // Product analytics sessions and events (routes_analytics).
    StandAnalytics analytics;
    // Accounts per device and signed-in devices (routes_devices), two-step verification (routes_two_factor).
    StandDevices devices;
    StandTwoFactor twoFactor;
    // Each user's contact directory (routes_contact_directory).
    StandContactDirectory contactDirectory;
    // Polls and their votes (routes_polls).
    StandPolls polls;
    // Each user's notification settings as last stored, by user id (routes_notifications).
    QHash<qint64, QJsonObject> notificationSettings;
    // Each user's quick replies and auto-reply rules (routes_message_tools).
    StandMessageTools messageTools;
    // Each user's dismissed notice and birthday-banner keys (routes_notices).
    StandNotices notices;
    // How each chat words its media answer (routes_media_gallery).
    StandMediaGallery mediaGallery;
    // The contacts each user saved, by user id, in the order saved (routes_contacts).
    QHash<qint64, QList<QJsonObject>> savedContacts;
    // Call sessions started by anyone (routes_calls).
    StandCalls calls;
    // Feature flags switched by a test or the "feature-flag" command, over the defaults that
    // "/feature-flags" answers with (routes_session).
    QHash<QString, bool> featureFlagOverrides;
    // The profile fields, privacy and auto-download records and issue reports (routes_settings).
    StandSettings settings;
    // The files uploaded for attachments, with the name, type and size each came with (routes_conversations).
    StandUploads uploads;
    // What the posts of new messages meet (deduplication, faults a test set) and the record of
    // every one of them (routes_sending).
    StandMessagePosts messagePosts;
    // Coins, payment wallets, ledgers and the answers given per idempotency key (routes_veko).
    StandVeko veko;
    // Each user's broadcast lists (routes_broadcast_lists).
    StandBroadcastLists broadcastLists;
    // Everybody's statuses, their views and comments, and the audience presets (routes_status).
    StandStatuses statuses;
    // The form of the search answers (routes_search).
    StandSearch search;
    // The world feed's posts, likes, comments and interests (routes_world_feed).
    StandWorldFeed worldFeed;
    // Live broadcasts, their viewers, chat, gifts and likes (routes_live).
    StandLive live;

    // Conversations, groups and messages (routes_conversations, routes_groups); the users known
    // at the first call get their seeded chats then.
    StandChatWorld &chats()
    {
        _chats.seedOnce(_seedChats);
        return _chats;
    }
    // More seeded conversations per user (corvessa-stand --seed-chats); only before the first chats().
    void setSeedChats(int extraConversations) { _seedChats = extraConversations; }
    // Whether the chats were seeded already (the first chats() does it).
    [[nodiscard]] bool chatsSeeded() const { return _chats.seeded(); }

private:
    friend class StandWorldState;
    QrSession *findQrSession(const QString &token);

    QString _demoCode;
    bool _openSignup = false;
    QList<User> _users;
    QHash<QString, qint64> _tokens; // standTokenHash -> user id
    qint64 _nextUserId = 1;
    QList<QrSession> _qrSessions;
    StandChatWorld _chats{*this};
    int _seedChats = 0;
};
