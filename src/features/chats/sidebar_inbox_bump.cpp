#include "features/chats/sidebar_inbox_bump.h"

#include "core/async/clock.h"
#include "core/async/exceptions.h"
#include "core/database/database_providers.h"
#include "core/database/local_storage_service.h"
#include "core/json/json_reader.h"
#include "core/logging/log_categories.h"
#include "core/providers/provider_watch.h"
#include "core/session/account_scope.h"
#include "features/chats/chat_list_order.h"
#include "features/chats/chat_providers.h"
#include "features/chats/conversation_message_list.h"
#include "utils/text_cap.h"

#include <QDebug>
#include <QPointer>

#include <algorithm>
#include <array>

namespace {

constexpr qsizetype kPreviewLimit = 120;
constexpr qsizetype kPreviewCut = 117;
// How many of a chat's newest cached messages a receipt looks through for the one its row shows
// (system lines never take the row).
constexpr int kRowMessageScan = 20;

// The providers of one kind of chat.
struct SidebarMaps {
    const Provider<StateCell<SidebarPatchMap>> &patches;
    const Provider<StateCell<SidebarUnreadOverrides>> &overrides;
};

SidebarMaps mapsOf(ChatRef chat)
{
    if (chat.isGroup())
        return {groupSidebarPatchesProvider, groupUnreadOverridesProvider};
    return {conversationSidebarPatchesProvider, conversationUnreadOverridesProvider};
}

template <typename Map, typename Value>
void writeEntry(StateCell<Map> &cell, qint64 id, Value value)
{
    Map copy = cell.value();
    copy.insert(id, std::move(value));
    cell.set(std::move(copy));
}

void writePatch(ProviderContainer &c, ChatRef chat, SidebarInboxPatch patch)
{
    writeEntry(c.read(mapsOf(chat).patches), chat.id, std::move(patch));
}

bool endsWithAny(const QString &name, std::initializer_list<const char *> extensions)
{
    return std::any_of(extensions.begin(), extensions.end(), [&name](const char *ext) { return name.endsWith(QLatin1String(ext)); });
}

QString cutPreview(const QString &text)
{
    return shortenWithDots(text, kPreviewLimit, kPreviewCut);
}

QCoro::Task<> bumpCachedRow(QPointer<ProviderContainer> c, ChatRef chat, bool fromMe, QString preview, QDateTime time)
{
    try {
        co_await c->read(localStorageServiceProvider).bumpFromInbox(chat, fromMe, false, preview, time);
    } catch (...) {
        // The patch already shows the message; the cached row catches up with the next list load.
    }
}

QCoro::Task<> markCachedRowRead(QPointer<ProviderContainer> c, ChatRef chat)
{
    try {
        co_await c->read(localStorageServiceProvider).markAsReadLocally(chat);
    } catch (...) {
        // The override already shows the chat read.
    }
}

template <typename Row>
QList<Row> mergePatches(const QList<Row> &fetched, const SidebarPatchMap &patches, const SidebarUnreadOverrides &overrides)
{
    if (patches.isEmpty() && overrides.isEmpty())
        return fetched;
    QList<Row> merged;
    merged.reserve(fetched.size());
    for (const Row &row : fetched) {
        const auto patch = patches.constFind(row.id);
        const auto override = overrides.constFind(row.id);
        if (patch == patches.cend() && override == overrides.cend()) {
            merged.append(row);
            continue;
        }
        Row out = row;
        const bool applies = patch != patches.cend() &&
                             !(row.lastMessageAt && patch->lastMessageAt.isValid() && *row.lastMessageAt > patch->lastMessageAt);
        if (applies) {
            out.lastMessagePreview = patch->preview;
            out.lastMessageFromMe = patch->fromMe;
            if (patch->outgoingStatus)
                out.lastMessageOutgoingStatus = patch->outgoingStatus;
            if (patch->lastMessageAt.isValid())
                out.lastMessageAt = patch->lastMessageAt;
        }
        if (override != overrides.cend())
            out.unreadCount = *override;
        merged.append(std::move(out));
    }
    sortChatList(merged);
    return merged;
}

// What a sidebar list is made of, per kind.
template <typename Row>
struct SidebarInputs;

template <>
struct SidebarInputs<ConversationSummary> {
    static const auto &fetched() { return optimizedConversationsProvider; }
    static const auto &patches() { return conversationSidebarPatchesProvider; }
    static const auto &overrides() { return conversationUnreadOverridesProvider; }
    static AsyncValue<QList<ConversationSummary>> merge(ProviderContainer &c, const AsyncValue<QList<ConversationSummary>> &source)
    {
        if (!source.hasValue())
            return source;
        AsyncValue<QList<ConversationSummary>> out = source;
        out.data = SidebarInbox::mergeConversationPatches(*source.data, c.read(patches()).value(), c.read(overrides()).value());
        return out;
    }
    static void watchExtra(ProviderContainer &, QObject *, const std::function<void()> &) {}
    static void reset(ProviderContainer &c)
    {
        c.read(patches()).set({});
        c.read(overrides()).set({});
    }
};

template <>
struct SidebarInputs<GroupSummary> {
    static const auto &fetched() { return optimizedGroupsProvider; }
    static const auto &patches() { return groupSidebarPatchesProvider; }
    static const auto &overrides() { return groupUnreadOverridesProvider; }
    static AsyncValue<QList<GroupSummary>> merge(ProviderContainer &c, const AsyncValue<QList<GroupSummary>> &source)
    {
        const QList<GroupSummary> &pending = c.read(sidebarPendingGroupsProvider).value();
        if (!source.hasValue()) {
            // Groups just created show while the first list is still on its way.
            if (source.isLoading() && !pending.isEmpty())
                return AsyncValue<QList<GroupSummary>>{false, pending, std::nullopt};
            return source;
        }
        AsyncValue<QList<GroupSummary>> out = source;
        QList<GroupSummary> merged = SidebarInbox::mergeGroupPatches(*source.data, c.read(patches()).value(), c.read(overrides()).value());
        if (!pending.isEmpty()) {
            for (const GroupSummary &group : pending)
                if (std::none_of(merged.cbegin(), merged.cend(), [&group](const GroupSummary &g) { return g.id == group.id; }))
                    merged.append(group);
            sortChatList(merged);
        }
        out.data = std::move(merged);
        return out;
    }
    static void watchExtra(ProviderContainer &c, QObject *context, const std::function<void()> &onChange)
    {
        watchProvider(c, sidebarPendingGroupsProvider, context, onChange);
    }
    static void reset(ProviderContainer &c)
    {
        c.read(patches()).set({});
        c.read(overrides()).set({});
        c.read(sidebarPendingGroupsProvider).set({});
    }
};

template <typename Row>
int positiveUnread(const Row &row)
{
    return row.unreadCount > 0 ? int(row.unreadCount) : 0;
}

} // namespace

