#pragma once

#include "core/providers/state_cell.h"

#include <QJsonObject>
#include <QObject>

class Preferences;

// Which one-to-one chats are locked behind the user's secret code on this device, and the hash
// of that code; separately for each signed-in user (the scope "u<user id>", else "a<account id>",
// else "anon", read afresh for every call). Nothing is sent to the service. All data lives in the
// preference store under "<base key>://<scope>"; values of earlier versions stored without a
// scope move into the first scope used after an update. Every change ends with changed().
//
// The code is stored as an Argon2id hash; a value in the older fast-hash form is accepted once
// by its old rule and replaced by the Argon2id form. UI thread only.
class HiddenChatService : public QObject {
    Q_OBJECT
public:
    static constexpr int kMinimumCodeLength = 4;

    explicit HiddenChatService(Preferences &prefs, QObject *parent = nullptr);

    [[nodiscard]] QCoro::Task<QList<qint64>> hiddenConversationIds();
    [[nodiscard]] QCoro::Task<bool> isHidden(qint64 conversationId);
    // Ids below 1 are ignored (no change, no notification).
    [[nodiscard]] QCoro::Task<> hideConversation(qint64 conversationId);
    [[nodiscard]] QCoro::Task<> unhideConversation(qint64 conversationId);

    [[nodiscard]] QCoro::Task<bool> hasSecretCode();
    // Stores the hash of the trimmed code; throws CorvessaException("Secret code must be at least
    // 4 characters") when fewer than 4 UTF-16 units are left.
    [[nodiscard]] QCoro::Task<> setSecretCode(QString code);
    // Whether the trimmed code matches the stored one; false when none is stored.
    [[nodiscard]] QCoro::Task<bool> verifySecretCode(QString code);

    // Deletes every value scoped to account `accountId` ("…://a<id>"); user scopes stay.
    void clearScopedDataForAccount(qint64 accountId);
    // Tells every reader to look again (after the signed-in account changed).
    void notifyListeners() { Q_EMIT changed(); }

    // The response without the conversation and message hits of hidden chats.
    [[nodiscard]] static QJsonObject filterHiddenFromSearchResults(const QJsonObject &response, const QList<qint64> &hiddenIds);
    // The conversation a search hit belongs to, or none.
    [[nodiscard]] static std::optional<qint64> conversationIdFromSearchItem(const QJsonObject &item);

    [[nodiscard]] QString currentScope() const;

Q_SIGNALS:
    void changed();

private:
    struct Keys {
        QString ids;
        QString hash;
        QString onboarded;
    };
    [[nodiscard]] Keys keysFor(const QString &scope) const;
    // Moves values stored without a scope into `keys` when that scope is empty, then deletes them.
    void migrateLegacy(const Keys &keys);
    [[nodiscard]] QList<qint64> readIds(const Keys &keys) const;
    void writeIds(const Keys &keys, const QList<qint64> &ids);

    Preferences &_prefs;
};

// Alive for the whole run.
extern const Provider<HiddenChatService> hiddenChatServiceProvider;
// The hidden conversation ids of the current scope, loaded again after every change of the service.
extern const Provider<FutureCell<QList<qint64>>> hiddenConversationIdsProvider;
