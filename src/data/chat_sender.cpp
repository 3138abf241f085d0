#include "data/chat_sender.h"

#include "core/api/api_exception.h"
#include "core/async/exceptions.h"
#include "core/async/launch.h"
#include "core/database/local_storage_service.h"
#include "core/logging/log_categories.h"
#include "data/chat_session.h"
#include "data/chats/answer_without_message.h"
#include "data/chats/optimistic_message.h"

#include <QDebug>
#include <QFileInfo>
#include <QJsonDocument>
#include <QPointer>
#include <QUuid>

#include <algorithm>

namespace {

// A pending send either waits its turn or failed until the user retries it.
const QString kWaiting = sendStateText(SendState::Queued);
const QString kFailed = sendStateText(SendState::Failed);

bool hasFailed(const PendingSendRow &row)
{
    return sendStateFromText(row.state) == SendState::Failed;
}

// Whether an unsent draft waits for the network and is tried again until the service takes it
// (texts, media, voice notes, forwards). Polls and shared contacts and places are made while the
// user waits for them: offline they are not kept, and their first failure gives them up.
bool keptUntilSent(const Draft &draft)
{
    return !std::holds_alternative<PollDraft>(draft) && !std::holds_alternative<ContactDraft>(draft) && !std::holds_alternative<LocationDraft>(draft);
}

// What the pending message shows of a draft that has no text of its own.
QString pendingBody(const Draft &draft)
{
    if (const auto *contact = std::get_if<ContactDraft>(&draft))
        return contact->name.isEmpty() ? QStringLiteral("👤 Contact") : QStringLiteral("👤 ") + contact->name;
    if (const auto *location = std::get_if<LocationDraft>(&draft))
        return QStringLiteral("📍 ") + location->placeName.value_or(location->address.value_or(QStringLiteral("Location")));
    if (const auto *poll = std::get_if<PollDraft>(&draft)) {
        const QString question = poll->poll.value(QStringLiteral("question")).toString().trimmed();
        return question.isEmpty() ? QStringLiteral("Poll") : question;
    }
    return SendDraft::text(draft).trimmed();
}

std::optional<qint64> replyOf(const Draft &draft)
{
    return std::visit([](const auto &d) -> std::optional<qint64> {
        if constexpr (requires { d.replyTo; })
            return d.replyTo;
        else
            return std::nullopt;
    }, draft);
}

SendReferences referencesOf(const Draft &draft)
{
    return std::visit([](const auto &d) -> SendReferences {
        if constexpr (requires { d.references; })
            return d.references;
        else
            return {};
    }, draft);
}

// The pending message of a draft: what the chat shows until the service's copy comes.
Message pendingMessage(ChatRef chat, const Draft &draft, const QString &clientId, qint64 senderId, const QDateTime &at, SendState state)
{
    const SendReferences references = referencesOf(draft);
    const QJsonObject previews = QJsonDocument::fromJson(references.previewJson.value_or(QString()).toUtf8()).object();
    OptimisticMessage::Entry entry{.clientUuid = clientId,
                                   .conversationId = chat.isGroup() ? 0 : chat.id,
                                   .senderId = senderId,
                                   .body = pendingBody(draft),
                                   .createdAt = at,
                                   .sendState = state,
                                   .replyToId = replyOf(draft),
                                   .attachments = OptimisticMessage::localAttachments(SendDraft::files(draft), OptimisticMessage::AttachmentKinds::sent),
                                   .references = references,
                                   .referencedStatus = previews.value(QStringLiteral("referenced_status")).toObject(),
                                   .referencedGroup = previews.value(QStringLiteral("referenced_group")).toObject()};
    if (const auto *media = std::get_if<MediaDraft>(&draft))
        entry.viewOnce = media->viewOnce;
    if (const auto *poll = std::get_if<PollDraft>(&draft))
        entry.poll = Poll::fromJson(poll->poll);
    if (std::holds_alternative<VoiceDraft>(draft)) {
        for (MessageAttachment &a : entry.attachments) {
            a.mimeType = QStringLiteral("audio/mpeg");
            a.isAudio = true;
            a.isDocument = a.isImage = a.isVideo = false;
        }
    }
    Message m = OptimisticMessage::build(entry);
    if (chat.isGroup()) {
        m.conversationId = std::nullopt;
        m.groupId = chat.id;
    }
    return m;
}

// The stored state of a message's inputs: waiting its turn, or failed until the user retries.
SendState shownStateOf(const PendingSendRow &row)
{
    return hasFailed(row) ? SendState::Failed : SendState::Queued;
}

} // namespace