template <typename Row>
SidebarListNotifier<Row>::SidebarListNotifier(ProviderContainer &container)
    : StateCell<AsyncValue<QList<Row>>>(AsyncValue<QList<Row>>{}), _container(container)
{
    using Inputs = SidebarInputs<Row>;
    const std::function<void()> onChange = [this] { recompute(); };
    watchProvider(container, Inputs::fetched(), this, onChange);
    watchProvider(container, Inputs::patches(), this, onChange);
    watchProvider(container, Inputs::overrides(), this, onChange);
    Inputs::watchExtra(container, this, onChange);
    // The overlay describes the signed-in account's chats only.
    container.read(accountScopeProvider).addCloser(this, [&container]() -> QCoro::Task<> {
        Inputs::reset(container);
        co_return;
    });
    recompute();
}

template <typename Row>
void SidebarListNotifier<Row>::recompute()
{
    this->set(SidebarInputs<Row>::merge(_container, _container.read(SidebarInputs<Row>::fetched()).value()));
}

template class SidebarListNotifier<ConversationSummary>;
template class SidebarListNotifier<GroupSummary>;

SidebarUnreadTotal::SidebarUnreadTotal(ProviderContainer &container) : StateCell<int>(0), _container(container)
{
    watchProvider(container, sidebarConversationsProvider, this, [this] { recompute(); });
    watchProvider(container, sidebarGroupsProvider, this, [this] { recompute(); });
    recompute();
}

