// Message histories: the cached window, the newest page merged into the cache, older pages and
// the catch-up pulls.
#include "data/chats/chat_repository.h"

#include "core/database/app_database.h"
#include "core/database/local_storage_service.h"
#include "core/logging/log_categories.h"
#include "data/chats/chat_failure.h"
#include "data/chats/chat_history_merge.h"
#include "data/chats/chat_message_pages.h"

#include <QDebug>

namespace {

// These sizes are sent as "limit". kOlderPage and kPullPage are also compared with the size of the
// page that comes back, so the number asked for and the number tested must stay the same constant.
constexpr int kNewestPage = 100;
constexpr int kOlderPage = 50;
constexpr int kPullPage = 100;

// Names the chat in log lines and for the page reader. The kind is part of the name, so group 7
// ("group#7") and conversation 7 ("DM#7") stay apart.
QString label(ChatRef chat)
{
    return (chat.isGroup() ? QStringLiteral("group#") : QStringLiteral("DM#")) + QString::number(chat.id);
}

QString messagesPath(ChatRef chat)
{
    return (chat.isGroup() ? QStringLiteral("/groups/%1/messages") : QStringLiteral("/conversations/%1/messages")).arg(chat.id);
}

// Looks at every message instead of taking the last one, so the result does not depend on the
// order of the page. An empty list gives 0.
qint64 largestId(const QList<Message> &messages)
{
    qint64 largest = 0;
    for (const Message &m : messages)
        largest = std::max(largest, m.id);
    return largest;
}

} // namespace

// The same merge that mergeAndSave and persistMessages run, so a history folded in memory follows
// the rule of the cached one. Nothing is written here: the rows to save are dropped.
QList<Message> ChatRepository::mergeMessageHistory(const QList<Message> &cached, const QList<Message> &fresh)
{
    return ChatHistoryMerge::merge(cached, fresh).merged;
}

// A cache failure reaches the caller here, while getMessages treats one as an empty cache.
QCoro::Task<QList<Message>> ChatRepository::loadLatestMessages(ChatRef chat, int limit)
{
    co_return co_await _storage.loadLatestMessages(chat, limit);
}

// Swallows its own failure, so a cache that cannot drop the group does not replace the result the
// caller is about to return.
QCoro::Task<> ChatRepository::evictInaccessibleGroup(qint64 groupId)
{
    try {
        co_await _storage.removeGroup(groupId);
    } catch (...) {
        qCDebug(lcChats).noquote() << QStringLiteral("group#%1: evict from local cache failed: %2").arg(groupId).arg(describeException(std::current_exception()));
    }
}

// The handler only stores the exception, because C++ allows no co_await inside a catch block and
// the eviction below needs one. Apart from an account change, every failure travels in the
// returned page, so callers must look at `groupGone` and `failure` before using the messages.
QCoro::Task<ChatRepository::NewestPage> ChatRepository::fetchNewestPage(ChatRef chat)
{
    QPointer<ChatRepository> self(this);
    const QString account = _storage.storedAccountFileName();
    QueryParameters query{{QStringLiteral("limit"), QString::number(kNewestPage)}};
    // Only a conversation request carries "recent"; a group request has the limit alone.
    if (!chat.isGroup())
        query.append({QStringLiteral("recent"), QStringLiteral("1")});
    NewestPage page;
    try {
        const ApiResponse response = co_await _api.get(messagesPath(chat), query);
        // Comes before the answer is read, so an answer that arrives after another account signed
        // in is never returned as that account's messages. The exception lands in the handler
        // below and is rethrown from there.
        ensureStill(self, account);
        page.messages = ChatMessagePages::read(ChatMessagePages::items(response.data), label(chat), _urls);
        co_return page;
    } catch (...) {
        page.failure = std::current_exception();
    }
    if (ChatFailure::isAccountChange(page.failure))
        std::rethrow_exception(page.failure);
    // The user was removed from the group: it leaves the list, its history stays readable.
    if (chat.isGroup() && ChatFailure::httpStatus(page.failure) == 403) {
        // `failure` stays set beside `groupGone`, so callers have to test `groupGone` first or
        // they would report the 403 as an error. A 403 for a conversation is an ordinary failure.
        co_await evictInaccessibleGroup(chat.id);
        page.groupGone = true;
    }
    co_return page;
}

QString ChatRepository::loadFailureText(ChatRef chat, const std::exception_ptr &failure)
{
    return ChatFailure::text(chat.isGroup() ? QStringLiteral("load group messages") : QStringLiteral("load messages"), failure);
}

