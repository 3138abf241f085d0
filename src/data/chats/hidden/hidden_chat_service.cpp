/*
 * Keeps the hidden conversation ids, the hash of the secret code and an onboarding mark in the
 * preference store, and strips hidden chats from search responses. Calls that read or change the
 * ids or the code work out the current scope, build its keys and run migrateLegacy first, so no
 * values are cached between calls. Hashing a code suspends the coroutine, and the object may be
 * gone afterwards, which is why those paths hold a QPointer. The search filter is static and works
 * on the ids it is given.
 */
#include "data/chats/hidden/hidden_chat_service.h"

#include "core/async/exceptions.h"
#include "core/prefs/preferences.h"
#include "core/session/session_keys.h"
#include "data/chats/hidden/secret_code_hash.h"

#include <QJsonArray>

#include <cmath>

namespace {

const QString kIdsKey = QStringLiteral("hidden_conversation_ids");
const QString kHashKey = QStringLiteral("hidden_chat_secret_code_hash");
const QString kOnboardedKey = QStringLiteral("hidden_chat_onboarded");
const QString kScopeSeparator = QStringLiteral("://");

// An integer, a truncated number, or a text parsed as an integer.
std::optional<qint64> lenientId(const QJsonValue &value)
{
    // The number 12.9 becomes 12; the text " 17 " gives 17, but the text "12.5" gives nothing.
    if (value.isDouble())
        return static_cast<qint64>(std::trunc(value.toDouble()));
    if (value.isString()) {
        bool ok = false;
        const qint64 parsed = value.toString().trimmed().toLongLong(&ok);
        if (ok)
            return parsed;
    }
    return std::nullopt;
}

bool isHiddenHit(const QJsonValue &entry, const QList<qint64> &hidden)
{
    if (!entry.isObject())
        return false;
    const auto id = HiddenChatService::conversationIdFromSearchItem(entry.toObject());
    return id && hidden.contains(*id);
}

// With byTypeOnly, meant for a list of mixed hits, only entries typed "conversation" or "message"
// are tested; an object of another type stays even if it names a hidden conversation.
QJsonArray withoutHidden(const QJsonArray &entries, const QList<qint64> &hidden, bool byTypeOnly)
{
    QJsonArray kept;
    for (const QJsonValue &entry : entries) {
        if (byTypeOnly && entry.isObject()) {
            const QString type = entry.toObject().value(QStringLiteral("type")).toVariant().toString();
            if (type != QStringLiteral("conversation") && type != QStringLiteral("message")) {
                kept.append(entry);
                continue;
            }
        }
        if (!isHiddenHit(entry, hidden))
            kept.append(entry);
    }
    return kept;
}

} // namespace

HiddenChatService::HiddenChatService(Preferences &prefs, QObject *parent) : QObject(parent), _prefs(prefs) {}

// The letter keeps user 5 ("u5") and account 5 ("a5") apart.
QString HiddenChatService::currentScope() const
{
    if (const auto user = _prefs.getInt(SessionKeys::userId))
        return QStringLiteral("u") + QString::number(*user);
    if (const auto account = _prefs.getInt(SessionKeys::currentAccountId))
        return QStringLiteral("a") + QString::number(*account);
    return QStringLiteral("anon");
}

HiddenChatService::Keys HiddenChatService::keysFor(const QString &scope) const
{
    return {kIdsKey + kScopeSeparator + scope, kHashKey + kScopeSeparator + scope, kOnboardedKey + kScopeSeparator + scope};
}

// The old values are copied only when all three scoped ones are missing, so a scope in use is not
// mixed with them. They are removed either way, after the copying, so that a second scope cannot
// inherit them.
void HiddenChatService::migrateLegacy(const Keys &keys)
{
    const bool scopeEmpty = _prefs.getString(keys.hash).value_or(QString()).isEmpty()
                            && _prefs.getStringList(keys.ids).value_or(QStringList()).isEmpty() && !_prefs.contains(keys.onboarded);
    if (scopeEmpty) {
        if (const QString hash = _prefs.getString(kHashKey).value_or(QString()); !hash.isEmpty())
            _prefs.setString(keys.hash, hash);
        if (const QStringList ids = _prefs.getStringList(kIdsKey).value_or(QStringList()); !ids.isEmpty())
            _prefs.setStringList(keys.ids, ids);
        if (const auto onboarded = _prefs.getBool(kOnboardedKey))
            _prefs.setBool(keys.onboarded, *onboarded);
    }
    for (const QString &legacy : {kIdsKey, kHashKey, kOnboardedKey})
        if (_prefs.contains(legacy))
            _prefs.remove(legacy);
}

QList<qint64> HiddenChatService::readIds(const Keys &keys) const
{
    QList<qint64> ids;
    for (const QString &entry : _prefs.getStringList(keys.ids).value_or(QStringList())) {
        bool ok = false;
        const qint64 id = entry.toLongLong(&ok);
        if (ok && !ids.contains(id))
            ids << id;
    }
    return ids;
}

// Emits changed() even when the ids are the same as before, as when a hidden chat is hidden again.
void HiddenChatService::writeIds(const Keys &keys, const QList<qint64> &ids)
{
    QStringList entries;
    for (const qint64 id : ids)
        entries << QString::number(id);
    _prefs.setStringList(keys.ids, entries);
    Q_EMIT changed();
}

QCoro::Task<QList<qint64>> HiddenChatService::hiddenConversationIds()
{
    const Keys keys = keysFor(currentScope());
    migrateLegacy(keys);
    co_return readIds(keys);
}

