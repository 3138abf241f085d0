#pragma once

#include "core/providers/provider_container.h"
#include "features/chats/chat_list_filter.h"

#include <QObject>

#include <optional>

class Preferences;

// The manual-unread marks of the signed-in account: the conversations and groups its user marked
// unread from a row menu. They are stored per account ("manual_unread_conversation_ids_<id>" and
// "manual_unread_group_ids_<id>", decimal texts in marking order, written in full on every change),
// so one account never shows another's marks. The account is the signed-in user ("user_id"), else
// "current_account_id"; when either changes the marks of the new account are read at once. Without an
// account marks live in memory only. Entries that are not decimal integers are dropped on reading.
// UI thread only; `prefs` must outlive the store.
class ManualUnreadMarkerStore : public QObject {
    Q_OBJECT
public:
    explicit ManualUnreadMarkerStore(Preferences &prefs, QObject *parent = nullptr);

    [[nodiscard]] const ManualUnreadMarkers &markers() const { return _markers; }
    [[nodiscard]] std::optional<qint64> account() const { return _account; }

    void setConversationMarked(qint64 id, bool marked);
    void setGroupMarked(qint64 id, bool marked);

    // Reads the marks of the account the preferences name now.
    void reload();

    [[nodiscard]] static QString conversationKey(qint64 account);
    [[nodiscard]] static QString groupKey(qint64 account);

Q_SIGNALS:
    void changed();

private:
    void setMarked(QList<qint64> &ids, qint64 id, bool marked);
    void persist();
    [[nodiscard]] std::optional<qint64> currentAccount() const;

    Preferences &_prefs;
    std::optional<qint64> _account;
    ManualUnreadMarkers _markers;
};

extern const Provider<ManualUnreadMarkerStore> manualUnreadMarkerStoreProvider;