// The result covers just what the caller passes in: getMessages gives the whole cached history and
// gets a whole history back, getNewestMessagesPage gives only the copies of the page's own
// messages. A failed save is logged and the merged list is still returned.
QCoro::Task<QList<Message>> ChatRepository::mergeAndSave(ChatRef chat, QList<Message> cached, QList<Message> fresh)
{
    ChatHistoryMerge::Result merge = ChatHistoryMerge::merge(cached, fresh);
    try {
        // Saves never remove rows, so writing the fresh rows leaves the cache as if the whole
        // merge had been saved, without rewriting a long history on every opening.
        co_await _storage.saveMessages(chat, merge.freshRows);
    } catch (...) {
        qCDebug(lcChats).noquote() << label(chat) + QStringLiteral(": cache save failed (non-fatal): ") + describeException(std::current_exception());
    }
    co_return merge.merged;
}

// Reads the cache first, because its content decides what a failure means: with cached messages
// they are returned, with none the failure is thrown. Offline with an empty cache still tries the
// request, so the caller gets messages or a real error instead of a chat that only looks empty.
QCoro::Task<QList<Message>> ChatRepository::getMessages(ChatRef chat)
{
    QPointer<ChatRepository> self(this);
    const QString account = _storage.storedAccountFileName();
    QList<Message> cached;
    try {
        cached = co_await _storage.loadMessages(chat);
    } catch (...) {
    }
    // Stands after the try, whose empty handler would otherwise swallow the account change and let
    // the former account's rows through.
    ensureStill(self, account);
    if (!isOnline() && !cached.isEmpty())
        co_return cached;

    const NewestPage page = co_await fetchNewestPage(chat);
    // Returns the cached history even when it is empty, so being removed from a group never shows
    // as a load error.
    if (page.groupGone)
        co_return cached;
    if (page.failure) {
        if (!cached.isEmpty()) {
            qCDebug(lcChats).noquote() << label(chat) + QStringLiteral(" messages API failed, using cache: ") + describeException(page.failure);
            co_return cached;
        }
        throw CorvessaException(loadFailureText(chat, page.failure));
    }
    if (page.messages.isEmpty())
        co_return cached;
    co_return co_await mergeAndSave(chat, std::move(cached), page.messages);
}

// Unlike getMessages it does not fall back to the cache: the caller already shows a window, so a
// failed request is thrown and being offline gives an empty list.
QCoro::Task<QList<Message>> ChatRepository::getNewestMessagesPage(ChatRef chat)
{
    if (!isOnline())
        co_return QList<Message>{};
    QPointer<ChatRepository> self(this);
    const QString account = _storage.storedAccountFileName();
    const NewestPage page = co_await fetchNewestPage(chat);
    if (page.groupGone)
        co_return QList<Message>{};
    if (page.failure)
        throw CorvessaException(loadFailureText(chat, page.failure));
    QList<qint64> ids;
    ids.reserve(page.messages.size());
    // Messages with an id below 1 are left out of the cache lookup only; they still reach the
    // merge as part of the page.
    for (const Message &m : page.messages)
        if (m.id >= 1)
            ids.append(m.id);
    QList<Message> cached;
    try {
        cached = co_await _storage.loadMessagesByIds(chat, ids);
    } catch (...) {
    }
    ensureStill(self, account);
    co_return co_await mergeAndSave(chat, std::move(cached), page.messages);
}

// Everything from the request to the save sits in one try, so an account change also ends as a
// page with `failed` set and is not thrown, unlike in the other loads.
QCoro::Task<OlderMessagesPage> ChatRepository::getOlderMessages(ChatRef chat, HistoryCursor cursor)
{
    // A conversation pages by message id and says in "meta.has_more" whether more remain; a group
    // pages by time (the service compares instants in UTC, to the microsecond) and has no more
    // when a page comes back short.
    const QString before = chat.isGroup() ? ChatDateTime(cursor.before.dateTime.toUTC(), cursor.before.subMillisMicros).toIsoString()
                                          : QString::number(cursor.beforeId);
    const QueryParameters query{{QStringLiteral("before"), before}, {QStringLiteral("limit"), QString::number(kOlderPage)}};
    const bool readMeta = !chat.isGroup();
    const QString failureLine = chat.isGroup() ? QStringLiteral("getOlderGroupMessages failed: ") : QStringLiteral("getOlderConversationMessages failed: ");
    QPointer<ChatRepository> self(this);
    const QString account = _storage.storedAccountFileName();
    try {
        const ApiResponse response = co_await _api.get(messagesPath(chat), query);
        ensureStill(self, account);
        OlderMessagesPage page;
        page.messages = ChatMessagePages::read(ChatMessagePages::items(response.data), label(chat) + QStringLiteral(" older"), _urls);
        // The first answer comes from the size: 50 messages mean more may follow, 49 mean the end.
        // For a conversation a boolean "has_more" then overrides it, so 20 messages with true
        // still report more.
        page.hasMore = page.messages.size() >= kOlderPage;
        const QJsonValue meta = response.data.toObject().value(QStringLiteral("meta"));
        if (readMeta && meta.isObject()) {
            const QJsonValue more = meta.toObject().value(QStringLiteral("has_more"));
            // A missing or null value keeps the answer taken from the size. Another type, such as
            // 1 or "true", fails the page before any of its messages is cached.
            if (!more.isUndefined() && !more.isNull() && !more.isBool())
                throw CorvessaException(QStringLiteral("meta.has_more is not a boolean"));
            if (more.isBool())
                page.hasMore = more.toBool();
        }
        // persistMessages handles its own failures, so a page that could not be cached is still
        // returned.
        if (!page.messages.isEmpty())
            co_await persistMessages(chat, page.messages);
        co_return page;
    } catch (...) {
        qCDebug(lcChats).noquote() << failureLine + describeException(std::current_exception());
    }
    OlderMessagesPage failed;
    failed.failed = true;
    co_return failed;
}