QCoro::Task<bool> HiddenChatService::isHidden(qint64 conversationId)
{
    if (conversationId < 1)
        co_return false;
    co_return (co_await hiddenConversationIds()).contains(conversationId);
}

QCoro::Task<> HiddenChatService::hideConversation(qint64 conversationId)
{
    const Keys keys = keysFor(currentScope());
    // Must run before the write below: once ids stand under the scoped key, the scope no longer
    // counts as empty, and the next migration would delete an unscoped hash without copying it.
    migrateLegacy(keys);
    if (conversationId < 1)
        co_return;
    QList<qint64> ids = readIds(keys);
    if (!ids.contains(conversationId))
        ids << conversationId;
    writeIds(keys, ids);
}

QCoro::Task<> HiddenChatService::unhideConversation(qint64 conversationId)
{
    const Keys keys = keysFor(currentScope());
    migrateLegacy(keys);
    if (conversationId < 1)
        co_return;
    QList<qint64> ids = readIds(keys);
    ids.removeAll(conversationId);
    writeIds(keys, ids);
}

QCoro::Task<bool> HiddenChatService::hasSecretCode()
{
    const Keys keys = keysFor(currentScope());
    migrateLegacy(keys);
    co_return !_prefs.getString(keys.hash).value_or(QString()).isEmpty();
}

QCoro::Task<> HiddenChatService::setSecretCode(QString code)
{
    const QString trimmed = code.trimmed();
    // The length is taken after trimming, so " ab1 " leaves 3 units and is refused. The exception
    // reaches the caller when the task is awaited.
    if (trimmed.size() < kMinimumCodeLength)
        throw CorvessaException(QStringLiteral("Secret code must be at least 4 characters"));
    // The scope is the one asked for, even if the account changes while the hash is made.
    const Keys keys = keysFor(currentScope());
    migrateLegacy(keys);
    QPointer<HiddenChatService> self(this);
    const QString hash = co_await SecretCodeHash::hash(trimmed);
    if (!stillAlive(self))
        co_return;
    // Reached only when hashing succeeded, so a failure leaves the earlier code in force.
    _prefs.setString(keys.hash, hash);
    _prefs.setBool(keys.onboarded, true);
    Q_EMIT changed();
}

QCoro::Task<bool> HiddenChatService::verifySecretCode(QString code)
{
    const Keys keys = keysFor(currentScope());
    migrateLegacy(keys);
    const QString stored = _prefs.getString(keys.hash).value_or(QString());
    if (stored.isEmpty())
        co_return false;
    const QString trimmed = code.trimmed();
    if (SecretCodeHash::isArgon2id(stored))
        co_return co_await SecretCodeHash::verify(stored, trimmed);

    // A value of the old fast hash: checked by its rule this once, then replaced.
    if (stored != SecretCodeHash::legacyFnv(trimmed))
        co_return false;
    QPointer<HiddenChatService> self(this);
    const QString upgraded = co_await SecretCodeHash::hash(trimmed);
    // Compared again because a new code may have been set while the hash was made; writing then
    // would bring the old code back. The answer is true either way, since the code matched the
    // value read at the start.
    if (stillAlive(self) && _prefs.getString(keys.hash) == stored)
        _prefs.setString(keys.hash, upgraded);
    co_return true;
}

void HiddenChatService::clearScopedDataForAccount(qint64 accountId)
{
    // Account 5 clears keys ending in "://a5", but not "://a15" or "://u5". The whole store is
    // searched, not just the three keys used here.
    const QString suffix = kScopeSeparator + QStringLiteral("a") + QString::number(accountId);
    for (const QString &key : _prefs.keys())
        if (key.endsWith(suffix))
            _prefs.remove(key);
    Q_EMIT changed();
}

// Results may be one mixed array or an object of named lists. Any other shape, and the rest of the
// response, passes through unchanged.
QJsonObject HiddenChatService::filterHiddenFromSearchResults(const QJsonObject &response, const QList<qint64> &hiddenIds)
{
    if (hiddenIds.isEmpty())
        return response;
    QJsonObject copy = response;
    const QJsonValue results = response.value(QStringLiteral("results"));
    if (results.isArray()) {
        copy.insert(QStringLiteral("results"), withoutHidden(results.toArray(), hiddenIds, true));
    } else if (results.isObject()) {
        QJsonObject lists = results.toObject();
        for (const QString &name : {QStringLiteral("conversations"), QStringLiteral("messages")})
            if (lists.value(name).isArray())
                lists.insert(name, withoutHidden(lists.value(name).toArray(), hiddenIds, false));
        copy.insert(QStringLiteral("results"), lists);
    }
    return copy;
}

// The sources are tried in a fixed order. An unreadable conversation_id falls through to the next
// one, but a conversation object settles the answer even when its id is unusable.
std::optional<qint64> HiddenChatService::conversationIdFromSearchItem(const QJsonObject &item)
{
    if (const auto id = lenientId(item.value(QStringLiteral("conversation_id"))))
        return id;
    if (const QJsonValue conversation = item.value(QStringLiteral("conversation")); conversation.isObject())
        return lenientId(conversation.toObject().value(QStringLiteral("id")));
    // The prefix has 13 characters, so "conversation_42" leaves "42" and gives 42; a remainder
    // that is no integer gives no id, whatever the type says.
    const QString idText = item.value(QStringLiteral("id")).toVariant().toString();
    if (idText.startsWith(QStringLiteral("conversation_")))
        return lenientId(QJsonValue(idText.mid(13)));
    const QString type = item.value(QStringLiteral("type")).toVariant().toString();
    if (type == QStringLiteral("conversation") || type == QStringLiteral("message"))
        return lenientId(item.value(QStringLiteral("id")));
    return std::nullopt;
}
