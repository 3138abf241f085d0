#include "data/chats/message_sync_service.h"

#include "core/api/api_service.h"
#include "core/async/clock.h"
#include "core/async/exceptions.h"
#include "core/async/launch.h"
#include "core/database/local_storage_service.h"
#include "core/json/json_reader.h"
#include "core/logging/log_categories.h"
#include "core/prefs/preferences.h"
#include "core/providers/state_cell.h"
#include "core/secure/secure_store.h"
#include "core/session/session_keys.h"
#include "data/chats/chat_feed.h"
#include "data/chats/chat_list_order.h"
#include "data/chats/chat_repository.h"
#include "utils/text_cap.h"

#include <QDebug>
#include <QPointer>

#include <algorithm>

namespace {

void log(const QString &line)
{
    qCDebug(lcSync).noquote() << line;
}

bool isForbidden(const QString &failure)
{
    return failure.contains(QLatin1String("403")) || failure.toLower().contains(QLatin1String("forbidden"));
}

// The chats the lists show first (pinned, then the newest last message), conversations and groups
// together: those whose newest page the catch-up fetches ahead when nothing of them is cached.
QList<ChatRef> topOfTheLists(const QList<ConversationSummary> &conversations, const QList<GroupSummary> &groups, int count)
{
    QList<std::pair<ChatListPlace, ChatRef>> placed;
    placed.reserve(conversations.size() + groups.size());
    for (int i = 0; i < conversations.size(); ++i)
        placed.append({chatListPlaceOf(conversations[i], false, i), ChatRef::conversation(conversations[i].id)});
    for (int i = 0; i < groups.size(); ++i)
        placed.append({chatListPlaceOf(groups[i], true, i), ChatRef::group(groups[i].id)});
    const qsizetype kept = std::min<qsizetype>(count, placed.size());
    std::partial_sort(placed.begin(), placed.begin() + kept, placed.end(),
                      [](const auto &a, const auto &b) { return a.first.comesBefore(b.first); });
    QList<ChatRef> top;
    for (qsizetype i = 0; i < kept; ++i)
        top.append(placed[i].second);
    return top;
}

} // namespace

QString MessageSyncService::previewBody(const Message &message)
{
    const QString body = message.body.trimmed();
    if (!body.isEmpty())
        return shortenWithDots(body, 120, 117);
    return message.attachments.isEmpty() ? QStringLiteral("New message") : QStringLiteral("📎 Attachment");
}

