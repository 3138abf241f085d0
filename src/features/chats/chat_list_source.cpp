#include "features/chats/chat_list_source.h"

#include "core/api/api_service.h"
#include "core/providers/core_providers.h"
#include "core/providers/provider_watch.h"
#include "features/chats/hidden/hidden_chat_service.h"

#include <QJsonArray>

namespace {

// Rows of a list answer: an array, or an object with the array under "data"; rows that cannot be
// read are skipped.
template <typename Row>
QList<Row> rowsOf(const QJsonValue &body)
{
    const QJsonArray array = body.isArray() ? body.toArray() : body.toObject().value(QStringLiteral("data")).toArray();
    QList<Row> rows;
    for (const QJsonValue &value : array) {
        try {
            rows.append(Row::fromJson(value.toObject()));
        } catch (const CorvessaException &) {
        }
    }
    return rows;
}

// Loads the lists straight from the service, one request per list.
class ApiChatListSource final : public ChatListSource {
public:
    ApiChatListSource(ApiService &api, ProviderContainer &container)
        : _api(api), _container(container), _conversations(load<ConversationSummary>(api, QStringLiteral("/conversations"))),
          _archived(load<ConversationSummary>(api, QStringLiteral("/conversations/archived"))),
          _groups(load<GroupSummary>(api, QStringLiteral("/groups")))
    {
        for (StateCellBase *cell : {static_cast<StateCellBase *>(&_conversations), static_cast<StateCellBase *>(&_archived),
                                    static_cast<StateCellBase *>(&_groups)})
            connect(cell, &StateCellBase::changed, this, &ChatListSource::changed);
        // The locked chats follow the signed-in user: the switcher invalidates them.
        watchProvider(container, hiddenConversationIdsProvider, this, [this] { Q_EMIT changed(); });
    }

    const Conversations &conversations() const override { return _conversations.value(); }
    const Conversations &archivedConversations() const override { return _archived.value(); }
    const Groups &groups() const override { return _groups.value(); }
    std::optional<QSet<qint64>> hiddenConversationIds() const override
    {
        const AsyncValue<QList<qint64>> &hidden = _container.read(hiddenConversationIdsProvider).value();
        if (!hidden.hasValue())
            return std::nullopt;
        return QSet<qint64>(hidden.data->cbegin(), hidden.data->cend());
    }
    void refreshConversations() override { _conversations.refresh(); }
    void refreshGroups() override { _groups.refresh(); }
    void reloadArchived() override { _archived.refresh(); }
    QCoro::Task<> markRead(bool isGroup, qint64 id) override { return postRead(_api, isGroup, id); }
    QCoro::Task<std::optional<ConversationSummary>> fetchConversation(qint64 id) override
    {
        return fetchOne<ConversationSummary>(_api, QStringLiteral("/conversations/") + QString::number(id));
    }
    QCoro::Task<std::optional<GroupSummary>> fetchGroup(qint64 id) override
    {
        return fetchOne<GroupSummary>(_api, QStringLiteral("/groups/") + QString::number(id));
    }

private:
    template <typename Row>
    static typename FutureCell<QList<Row>>::Loader load(ApiService &api, QString path)
    {
        return [&api, path] { return fetch<Row>(api, path); };
    }

    template <typename Row>
    static QCoro::Task<QList<Row>> fetch(ApiService &api, QString path)
    {
        const ApiResponse response = co_await api.get(path);
        co_return rowsOf<Row>(response.data);
    }

    // The record under the answer's "data" when that is an object that is not empty.
    template <typename Row>
    static QCoro::Task<std::optional<Row>> fetchOne(ApiService &api, QString path)
    {
        const ApiResponse response = co_await api.get(path);
        const QJsonObject row = response.data.toObject().value(QStringLiteral("data")).toObject();
        if (row.isEmpty())
            co_return std::nullopt;
        co_return Row::fromJson(row);
    }

    static QCoro::Task<> postRead(ApiService &api, bool isGroup, qint64 id)
    {
        try {
            co_await api.post((isGroup ? QStringLiteral("/groups/") : QStringLiteral("/conversations/")) + QString::number(id) +
                              QStringLiteral("/read"));
        } catch (...) {
            throw CorvessaException(QStringLiteral("Failed to mark as read: ") + describeException(std::current_exception()));
        }
    }

    ApiService &_api;
    ProviderContainer &_container;
    FutureCell<QList<ConversationSummary>> _conversations;
    FutureCell<QList<ConversationSummary>> _archived;
    FutureCell<QList<GroupSummary>> _groups;
};

} // namespace

const Provider<ChatListSource> chatListSourceProvider("chatListSourceProvider", [](ProviderContainer &c) {
    return std::make_unique<ApiChatListSource>(c.read(apiServiceProvider), c);
});
