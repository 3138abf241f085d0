/*
 * Leads from a phone number to a conversation, trying what is already there first.
 * findOrStartPhoneChat() searches the conversation list by number, then resolves the number to a
 * user, searches the same list by user id, and starts a conversation only when both searches fail.
 * It sees only the PhoneChatDirectory interface; the repository-backed directory here forwards to
 * the data layer.
 */
#include "features/chats/phone_chat_starter.h"

#include "core/api/api_service.h"
#include "core/async/exceptions.h"
#include "core/json/json_reader.h"
#include "data/chats/chat_repository.h"
#include "utils/phone_matcher.h"

#include <QJsonArray>

QCoro::Task<QList<ConversationSummary>> RepositoryPhoneChatDirectory::getConversations()
{
    co_return co_await _chats.getConversations();
}

QCoro::Task<QList<QJsonObject>> RepositoryPhoneChatDirectory::resolvePhones(QStringList phones)
{
    QList<QJsonObject> users;
    try {
        const ApiResponse response = co_await _api.resolveContacts(phones);
        for (const QJsonValue &entry : Json::unwrapData(response.data).toArray()) {
            // One malformed entry rejects the whole answer; thrown inside the try, it gets the
            // prefix below as well.
            if (!entry.isObject())
                throw CorvessaException(QStringLiteral("Unexpected item payload: not an object"));
            users.append(entry.toObject());
        }
    } catch (const CorvessaException &e) {
        throw CorvessaException(QStringLiteral("Failed to resolve phones: ") + e.message());
    }
    co_return users;
}

QCoro::Task<qint64> RepositoryPhoneChatDirectory::startConversation(qint64 userId)
{
    co_return co_await _chats.startConversation(userId);
}

QStringList phoneLookupKeys(const QString &number)
{
    QStringList keys;
    const auto add = [&keys](const QString &key) {
        // Blankness is judged on the trimmed text but the key is kept untrimmed, so keys differing
        // only in spaces both stay.
        if (!key.trimmed().isEmpty() && !keys.contains(key))
            keys.append(key);
    };
    add(number);
    for (const QString &candidate : PhoneMatcher::candidates(number))
        add(candidate);
    add(PhoneMatcher::normalizeGhanaLoginPhone(number));
    return keys;
}

// `number` is taken by value because it is used after suspensions; `directory` is a reference and
// must live until the task ends.
QCoro::Task<PhoneChatTarget> findOrStartPhoneChat(PhoneChatDirectory &directory, QString number)
{
    const QList<ConversationSummary> conversations = co_await directory.getConversations();
    for (const ConversationSummary &conversation : conversations)
        if (PhoneMatcher::matchesLoose(conversation.otherUser.phone.value_or(QString()), number))
            co_return PhoneChatTarget{conversation.id};

    const QList<QJsonObject> users = co_await directory.resolvePhones(phoneLookupKeys(number));
    std::optional<qint64> userId;
    for (const QJsonObject &user : users) {
        const std::optional<qint64> id = Json::intField(user, QStringLiteral("id"));
        // Entries without a positive id are passed over: ids 0 and 7 give 7.
        if (id && *id >= 1) {
            userId = id;
            break;
        }
    }
    if (!userId)
        co_return PhoneChatTarget{};
    // The account may already have a conversation whose stored number is absent or did not match,
    // so the id is compared too.
    for (const ConversationSummary &conversation : conversations)
        if (conversation.otherUser.id == *userId)
            co_return PhoneChatTarget{conversation.id};
    co_return PhoneChatTarget{co_await directory.startConversation(*userId)};
}