QCoro::Task<> MessageSyncService::syncInbox(bool force)
{
    if (_inProgress) {
        log(QStringLiteral("⏭️ Desktop message sync already in progress"));
        co_return;
    }
    QPointer<MessageSyncService> self(this);
    const std::optional<QString> token = co_await _deps.secrets.read(SessionKeys::authToken);
    if (!stillAlive(self))
        co_return;
    if (!token || token->isEmpty()) {
        log(QStringLiteral("⏭️ Desktop message sync skipped (not logged in)"));
        co_return;
    }
    if (!_deps.isOnline()) {
        log(QStringLiteral("⏭️ Desktop message sync skipped (offline)"));
        co_return;
    }
    if (_inProgress) { // another run began while the token was read
        log(QStringLiteral("⏭️ Desktop message sync already in progress"));
        co_return;
    }
    _inProgress = true;
    std::exception_ptr failure;
    try {
        co_await run(force);
    } catch (...) {
        failure = std::current_exception();
    }
    _inProgress = false;
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<> MessageSyncService::run(bool force)
{
    QPointer<MessageSyncService> self(this);
    log(QStringLiteral("🔄 Desktop message sync starting") + (force ? QStringLiteral(" (forced)") : QString()) + QStringLiteral("…"));
    _cursorCandidate.reset();
    _pullFailed = false;
    ChatRepository &repository = _deps.repository();
    QPointer<ChatRepository> repo(&repository);
    const QList<ConversationSummary> listed = co_await repository.getConversations();
    if (!stillAlive(self) || !stillAlive(repo))
        co_return;
    const QList<GroupSummary> groups = co_await repository.getGroups();
    if (!stillAlive(self) || !stillAlive(repo))
        co_return;
    _fetchedAhead = topOfTheLists(listed, groups, kChatsFetchedAhead);
    try {
        co_await repository.getArchivedConversations();
    } catch (...) {
        log(QStringLiteral("Archived conversations refresh (non-fatal): ") + describeException(std::current_exception()));
    }
    if (!stillAlive(self) || !stillAlive(repo))
        co_return;

    const QList<qint64> cached = co_await _deps.storage().getCachedConversationIds();
    if (!stillAlive(self))
        co_return;
    const QList<qint64> conversationIds = co_await resolveConversationIds(cached, force);
    if (!stillAlive(self) || !stillAlive(repo))
        co_return;

    qint64 pulled = 0;
    for (const qint64 id : conversationIds) {
        if (id <= 0)
            continue;
        try {
            const QList<Message> messages = co_await pull(*repo, ChatRef::conversation(id));
            if (!stillAlive(self) || !stillAlive(repo))
                co_return;
            if (messages.isEmpty())
                continue;
            pulled += messages.size();
            announcePulled(ChatRef::conversation(id), messages, _deps.isOpen(ChatRef::conversation(id)));
        } catch (...) {
            // The pull may fail because the service closed meanwhile (sign-out, shutdown).
            if (!stillAlive(self))
                co_return;
            _pullFailed = true;
            log(QStringLiteral("Desktop sync conversation %1: ").arg(id) + describeException(std::current_exception()));
        }
        if (!stillAlive(self) || !stillAlive(repo))
            co_return;
    }
    for (const GroupSummary &group : groups) {
        const qint64 id = group.id;
        if (id <= 0)
            continue;
        std::exception_ptr failure;
        try {
            const QList<Message> messages = co_await pull(*repo, ChatRef::group(id));
            if (!stillAlive(self) || !stillAlive(repo))
                co_return;
            if (!messages.isEmpty()) {
                pulled += messages.size();
                announcePulled(ChatRef::group(id), messages, _deps.isOpen(ChatRef::group(id)));
            }
        } catch (...) {
            failure = std::current_exception();
        }
        if (!stillAlive(self) || !stillAlive(repo))
            co_return;
        if (!failure)
            continue;
        const QString text = describeException(failure);
        if (isForbidden(text)) {
            log(QStringLiteral("Desktop sync group %1: skipped (no longer a member)").arg(id));
            co_await _deps.storage().removeGroup(id);
            if (!stillAlive(self))
                co_return;
        } else {
            _pullFailed = true;
            log(QStringLiteral("Desktop sync group %1: ").arg(id) + text);
        }
    }

    if (pulled == 0) {
        log(QStringLiteral("✅ Desktop message sync — nothing new"));
    } else {
        log(QStringLiteral("✅ Desktop message sync pulled %1 message(s)").arg(pulled));
        if (_deps.updateBadge)
            _deps.updateBadge();
    }
    // A pull that failed is asked for again from the old cursor next time.
    if (!_pullFailed) {
        const QDateTime cursor = _cursorCandidate.value_or(_deps.clock.now()).toUTC();
        _deps.prefs.setString(kCursorKey, cursor.toString(Qt::ISODateWithMs));
    }
}

QCoro::Task<QList<Message>> MessageSyncService::pull(ChatRepository &repository, ChatRef chat)
{
    QPointer<ChatRepository> repo(&repository);
    const std::optional<qint64> newest = co_await _deps.storage().getMaxMessageId(chat);
    if (!stillAlive(repo))
        co_return QList<Message>{};
    if (newest && *newest >= 1)
        co_return co_await repo->pullMessagesAfter(chat, *newest);
    // Nothing of this chat was read here, so nothing was missed: its row came with its last
    // message. Its page is history, not news, so it is cached without being announced.
    if (_fetchedAhead.contains(chat))
        co_await repo->getNewestMessagesPage(chat);
    co_return QList<Message>{};
}

QCoro::Task<QList<qint64>> MessageSyncService::resolveConversationIds(QList<qint64> cached, bool force)
{
    // Taken before the question: whatever changes from here on is named by the next one.
    const QDateTime now = _deps.clock.now().toUTC();
    _cursorCandidate = now;
    if (force)
        co_return cached;
    const std::optional<QString> cursorText = _deps.prefs.getString(kCursorKey);
    const QDateTime cursor = cursorText ? QDateTime::fromString(*cursorText, Qt::ISODateWithMs) : QDateTime();
    if (!cursor.isValid() || cursor.secsTo(now) / 86400 >= kFullPullAfterDays)
        co_return cached;
    QPointer<MessageSyncService> self(this);
    try {
        const ApiResponse response = co_await _deps.api().getSyncChanges(*cursorText);
        if (!stillAlive(self))
            co_return cached;
        const QJsonValue body = Json::unwrapData(response.data);
        const QJsonValue updated = body.toObject().value(QStringLiteral("conversations_updated"));
        if (!body.isObject() || !updated.isArray())
            co_return cached;
        QList<qint64> ids;
        for (const QJsonValue &entry : updated.toArray()) {
            const std::optional<qint64> id = entry.isObject() ? Json::toInt(entry.toObject().value(QStringLiteral("id"))) : std::nullopt;
            if (id && *id > 0 && !ids.contains(*id))
                ids.append(*id);
        }
        if (!ids.isEmpty())
            log(QStringLiteral("📥 Desktop smart sync: %1 changed conversation(s)").arg(ids.size()));
        co_return ids;
    } catch (...) {
        log(QStringLiteral("Desktop smart sync fallback: ") + describeException(std::current_exception()));
    }
    co_return cached;
}

void MessageSyncService::announcePulled(ChatRef chat, const QList<Message> &messages, bool open)
{
    if (messages.isEmpty())
        return;
    const Message *newest = &messages.first();
    for (const Message &m : messages)
        if (!(m.createdAt < newest->createdAt))
            newest = &m;
    Q_EMIT _deps.feed.pulled(chat, messages, *newest, previewBody(*newest), open);
}