void SidebarUnreadTotal::recompute()
{
    const auto &conversations = _container.read(sidebarConversationsProvider).value();
    const auto &groups = _container.read(sidebarGroupsProvider).value();
    const int total = conversations.hasValue() && groups.hasValue() ? SidebarInbox::computeUnreadTotal(*conversations.data, *groups.data) : 0;
    if (total != value())
        set(total);
}

const Provider<StateCell<SidebarPatchMap>> conversationSidebarPatchesProvider =
    stateProvider<SidebarPatchMap>("conversationSidebarPatchesProvider");
const Provider<StateCell<SidebarPatchMap>> groupSidebarPatchesProvider = stateProvider<SidebarPatchMap>("groupSidebarPatchesProvider");
const Provider<StateCell<SidebarUnreadOverrides>> conversationUnreadOverridesProvider =
    stateProvider<SidebarUnreadOverrides>("conversationUnreadOverridesProvider");
const Provider<StateCell<SidebarUnreadOverrides>> groupUnreadOverridesProvider =
    stateProvider<SidebarUnreadOverrides>("groupUnreadOverridesProvider");
const Provider<StateCell<QList<GroupSummary>>> sidebarPendingGroupsProvider = stateProvider<QList<GroupSummary>>("sidebarPendingGroupsProvider");
const Provider<SidebarListNotifier<ConversationSummary>> sidebarConversationsProvider(
    "sidebarConversationsProvider", [](ProviderContainer &c) { return std::make_unique<SidebarListNotifier<ConversationSummary>>(c); });
const Provider<SidebarListNotifier<GroupSummary>> sidebarGroupsProvider(
    "sidebarGroupsProvider", [](ProviderContainer &c) { return std::make_unique<SidebarListNotifier<GroupSummary>>(c); });

namespace {

// The time of the last message the chat's sidebar row shows now.
std::optional<QDateTime> shownLastMessageAt(ProviderContainer &c, ChatRef chat)
{
    const auto find = [&chat](const auto &list) -> std::optional<QDateTime> {
        if (!list.hasValue())
            return std::nullopt;
        for (const auto &row : *list.data)
            if (row.id == chat.id)
                return row.lastMessageAt;
        return std::nullopt;
    };
    return chat.isGroup() ? find(c.read(sidebarGroupsProvider).value()) : find(c.read(sidebarConversationsProvider).value());
}

} // namespace

