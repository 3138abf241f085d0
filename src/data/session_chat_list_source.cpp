// The sidebar lists as a projection of the chat session.
#include "data/session_chat_list_source.h"

#include "core/api/api_service.h"
#include "core/async/launch.h"
#include "data/chat_session.h"
#include "data/chats/chat_list_order.h"
#include "data/chats/chat_providers.h"

namespace {

class SessionChatListSource final : public ChatListSource {
public:
    explicit SessionChatListSource(SessionChatListSources sources) : _in(std::move(sources))
    {
        const auto announce = [this] { Q_EMIT changed(); };
        _in.conversations.watch(this, [this] { feed(); });
        _in.groups.watch(this, [this] { feed(); });
        _in.archived.watch(this, announce);
        _in.hidden.watch(this, announce);
        // The session ends with its account: the lists empty until the next account's pages.
        _in.onSessionEnd(this, [this] {
            _session.clear();
            _conversations = {};
            _groups = {};
            Q_EMIT changed();
        });
        feed();
    }

    const Conversations &conversations() const override { return _conversations; }
    const Conversations &archivedConversations() const override { return _in.archived.current().value(); }
    const Groups &groups() const override { return _groups; }
    std::optional<QSet<qint64>> hiddenConversationIds() const override
    {
        const AsyncValue<QList<qint64>> &hidden = _in.hidden.current().value();
        if (!hidden.hasValue())
            return std::nullopt;
        return QSet<qint64>(hidden.data->cbegin(), hidden.data->cend());
    }
    void refreshConversations() override
    {
        launchGuarded(_in.conversations.current().refreshSilently(), QStringLiteral("Chat list refresh"));
    }
    void refreshGroups() override
    {
        launchGuarded(_in.groups.current().refreshSilently(), QStringLiteral("Chat list refresh"));
    }
    void reloadArchived() override { _in.archived.current().refresh(); }
    QCoro::Task<> markRead(bool isGroup, qint64 id) override
    {
        const ChatRef chat = isGroup ? ChatRef::group(id) : ChatRef::conversation(id);
        QPointer<ChatSession> session = _session;
        co_await postRead(_in.api, isGroup, id);
        if (session)
            session->applyRead(chat);
    }
    void followActivity(const QList<qint64> &conversationIds, const QList<qint64> &groupIds) override
    {
        // The holders (and the realtime link under them) start with the first loaded list; they
        // hand what they hear to the chat session, whose changes announce it.
        _followingActivity = true;
        _in.followActivity(conversationIds, groupIds);
    }
    ChatActivity activity() const override
    {
        ChatActivity out;
        if (!_followingActivity || !_session)
            return out;
        for (const ChatRef chat : _session->chatsWithActivity()) {
            const ChatEntry *entry = _session->chats().find(chat);
            if (!entry)
                continue;
            if (entry->hasActivity(ChatEntry::Activity::Typing))
                (chat.isGroup() ? out.typingGroups : out.typingConversations).insert(chat.id);
            if (entry->hasActivity(ChatEntry::Activity::Recording))
                (chat.isGroup() ? out.recordingGroups : out.recordingConversations).insert(chat.id);
        }
        return out;
    }
    QCoro::Task<std::optional<ConversationSummary>> fetchConversation(qint64 id) override
    {
        return fetchOne<ConversationSummary>(_in.api, QStringLiteral("/conversations/") + QString::number(id),
                                             [urls = _in.urls](const QJsonObject &row) {
                                                 return ConversationSummary::fromJson(row, urls);
                                             });
    }
    QCoro::Task<std::optional<GroupSummary>> fetchGroup(qint64 id) override
    {
        return fetchOne<GroupSummary>(_in.api, QStringLiteral("/groups/") + QString::number(id), &GroupSummary::fromJson);
    }

private:
    // The session of the signed-in account, made when its first page comes.
    ChatSession &session()
    {
        if (!_session) {
            _session = &_in.session();
            // The feed names each chat once per flush: it moves to its place in its list and is
            // announced alone.
            connect(&_session->changes(), &ChatChanges::chatChanged, this, [this](ChatRef chat) { placeChat(chat); });
        }
        return *_session;
    }

    // Hands the fetched pages to the session; the lists show what the session holds once both
    // kinds have come, or how the fetch stands until then.
    void feed()
    {
        const AsyncValue<QList<ConversationSummary>> &conversations = _in.conversations.current().value();
        const AsyncValue<QList<GroupSummary>> &groups = _in.groups.current().value();
        if (conversations.hasValue())
            session().applyPage(*conversations.data);
        if (groups.hasValue())
            session().applyPage(*groups.data);
        project();
    }

    void project()
    {
        const AsyncValue<QList<ConversationSummary>> &conversations = _in.conversations.current().value();
        const AsyncValue<QList<GroupSummary>> &groups = _in.groups.current().value();
        _conversations = conversations;
        _groups = groups;
        if (_session && conversations.hasValue()) {
            QList<ConversationSummary> rows = _session->chats().conversations();
            rows.removeIf([](const ConversationSummary &c) { return c.archivedAt.has_value(); });
            sortChatList(rows);
            _conversations.data = std::move(rows);
        }
        if (_session && groups.hasValue()) {
            QList<GroupSummary> rows = _session->chats().groups();
            sortChatList(rows);
            _groups.data = std::move(rows);
        }
        Q_EMIT changed();
    }

    // The chat's record to its place in its list (an archived conversation leaves it), then named.
    void placeChat(ChatRef chat)
    {
        const ChatEntry *entry = _session ? _session->chats().find(chat) : nullptr;
        if (!entry)
            return;
        if (const ConversationSummary *conversation = entry->conversation(); conversation && _conversations.hasValue()) {
            placeInChatList(*_conversations.data, *conversation, !conversation->archivedAt.has_value());
            Q_EMIT conversationChanged(*conversation);
        } else if (const GroupSummary *group = entry->group(); group && _groups.hasValue()) {
            placeInChatList(*_groups.data, *group, true);
            Q_EMIT groupChanged(*group);
        }
    }

    // The record under the answer's "data" when that is an object that is not empty.
    template <typename Row, typename ReadRow>
    static QCoro::Task<std::optional<Row>> fetchOne(ApiService &api, QString path, ReadRow readRow)
    {
        const ApiResponse response = co_await api.get(path);
        const QJsonObject row = response.data.toObject().value(QStringLiteral("data")).toObject();
        if (row.isEmpty())
            co_return std::nullopt;
        co_return readRow(row);
    }

    static QCoro::Task<> postRead(ApiService &api, bool isGroup, qint64 id)
    {
        const QString path = (isGroup ? QStringLiteral("/groups/") : QStringLiteral("/conversations/")) + QString::number(id) + QStringLiteral("/read");
        try {
            co_await api.post(path);
        } catch (...) {
            throw CorvessaException(QStringLiteral("Failed to mark as read: ") + describeException(std::current_exception()));
        }
    }

    SessionChatListSources _in;
    bool _followingActivity = false;
    QPointer<ChatSession> _session;
    Conversations _conversations;
    Groups _groups;
};

} // namespace

std::unique_ptr<ChatListSource> makeSessionChatListSource(SessionChatListSources sources)
{
    return std::make_unique<SessionChatListSource>(std::move(sources));
}