SendError SendError::of(const std::exception_ptr &failure, bool online)
{
    const QString text = describeException(failure);
    try {
        std::rethrow_exception(failure);
    } catch (const AccountChangedException &) {
        return {Kind::AuthLost, text};
    } catch (const AnswerWithoutMessageException &) {
        // Answered, but with no error status: there is no cause to tell.
        return {Kind::Rejected, text, true};
    } catch (const ApiException &error) {
        if (const std::optional<int> status = error.status()) {
            if (*status == 401)
                return {Kind::AuthLost, text};
            // A time-out the service reports and "slow down" are worth another try.
            if (*status >= 400 && *status < 500 && *status != 408 && *status != 429)
                return {Kind::Rejected, text, true, status};
            return {Kind::Transient, text, true, status};
        }
        if (error.kind() == ApiException::Kind::Cancelled)
            return {Kind::AuthLost, text};
        return {online ? Kind::Transient : Kind::Offline, text};
    } catch (...) {
    }
    return {online ? Kind::Transient : Kind::Offline, text};
}

ChatSender::ChatSender(ChatSession &session, LocalStorageService &storage, Road road, Clock &clock)
    : _session(session), _storage(storage), _road(std::move(road)), _clock(clock)
{
}

ChatSender::~ChatSender() = default;

bool ChatSender::isOnline() const
{
    return !_road.isOnline || _road.isOnline();
}

QString ChatSender::send(ChatRef chat, const Draft &draft)
{
    if (!keptUntilSent(draft) && !isOnline())
        throw CorvessaException(QStringLiteral("No internet connection"));
    const QString clientId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QDateTime at = _clock.now();
    PendingSendRow row;
    row.clientUuid = clientId;
    if (chat.isGroup())
        row.groupId = chat.id;
    else
        row.conversationId = chat.id;
    row.draftJson = QString::fromUtf8(QJsonDocument(SendDraft::toJson(draft)).toJson(QJsonDocument::Compact));
    row.state = kWaiting;
    row.attempts = 0;
    row.createdAt = at;
    const SendState shown = isOnline() ? SendState::Sending : SendState::Queued;
    _session.applyOutgoing(chat, pendingMessage(chat, draft, clientId, _session.userId().value_or(0), at, shown), row);
    enqueue({chat, draft, row});
    pump(chat);
    return clientId;
}

void ChatSender::start()
{
    if (std::exchange(_started, true))
        return;
    QList<PendingSendRow> rows;
    try {
        rows = _storage.loadPendingSends();
    } catch (...) {
        qCWarning(lcChats).noquote() << QStringLiteral("Cannot read the messages on their way: ") + describeException(std::current_exception());
        return;
    }
    for (const PendingSendRow &row : std::as_const(rows)) {
        // Sent since the session began (before this start ran): already on its way.
        if (_pending.contains(row.clientUuid))
            continue;
        const ChatRef chat = row.groupId ? ChatRef::group(*row.groupId) : ChatRef::conversation(row.conversationId.value_or(0));
        const std::optional<Draft> draft = SendDraft::fromJson(QJsonDocument::fromJson(row.draftJson.toUtf8()).object());
        const std::optional<Message> stored = _storage.loadMessageByClientId(row.clientUuid);
        try {
            // A run that ended between the service's answer and its record of it left the
            // service's copy in place already: the message went out.
            if (stored && stored->id > 0) {
                _session.applySendConfirmed(chat, row.clientUuid, *stored);
                continue;
            }
            if (!draft) {
                qCWarning(lcChats).noquote() << QStringLiteral("A message on its way could not be read and stays failed: ") + row.clientUuid;
                continue;
            }
            if (!stored)
                _session.applyOutgoing(chat, pendingMessage(chat, *draft, row.clientUuid, _session.userId().value_or(0), row.createdAt, shownStateOf(row)),
                                       row);
        } catch (...) {
            qCWarning(lcChats).noquote() << QStringLiteral("Cannot pick up a message on its way: ") + describeException(std::current_exception());
            continue;
        }
        // Only a chat's first message can have been on the wire: one post per chat at a time.
        const auto queue = _queues.constFind(chatKeyOf(chat));
        const bool first = queue == _queues.cend() || queue->order.isEmpty();
        enqueue({chat, *draft, row, first});
    }
    resume();
}

void ChatSender::resume()
{
    wake([](const Queue &) { return true; });
}

void ChatSender::serviceAnswered()
{
    wake([](const Queue &queue) { return queue.unreachable; });
}

void ChatSender::wake(const std::function<bool(const Queue &)> &which)
{
    for (auto it = _queues.begin(); it != _queues.end(); ++it) {
        Queue &queue = it.value();
        if (queue.posting || !which(queue))
            continue;
        queue.timer.reset();
        pump(chatOfKey(it.key()));
    }
}