namespace SidebarInbox {

QString previewFromMessage(const Message &message)
{
    const QString body = message.body.trimmed();
    if (!body.isEmpty())
        return cutPreview(body);
    if (!message.attachments.isEmpty())
        return previewFromAttachments(message.attachments);
    return QStringLiteral("New message");
}

QString previewFromAttachments(const QList<MessageAttachment> &attachments)
{
    if (attachments.isEmpty())
        return QStringLiteral("New message");
    int images = 0;
    int videos = 0;
    bool audio = false;
    for (const MessageAttachment &a : attachments) {
        const QString mime = a.mimeType.toLower();
        const QString name = a.originalName.value_or(QString()).toLower();
        if (a.isImage || mime.startsWith(QLatin1String("image/")) ||
            endsWithAny(name, {".jpg", ".jpeg", ".png", ".gif", ".webp", ".bmp", ".heic", ".heif"}))
            ++images;
        if (a.isVideo || mime.startsWith(QLatin1String("video/")) || endsWithAny(name, {".mp4", ".mov", ".m4v", ".webm", ".mkv", ".avi"}))
            ++videos;
        if (a.isAudio || a.isVoicenote || mime.startsWith(QLatin1String("audio/")) ||
            endsWithAny(name, {".m4a", ".aac", ".mp3", ".ogg", ".wav", ".opus"}))
            audio = true;
    }
    if (images > 0 && videos == 0 && !audio)
        return images == 1 ? QStringLiteral("📷 Photo") : QStringLiteral("📷 %1 photos").arg(images);
    if (videos > 0 && images == 0 && !audio)
        return videos == 1 ? QStringLiteral("🎬 Video") : QStringLiteral("🎬 %1 videos").arg(videos);
    if (audio && images == 0 && videos == 0)
        return QStringLiteral("🎤 Voice message");
    if (images == 0 && videos == 0 && !audio)
        return QStringLiteral("📎 Attachment");
    return QStringLiteral("📎 %1 attachments").arg(attachments.size());
}

QString previewFromInboxMessage(const QJsonObject &message)
{
    QString text = Json::stringField(message, QStringLiteral("body")).value_or(QString());
    if (text.isEmpty())
        text = Json::stringField(message, QStringLiteral("message")).value_or(QString());
    text = text.trimmed();
    if (!text.isEmpty())
        return cutPreview(text);
    const QJsonValue attachments = message.value(QStringLiteral("attachments"));
    const bool listed = attachments.isArray() && !attachments.toArray().isEmpty();
    if (!listed)
        return message.value(QStringLiteral("has_attachments")) == QJsonValue(true) ? QStringLiteral("📎 Attachment") : QStringLiteral("New message");
    QList<MessageAttachment> kinds;
    for (const QJsonValue &entry : attachments.toArray()) {
        if (!entry.isObject())
            continue;
        const QJsonObject a = entry.toObject();
        const QString type = Json::stringField(a, QStringLiteral("type")).value_or(QString()).toLower();
        MessageAttachment kind;
        kind.mimeType = Json::stringField(a, QStringLiteral("mime_type")).value_or(QString());
        kind.originalName = Json::stringField(a, QStringLiteral("original_name"));
        kind.isImage = a.value(QStringLiteral("is_image")) == QJsonValue(true) || type == QLatin1String("image");
        kind.isVideo = a.value(QStringLiteral("is_video")) == QJsonValue(true) || type == QLatin1String("video");
        kind.isAudio = a.value(QStringLiteral("is_audio")) == QJsonValue(true) || type == QLatin1String("audio");
        kind.isVoicenote = a.value(QStringLiteral("is_voicenote")) == QJsonValue(true);
        kinds.append(kind);
    }
    // Entries that are not maps still count in "N attachments".
    QString preview = previewFromAttachments(kinds);
    if (preview.endsWith(QLatin1String(" attachments")))
        preview = QStringLiteral("📎 %1 attachments").arg(attachments.toArray().size());
    return preview;
}

std::optional<QString> outgoingStatusFromMessage(const Message &message, bool fromMe)
{
    if (!fromMe)
        return std::nullopt;
    const QString status = message.status.value_or(QString());
    if (status == QLatin1String("queued") || status == QLatin1String("sending"))
        return QStringLiteral("sending");
    static const std::array<QLatin1String, 4> kKept{QLatin1String("failed"), QLatin1String("delivered"), QLatin1String("read"),
                                                   QLatin1String("sent")};
    if (message.status && std::find(kKept.begin(), kKept.end(), status) != kKept.end())
        return status;
    if (message.readAt)
        return QStringLiteral("read");
    if (message.deliveredAt)
        return QStringLiteral("delivered");
    return QStringLiteral("sent");
}

std::optional<Message> newestNonSystemMessage(const QList<Message> &messages)
{
    const Message *newest = nullptr;
    for (const Message &m : messages) {
        if (m.isSystem)
            continue;
        if (!newest || newest->createdAt < m.createdAt)
            newest = &m;
    }
    if (!newest)
        return std::nullopt;
    return *newest;
}

QList<ConversationSummary> mergeConversationPatches(const QList<ConversationSummary> &fetched, const SidebarPatchMap &patches,
                                                    const SidebarUnreadOverrides &overrides)
{
    return mergePatches(fetched, patches, overrides);
}

QList<GroupSummary> mergeGroupPatches(const QList<GroupSummary> &fetched, const SidebarPatchMap &patches, const SidebarUnreadOverrides &overrides)
{
    return mergePatches(fetched, patches, overrides);
}

int computeUnreadTotal(const QList<ConversationSummary> &conversations, const QList<GroupSummary> &groups)
{
    int total = 0;
    for (const ConversationSummary &c : conversations)
        if (!c.archivedAt)
            total += positiveUnread(c);
    for (const GroupSummary &g : groups)
        if (g.type != QStringLiteral("channel"))
            total += positiveUnread(g);
    return total;
}

QCoro::Task<> bumpChat(ProviderContainer &container, ChatRef chat, const Message &message, bool fromMe)
{
    const QString preview = previewFromMessage(message);
    const QDateTime time = message.createdAt.dateTime;
    writePatch(container, chat, {preview, time, fromMe, outgoingStatusFromMessage(message, fromMe)});
    return bumpCachedRow(&container, chat, fromMe, preview, time);
}

void patchFromInbox(ProviderContainer &container, ChatRef chat, bool fromMe, const QString &preview, const QDateTime &time)
{
    writePatch(container, chat, {preview, time, fromMe, fromMe ? std::optional<QString>(QStringLiteral("sent")) : std::nullopt});
}

QCoro::Task<> clearUnread(ProviderContainer &container, ChatRef chat)
{
    setUnreadOverride(container, chat, 0);
    return markCachedRowRead(&container, chat);
}

QCoro::Task<> syncFromLoadedMessages(ProviderContainer &container, ChatRef chat, std::optional<qint64> currentUserId, const QList<Message> &messages)
{
    const std::optional<Message> newest = newestNonSystemMessage(messages);
    if (!newest)
        return []() -> QCoro::Task<> { co_return; }();
    return bumpChat(container, chat, *newest, currentUserId && *currentUserId == newest->senderId);
}

QCoro::Task<> applyReceipt(ProviderContainer &container, ChatRef chat, qint64 messageId, std::optional<QString> status,
                           std::optional<QString> rawDeliveredAt, std::optional<QString> rawReadAt, std::optional<qint64> currentUserId)
{
    QPointer<ProviderContainer> c(&container);
    try {
        if (!currentUserId)
            co_return;
        LocalStorageService &storage = container.read(localStorageServiceProvider);
        const QList<qint64> ids{messageId};
        QList<Message> cached = co_await storage.loadMessagesByIds(chat, ids);
        if (!c)
            co_return;
        cached.removeIf([currentUserId](const Message &m) { return m.senderId != *currentUserId; });
        if (!ConversationMessageList::applyReceipt(cached, messageId, std::move(status), std::move(rawDeliveredAt), std::move(rawReadAt),
                                                   c->read(clockProvider).now()))
            co_return;
        const Message updated = cached.first();
        co_await storage.applyMessageReceipt(chat, updated);
        const std::optional<Message> shown = newestNonSystemMessage(co_await storage.loadLatestMessages(chat, kRowMessageScan));
        if (!c || !shown || shown->id != messageId)
            co_return;
        const std::optional<QString> tick = outgoingStatusFromMessage(updated, true);
        co_await storage.setOutgoingStatus(chat, tick);
        if (!c)
            co_return;
        // The cache keeps whole seconds: when the row shows this message at its finer time, the
        // patch takes that time, so that it does not look older than the row it corrects.
        QDateTime at = updated.createdAt.dateTime;
        if (const std::optional<QDateTime> shownAt = shownLastMessageAt(*c, chat); shownAt && *shownAt >= at && at.msecsTo(*shownAt) < 1000)
            at = *shownAt;
        // A newer message shown on the row (sent a moment ago, not cached yet) keeps its place.
        const SidebarPatchMap &patches = c->read(mapsOf(chat).patches).value();
        const auto patch = patches.constFind(chat.id);
        if (patch == patches.cend() || patch->lastMessageAt <= at)
            writePatch(*c, chat, SidebarInboxPatch{previewFromMessage(updated), at, true, tick});
    } catch (...) {
        qCDebug(lcChats).noquote() << QStringLiteral("Receipt not cached: ") + describeException(std::current_exception());
    }
}

void setUnreadOverride(ProviderContainer &container, ChatRef chat, qint64 count)
{
    writeEntry(container.read(mapsOf(chat).overrides), chat.id, count);
}

void dropUnreadOverride(ProviderContainer &container, ChatRef chat)
{
    StateCell<SidebarUnreadOverrides> &cell = container.read(mapsOf(chat).overrides);
    if (!cell.value().contains(chat.id))
        return;
    SidebarUnreadOverrides copy = cell.value();
    copy.remove(chat.id);
    cell.set(std::move(copy));
}

} // namespace SidebarInbox
