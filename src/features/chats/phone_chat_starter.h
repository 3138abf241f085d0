#pragma once

#include "core/models/conversation_summary.h"
#include "core/providers/provider_container.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QStringList>

#include <optional>

class ApiService;
class ChatRepository;

// What starting a chat from a phone number needs of the chat and contact data: the one-to-one
// conversations, which numbers have accounts, and a new conversation. Failures are exceptions
// with the text the user may see.
class PhoneChatDirectory {
public:
    virtual ~PhoneChatDirectory() = default;
    [[nodiscard]] virtual QCoro::Task<QList<ConversationSummary>> getConversations() = 0;
    // The user maps behind the numbers that have accounts ("Failed to resolve phones: …").
    [[nodiscard]] virtual QCoro::Task<QList<QJsonObject>> resolvePhones(QStringList phones) = 0;
    // The id of the conversation with the user, new or existing.
    [[nodiscard]] virtual QCoro::Task<qint64> startConversation(qint64 userId) = 0;
};

// The directory over the chat data layer (the conversation list joined with the cache, and
// starting a conversation) and the REST client for the numbers (POST /contacts/resolve). Both
// must outlive it.
class RepositoryPhoneChatDirectory final : public PhoneChatDirectory {
public:
    RepositoryPhoneChatDirectory(ChatRepository &chats, ApiService &api) : _chats(chats), _api(api) {}
    [[nodiscard]] QCoro::Task<QList<ConversationSummary>> getConversations() override;
    [[nodiscard]] QCoro::Task<QList<QJsonObject>> resolvePhones(QStringList phones) override;
    [[nodiscard]] QCoro::Task<qint64> startConversation(qint64 userId) override;

private:
    ChatRepository &_chats;
    ApiService &_api;
};

extern const Provider<PhoneChatDirectory> phoneChatDirectoryProvider;

// Where a tapped number leads: the conversation to open, or nobody with an account.
struct PhoneChatTarget {
    std::optional<qint64> conversationId;
    [[nodiscard]] bool notOnCorvessa() const { return !conversationId; }
};

// The keys a number is looked up by, in order and without repeats or blanks: the number, its
// match candidates and its phone-login form.
[[nodiscard]] QStringList phoneLookupKeys(const QString &number);

// An existing conversation whose peer's number matches loosely; else the account behind the
// number (its conversation when one exists, else a new one); else nobody. Failures of the
// directory reach the caller.
[[nodiscard]] QCoro::Task<PhoneChatTarget> findOrStartPhoneChat(PhoneChatDirectory &directory, QString number);