std::optional<Draft> ChatSender::draftOf(const QString &clientId) const
{
    const auto it = _pending.constFind(clientId);
    return it == _pending.cend() ? std::nullopt : std::optional<Draft>(it->draft);
}

void ChatSender::enqueue(Pending pending)
{
    const ChatRef chat = pending.chat;
    const QString clientId = pending.row.clientUuid;
    _pending.insert(clientId, std::move(pending));
    _queues[chatKeyOf(chat)].order.append(clientId);
}

std::optional<QString> ChatSender::missingFile(const Draft &draft)
{
    for (const QString &file : SendDraft::files(draft))
        if (!QFileInfo(file).isFile())
            return QFileInfo(file).fileName();
    return std::nullopt;
}

bool ChatSender::canPostNow(const Queue &queue) const
{
    if (queue.posting || (queue.timer && queue.timer->isActive()) || queue.order.isEmpty() || !_road.post || !isOnline())
        return false;
    const auto head = _pending.constFind(queue.order.first());
    return head != _pending.cend() && !hasFailed(head->row);
}

bool ChatSender::isSettled() const
{
    return std::none_of(_queues.cbegin(), _queues.cend(), [this](const Queue &queue) { return queue.posting || canPostNow(queue); });
}

void ChatSender::tellIfSettled()
{
    if (isSettled())
        Q_EMIT settled();
}

void ChatSender::pump(ChatRef chat)
{
    Queue &queue = _queues[chatKeyOf(chat)];
    if (queue.posting || (queue.timer && queue.timer->isActive()) || queue.order.isEmpty() || !_road.post)
        return;
    const QString head = queue.order.first();
    Pending &pending = _pending[head];
    // A chat's messages go in the order they were written: nothing passes a failed one.
    if (hasFailed(pending.row))
        return;
    if (!isOnline()) {
        // Polls and shared items do not wait for the network. Giving one up pumps the queue
        // again, which gives up the next (the id is copied out: it leaves the queue).
        QString unkept;
        for (const QString &id : std::as_const(queue.order)) {
            if (!keptUntilSent(_pending.value(id).draft)) {
                unkept = id;
                break;
            }
        }
        if (!unkept.isEmpty()) {
            discard(unkept);
            Q_EMIT attemptFailed(chat, unkept, {SendError::Kind::Offline, QStringLiteral("No internet connection")});
            return;
        }
        setState(pending, SendState::Queued);
        return;
    }
    queue.posting = true;
    launchGuarded(post(chat, head), QStringLiteral("ChatSender post"));
}

QCoro::Task<> ChatSender::post(ChatRef chat, QString clientId)
{
    QPointer<ChatSender> self(this);
    const Pending pending = _pending.value(clientId);
    if (const std::optional<QString> gone = missingFile(pending.draft)) {
        onFailed(chat, clientId, {SendError::Kind::Rejected, QStringLiteral("The file %1 is no longer there").arg(*gone)});
        co_return;
    }
    try {
        if (pending.mayBeAtService && _road.find) {
            std::optional<Message> kept;
            std::exception_ptr lookupFailure;
            try {
                kept = co_await _road.find(chat, clientId);
            } catch (...) {
                lookupFailure = std::current_exception();
            }
            if (!self)
                co_return;
            // A lookup that fails leaves the post to tell (a service that cannot be reached fails it
            // too; one that answers without the page still takes it, and knows a repeat), unless
            // the account went meanwhile.
            if (lookupFailure && SendError::of(lookupFailure, isOnline()).kind == SendError::Kind::AuthLost)
                std::rethrow_exception(lookupFailure);
            if (kept) {
                onPosted(chat, clientId, *kept);
                co_return;
            }
        }
        const Message sent = co_await _road.post(chat, pending.draft, clientId);
        if (!self)
            co_return;
        onPosted(chat, clientId, sent);
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        if (!self)
            co_return;
        onFailed(chat, clientId, SendError::of(failure, isOnline()));
    }
}

void ChatSender::onPosted(ChatRef chat, const QString &clientId, const Message &sent)
{
    Queue &queue = _queues[chatKeyOf(chat)];
    queue.posting = false;
    queue.pauseMs = 0;
    queue.failingSince.reset();
    queue.order.removeOne(clientId);
    _pending.remove(clientId);
    try {
        _session.applySendConfirmed(chat, clientId, sent);
    } catch (...) {
        // The service has the message; the cache catches up with the next page of the chat.
        qCWarning(lcChats).noquote() << QStringLiteral("Cannot record a sent message: ") + describeException(std::current_exception());
    }
    Q_EMIT delivered(chat, clientId, sent);
    // The chat's next message goes; so do the chats that could not reach the service. (The queue
    // is looked up again: a listener may have sent into a chat new to the sender meanwhile.)
    _queues[chatKeyOf(chat)].unreachable = false;
    pump(chat);
    serviceAnswered();
    tellIfSettled();
}