QCoro::Task<QList<Message>> ChatRepository::pullNewMessages(ChatRef chat)
{
    QPointer<ChatRepository> self(this);
    const QString account = _storage.storedAccountFileName();
    if (!isOnline())
        co_return QList<Message>{};
    const std::optional<qint64> newest = co_await _storage.getMaxMessageId(chat);
    ensureStill(self, account);
    // Without a cached id of at least 1 there is no point to continue from, so getMessages loads
    // the newest page and fills the cache.
    if (!newest || *newest < 1)
        co_return co_await getMessages(chat);
    co_return co_await pullMessagesAfter(chat, *newest);
}

// Each round asks for the messages after the largest id seen so far. Starting at 500, a page of
// 100 ending at 600 leads to a request after 600; if that brings 30 messages the loop stops and
// 130 are returned. A failure in a later round is thrown, but the earlier pages have already gone
// to persistMessages.
QCoro::Task<QList<Message>> ChatRepository::pullMessagesAfter(ChatRef chat, qint64 newest)
{
    QPointer<ChatRepository> self(this);
    const QString account = _storage.storedAccountFileName();
    if (!isOnline())
        co_return QList<Message>{};
    QList<Message> gathered;
    qint64 after = newest;
    const QString name = label(chat) + QStringLiteral(" delta");
    for (;;) {
        const QueryParameters query{{QStringLiteral("after_id"), QString::number(after)}, {QStringLiteral("limit"), QString::number(kPullPage)}};
        ApiResponse response;
        std::exception_ptr failure;
        try {
            response = co_await _api.get(messagesPath(chat), query);
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) {
            // Ends the pull with an empty list even when earlier rounds gathered messages. Other
            // failures are rethrown as they are, without the "Failed to" text getMessages adds.
            if (chat.isGroup() && ChatFailure::httpStatus(failure) == 403) {
                co_await evictInaccessibleGroup(chat.id);
                co_return QList<Message>{};
            }
            std::rethrow_exception(failure);
        }
        ensureStill(self, account);
        const QList<Message> page = ChatMessagePages::read(ChatMessagePages::items(response.data), name, _urls);
        if (page.isEmpty())
            break;
        gathered.append(page);
        co_await persistMessages(chat, page);
        // Needed although persistMessages checks the account too: that method swallows the
        // exception, so without this line the loop would go on asking for the former account's
        // chat.
        ensureStill(self, account);
        const qint64 largest = largestId(page);
        // A full page that does not move past the id asked for would be asked for again forever.
        if (page.size() < kPullPage || largest <= after)
            break;
        after = largest;
    }
    co_return gathered;
}

// Joins the messages with their cached copies before saving, so that the merge rule decides what
// is written. All failures end in the log, an account change included, so callers that must stop
// on one have to check for themselves.
QCoro::Task<> ChatRepository::persistMessages(ChatRef chat, QList<Message> messages)
{
    if (messages.isEmpty())
        co_return;
    QPointer<ChatRepository> self(this);
    const QString account = _storage.storedAccountFileName();
    try {
        // The fresh rows of a merge depend only on the cached copies of the same messages.
        QList<qint64> ids;
        ids.reserve(messages.size());
        for (const Message &m : std::as_const(messages))
            if (m.id >= 1)
                ids.append(m.id);
        const QList<Message> cached = co_await _storage.loadMessagesByIds(chat, ids);
        // The lookup above is an await during which the account may change; without this check the
        // former account's messages could be saved into the new account's cache.
        ensureStill(self, account);
        co_await _storage.saveMessages(chat, ChatHistoryMerge::merge(cached, messages).freshRows);
    } catch (...) {
        qCDebug(lcChats).noquote() << (chat.isGroup() ? QStringLiteral("persistGroupMessages failed: ") : QStringLiteral("persistConversationMessages failed: "))
                                          + describeException(std::current_exception());
    }
}

// Changes the cache only and sends no request. A cache failure reaches the caller.
QCoro::Task<> ChatRepository::applyRemoteMessageEdit(ChatRef chat, qint64 messageId, QString newBody, std::optional<ChatDateTime> editedAt)
{
    co_await _storage.applyMessageEdit(chat, messageId, std::move(newBody), editedAt);
}

QCoro::Task<> ChatRepository::applyRemoteDeleteForEveryone(ChatRef chat, qint64 messageId)
{
    co_await _storage.applyMessageDeletion(chat, messageId, true);
}
