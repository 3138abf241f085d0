#pragma once

#include "features/chats/chat_list_filter.h"
#include "data/chats/chat_list_source.h"

#include <QAbstractListModel>
#include <QHash>
#include <QSet>

#include <memory>
#include <optional>
#include <vector>

class Clock;

// One row of the chat list, prepared for painting: texts cleaned and formatted once, when the
// record arrives, so that painting only reads.
struct ChatListRow {
    bool isGroup = false;
    qint64 id = 0;
    QString name;                       // cleaned, "Unknown" for a conversation without a name
    std::optional<QString> avatarUrl;
    QString preview;                    // "No messages yet" when there is none
    bool fromMe = false;
    std::optional<QString> outgoingStatus;
    QString time;
    qint64 unreadCount = 0;
    bool pinned = false;
    bool online = false;
    bool isChannel = false;
    bool manuallyUnread = false;
    bool selected = false;
    // The peer is recording a voice note or typing: shown in place of the last message.
    enum class Activity { none, typing, recording };
    Activity activity = Activity::none;
    // Where the record sits in its list.
    int sourceIndex = 0;

    // The line a new preview fades in over, and when the fade started (clock milliseconds).
    struct PreviewLine {
        QString text;
        bool fromMe = false;
        std::optional<QString> outgoingStatus;
    };
    std::optional<PreviewLine> fadingFrom;
    qint64 fadeStartMs = 0;

    [[nodiscard]] bool unread() const { return unreadCount >= 1 || manuallyUnread; }
    // "recording audio..." or "typing..."; empty without activity.
    [[nodiscard]] QString activityText() const;
    // The count as the badge shows it: "999+" from 1000; "0" on a row marked unread by hand.
    [[nodiscard]] QString badgeText() const;
    [[nodiscard]] PreviewLine previewLine() const { return {preview, fromMe, outgoingStatus}; }
    // A new message or a new status for the same text makes a new key.
    [[nodiscard]] QString previewKey() const { return preview + u'_' + outgoingStatus.value_or(QString()); }
    // True when both records paint the same (marks, fade and source position aside).
    [[nodiscard]] bool looksLike(const ChatListRow &other) const;
};

// The sidebar's merged list of conversations and groups as one list model. It holds the lists as
// last given and shows them through ChatListFilter for the filter key, the query, the hidden
// conversations and the manual-unread marks. Every change is applied in place: rows that stay
// are updated with dataChanged, rows that move are moved, the rest inserted or removed, so the
// view keeps its scroll position and hover while the lists are patched. One chat's change
// (updateChat, activity) touches that chat's row only: a push costs one move, not a pass over
// the lists. A row whose preview
// changes keeps its previous line for a 180 ms cross-fade and announces it. UI thread only;
// `clock` must outlive the model.
class ChatListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        IsGroupRole = Qt::UserRole + 1,
        IdRole,
        PreviewRole,
        TimeRole,
        UnreadCountRole,
        BadgeRole,
        PinnedRole,
    };
    static constexpr qint64 kPreviewFadeMs = 180;

    explicit ChatListModel(Clock &clock, QObject *parent = nullptr);

    [[nodiscard]] int rowCount(const QModelIndex &parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

    void setLists(QList<ConversationSummary> conversations, QList<GroupSummary> groups);
    // One chat's record as it stands now, new or known: its row alone is repainted, moved to its
    // place, inserted or removed, as the filter and the order now want it.
    void updateChat(const ConversationSummary &conversation);
    void updateChat(const GroupSummary &group);
    void setHiddenConversationIds(QSet<qint64> ids);
    void setFilterKey(QString key);
    void setQuery(QString query);
    void setMarkers(ManualUnreadMarkers markers);
    void setSelection(std::optional<qint64> conversationId, std::optional<qint64> groupId);
    // Recording wins over typing when a chat does both.
    void setActivity(ChatActivity activity);
    // Formats every row's time again against the clock (the day turned, say).
    void refreshTimes();

    [[nodiscard]] const QString &filterKey() const { return _filterKey; }
    [[nodiscard]] const QList<ConversationSummary> &conversations() const { return _conversations; }
    [[nodiscard]] const QList<GroupSummary> &groups() const { return _groups; }

    [[nodiscard]] const ChatListRow &row(int row) const { return *_rows.at(row); }
    // The prepared row behind an index of a ChatListModel, else none.
    [[nodiscard]] static const ChatListRow *rowOf(const QModelIndex &index);
    [[nodiscard]] const ConversationSummary *conversationAt(int row) const;
    [[nodiscard]] const GroupSummary *groupAt(int row) const;
    [[nodiscard]] std::optional<int> rowOfChat(bool isGroup, qint64 id) const;
    // How far a row's preview fade has come, 0 to 1; 1 when none runs.
    [[nodiscard]] double fadeProgress(const ChatListRow &row) const;
    [[nodiscard]] Clock &clock() const { return _clock; }

Q_SIGNALS:
    // A row's preview began its cross-fade; the view repaints that row until it ends.
    void previewFadeStarted(int row);

private:
    // One id space for both kinds: a conversation and a group may share a number.
    using Key = qint64;
    static Key keyOf(const ChatListRow &row) { return row.id * 2 + (row.isGroup ? 1 : 0); }
    // A row the filter wants: its prepared look and its marks.
    struct Wanted {
        const ChatListRow *prepared;
        bool manuallyUnread;
        bool selected;
        ChatListRow::Activity activity;
        [[nodiscard]] Key key() const { return keyOf(*prepared); }
    };

    [[nodiscard]] ChatListRow prepare(const ConversationSummary &conversation) const;
    [[nodiscard]] ChatListRow prepare(const GroupSummary &group) const;
    [[nodiscard]] ChatListFilter::Inputs inputs() const;
    [[nodiscard]] Wanted wantedFor(ChatListRef chat) const;
    [[nodiscard]] const ChatListRow &preparedOf(ChatListRef chat) const;
    [[nodiscard]] ChatListRef refOf(const ChatListRow &row) const { return {row.isGroup, row.sourceIndex}; }
    // Shows one chat of the lists where the filter and the order want it; no other row moves.
    void placeChat(ChatListRef chat);
    void rebuild();
    void applyRows(const QList<Wanted> &wanted);
    void updateRow(int row, const Wanted &wanted);
    [[nodiscard]] static std::unique_ptr<ChatListRow> makeRow(const Wanted &wanted);

    Clock &_clock;
    QList<ConversationSummary> _conversations;
    QList<GroupSummary> _groups;
    // Rows prepared from the records as last given, in list order.
    QList<ChatListRow> _preparedConversations;
    QList<ChatListRow> _preparedGroups;
    QSet<qint64> _hidden;
    QString _filterKey = ChatListFilter::kAll;
    QString _query;
    ManualUnreadMarkers _markers;
    std::optional<qint64> _selectedConversation;
    std::optional<qint64> _selectedGroup;
    ChatActivity _activity;
    // Rows by pointer, so that moving and removing runs of them shifts pointers only.
    std::vector<std::unique_ptr<ChatListRow>> _rows;
};