void ChatSender::onFailed(ChatRef chat, const QString &clientId, const SendError &error)
{
    Queue &queue = _queues[chatKeyOf(chat)];
    queue.posting = false;
    const auto it = _pending.find(clientId);
    if (it == _pending.end()) {
        pump(chat);
        tellIfSettled();
        return;
    }
    Pending &pending = *it;
    qCDebug(lcChats).noquote() << QStringLiteral("📤 Send of %1 failed: %2").arg(clientId, error.text);
    if (!keptUntilSent(pending.draft)) {
        // Given up before it is told, so a listener finds it gone (its draft with it).
        discard(clientId);
        Q_EMIT attemptFailed(chat, clientId, error);
        tellIfSettled();
        return;
    }
    switch (error.kind) {
    case SendError::Kind::Offline:
        setState(pending, SendState::Queued);
        break;
    case SendError::Kind::AuthLost:
        // The account's own token comes back with its next sign-in; no other account sends it.
        setState(pending, SendState::Queued);
        break;
    case SendError::Kind::Rejected:
        refuse(pending, error.text);
        break;
    case SendError::Kind::Transient: {
        ++pending.row.attempts;
        pending.row.errorText = error.text;
        const QDateTime now = _clock.now();
        if (!queue.failingSince)
            queue.failingSince = now;
        const bool longFailing = queue.failingSince->msecsTo(now) >= kRetryingAfterMs;
        queue.unreachable = !error.answered;
        setState(pending, longFailing ? SendState::Retrying : SendState::Sending);
        queue.pauseMs = queue.pauseMs == 0 ? kFirstPauseMs : qMin(queue.pauseMs * 2, kLongestPauseMs);
        queue.timer = _clock.singleShot(queue.pauseMs, this, [this, chat] {
            _queues[chatKeyOf(chat)].timer.reset();
            pump(chat);
        });
        break;
    }
    }
    // Last: a listener may send or retry at once.
    Q_EMIT attemptFailed(chat, clientId, error);
    tellIfSettled();
}

void ChatSender::setState(Pending &pending, SendState state)
{
    try {
        _session.applySendState(pending.chat, pending.row.clientUuid, state, pending.row);
    } catch (...) {
        qCWarning(lcChats).noquote() << QStringLiteral("Cannot record the state of a message on its way: ") + describeException(std::current_exception());
    }
}

void ChatSender::refuse(Pending &pending, const QString &text)
{
    pending.row.state = kFailed;
    pending.row.errorText = text;
    setState(pending, SendState::Failed);
    Q_EMIT refused(pending.chat, pending.row.clientUuid, text);
}

void ChatSender::fail(const QString &clientId, const QString &text)
{
    const auto it = _pending.find(clientId);
    if (it == _pending.end())
        return;
    const Queue &queue = _queues[chatKeyOf(it->chat)];
    if (queue.posting && queue.order.value(0) == clientId)
        return;
    refuse(*it, text);
}

std::optional<QString> ChatSender::retry(const QString &clientId)
{
    const auto it = _pending.find(clientId);
    if (it == _pending.end())
        return std::nullopt;
    Pending &pending = *it;
    if (const std::optional<QString> gone = missingFile(pending.draft)) {
        pending.row.state = kFailed;
        pending.row.errorText = QStringLiteral("The file %1 is no longer there").arg(*gone);
        setState(pending, SendState::Failed);
        return gone;
    }
    pending.row.state = kWaiting;
    pending.row.errorText = std::nullopt;
    pending.row.attempts = 0;
    setState(pending, isOnline() ? SendState::Sending : SendState::Queued);
    Queue &queue = _queues[chatKeyOf(pending.chat)];
    queue.pauseMs = 0;
    queue.failingSince.reset();
    queue.timer.reset();
    pump(pending.chat);
    return std::nullopt;
}

void ChatSender::discard(const QString &clientId)
{
    const auto it = _pending.find(clientId);
    if (it == _pending.end())
        return;
    const ChatRef chat = it->chat;
    Queue &queue = _queues[chatKeyOf(chat)];
    // The one on the wire is past giving up: the service may take it.
    if (queue.posting && queue.order.value(0) == clientId)
        return;
    queue.order.removeOne(clientId);
    _pending.erase(it);
    try {
        _session.applySendDiscarded(chat, clientId);
    } catch (...) {
        qCWarning(lcChats).noquote() << QStringLiteral("Cannot discard a message: ") + describeException(std::current_exception());
    }
    pump(chat);
}
