/*
 * Puts the provider-held chat lists, their reloads and the live typing and recording state behind
 * one object that a chat list can use without knowing the providers. Rows are read from the
 * container at each call and not kept here. A change in a watched provider comes out as the single
 * signal changed(), which doesn't say what moved. Reloads run in the background and show up
 * through the same signal. Activity takes part only once followActivity() has run.
 */
#include "features/chats/chat_list_source.h"

#include "core/api/api_service.h"
#include "core/providers/core_providers.h"
#include "core/providers/provider_watch.h"
#include "features/chats/chat_activity_status.h"
#include "features/chats/chat_providers.h"
#include "features/chats/hidden/hidden_chat_service.h"
#include "features/chats/sidebar_inbox_bump.h"

namespace {

// The sidebar lists of the chat providers (the fetched lists with the local overlay) and the
// archived list; single chats and read marks go straight to the service.
class ProviderChatListSource final : public ChatListSource {
public:
    // Keeps both references, so the client and the container must outlive this object.
    ProviderChatListSource(ApiService &api, ProviderContainer &container) : _api(api), _container(container)
    {
        // One signal for all four lists: a listener has to read again whatever it shows.
        const auto announce = [this] { Q_EMIT changed(); };
        watchProvider(container, sidebarConversationsProvider, this, announce);
        watchProvider(container, sidebarGroupsProvider, this, announce);
        watchProvider(container, optimizedArchivedConversationsProvider, this, announce);
        // The locked chats follow the signed-in user: the switcher invalidates them.
        watchProvider(container, hiddenConversationIdsProvider, this, announce);
    }

    // A reference into state that the provider owns, as with the next two getters; a caller that
    // needs the rows beyond the provider's next change must copy them.
    const Conversations &conversations() const override { return _container.read(sidebarConversationsProvider).value(); }
    const Conversations &archivedConversations() const override { return _container.read(optimizedArchivedConversationsProvider).value(); }
    const Groups &groups() const override { return _container.read(sidebarGroupsProvider).value(); }
    // No value and an empty set differ: none means that the locked ids are not known yet, an empty
    // set that no chat is locked. A caller that treats them alike could show a locked chat while
    // the ids are loading.
    std::optional<QSet<qint64>> hiddenConversationIds() const override
    {
        const AsyncValue<QList<qint64>> &hidden = _container.read(hiddenConversationIdsProvider).value();
        if (!hidden.hasValue())
            return std::nullopt;
        return QSet<qint64>(hidden.data->cbegin(), hidden.data->cend());
    }
    void refreshConversations() override
    {
        // Reloads the fetched list, not the sidebar list that conversations() returns. The task is
        // launched rather than awaited, so the caller goes on at once.
        launchGuarded(_container.read(optimizedConversationsProvider).refreshSilently(), QStringLiteral("Chat list refresh"));
    }
    void refreshGroups() override
    {
        launchGuarded(_container.read(optimizedGroupsProvider).refreshSilently(), QStringLiteral("Chat list refresh"));
    }
    void reloadArchived() override { _container.read(optimizedArchivedConversationsProvider).refresh(); }
    QCoro::Task<> markRead(bool isGroup, qint64 id) override { return postRead(_api, isGroup, id); }
    void followActivity(const QList<qint64> &conversationIds, const QList<qint64> &groupIds) override
    {
        // The holders (and the realtime link under them) start with the first loaded list.
        if (!_followingActivity) {
            // Set once and never cleared: later calls skip the watches, or each change would emit
            // changed() once more per call.
            _followingActivity = true;
            const auto announce = [this] { Q_EMIT changed(); };
            watchProvider(_container, typingStatusProvider, this, announce);
            watchProvider(_container, recordingStatusProvider, this, announce);
            watchProvider(_container, groupTypingStatusProvider, this, announce);
            watchProvider(_container, groupRecordingStatusProvider, this, announce);
        }
        // Handed on at every call, so chats that joined the list since the last call are followed
        // too.
        _container.read(typingStatusProvider).subscribeToConversations(conversationIds);
        _container.read(recordingStatusProvider).subscribeToConversations(conversationIds);
        _container.read(groupTypingStatusProvider).subscribeToGroups(groupIds);
        _container.read(groupRecordingStatusProvider).subscribeToGroups(groupIds);
    }
    ChatActivity activity() const override
    {
        // Reading the holders here would start them before the first list has loaded, so until
        // then the activity is empty.
        if (!_followingActivity)
            return {};
        // The four sets have the same type and are told apart by position alone: typing then
        // recording for conversations, then the same for groups. A swap would still compile.
        return {activeIn(_container.read(typingStatusProvider)), activeIn(_container.read(recordingStatusProvider)),
                activeIn(_container.read(groupTypingStatusProvider)), activeIn(_container.read(groupRecordingStatusProvider))};
    }
    QCoro::Task<std::optional<ConversationSummary>> fetchConversation(qint64 id) override
    {
        // The resolver goes into the lambda's capture now, so reading the answer later needs
        // neither the container nor this object.
        return fetchOne<ConversationSummary>(_api, QStringLiteral("/conversations/") + QString::number(id),
                                             [urls = _container.read(storageUrlResolverProvider)](const QJsonObject &row) {
                                                 return ConversationSummary::fromJson(row, urls);
                                             });
    }
    QCoro::Task<std::optional<GroupSummary>> fetchGroup(qint64 id) override
    {
        return fetchOne<GroupSummary>(_api, QStringLiteral("/groups/") + QString::number(id), &GroupSummary::fromJson);
    }

private:
    static QSet<qint64> activeIn(const ChatActivityStatusNotifier &holder)
    {
        // An id can be present with its flag off, so the keys alone aren't enough: {5: on, 9: off}
        // gives {5}.
        QSet<qint64> ids;
        for (auto it = holder.value().cbegin(); it != holder.value().cend(); ++it)
            if (it.value())
                ids.insert(it.key());
        return ids;
    }

    // The record under the answer's "data" when that is an object that is not empty.
    template <typename Row, typename ReadRow>
    static QCoro::Task<std::optional<Row>> fetchOne(ApiService &api, QString path, ReadRow readRow)
    {
        // path and readRow are parameters by value, so they live in the coroutine's frame across
        // this wait. An exception from the request or from readRow passes to the caller.
        const ApiResponse response = co_await api.get(path);
        // toObject() gives an empty object for any other kind of value, so a missing, null or list
        // "data" ends as no record rather than as an error.
        const QJsonObject row = response.data.toObject().value(QStringLiteral("data")).toObject();
        if (row.isEmpty())
            co_return std::nullopt;
        co_return readRow(row);
    }

    // Static and given the client, so a post under way doesn't depend on this source staying
    // alive, only on the ApiService.
    static QCoro::Task<> postRead(ApiService &api, bool isGroup, qint64 id)
    {
        try {
            // Group 12 posts to "/groups/12/read", conversation 12 to "/conversations/12/read".
            co_await api.post((isGroup ? QStringLiteral("/groups/") : QStringLiteral("/conversations/")) + QString::number(id) +
                              QStringLiteral("/read"));
        } catch (...) {
            throw CorvessaException(QStringLiteral("Failed to mark as read: ") + describeException(std::current_exception()));
        }
    }

    ApiService &_api;
    ProviderContainer &_container;
    bool _followingActivity = false;
};

} // namespace

// The source gets the container itself, since it looks the providers up again at each call.
const Provider<ChatListSource> chatListSourceProvider("chatListSourceProvider", [](ProviderContainer &c) {
    return std::make_unique<ProviderChatListSource>(c.read(apiServiceProvider), c);
});
