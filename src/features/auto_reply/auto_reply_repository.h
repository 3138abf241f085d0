#pragma once

#include "core/providers/provider_container.h"
#include "features/auto_reply/auto_reply_rule.h"

#include <QCoroTask>
#include <QList>

class ApiService;

// What an update changes: the active flag always, the other fields only when given.
struct AutoReplyChanges {
    bool active = true;
    std::optional<QString> keyword{};
    std::optional<QString> replyText{};
    std::optional<qint64> delaySeconds{};
    // Sends "delay_seconds": null so the service drops a stored delay (ignored when delaySeconds is set).
    bool clearDelay = false;
};

// The signed-in user's auto-reply rules on the service. No cache. Every failure, an answer of
// another form included, is a CorvessaException "Failed to <action>: <cause>". Touches nothing
// of its own after an await. UI thread only; the REST client must outlive it.
class AutoReplyRepository {
public:
    explicit AutoReplyRepository(ApiService &api) : _api(api) {}

    // GET "/auto-replies": the `data` list, in the answer's order.
    [[nodiscard]] QCoro::Task<QList<AutoReplyRule>> getAutoReplyRules();
    // POST "/auto-replies" {keyword, reply_text, delay_seconds when given, is_active}.
    [[nodiscard]] QCoro::Task<AutoReplyRule> createAutoReplyRule(QString keyword, QString replyText, std::optional<qint64> delaySeconds,
                                                                 bool active);
    // PUT "/auto-replies/<id>" with the given fields and is_active.
    [[nodiscard]] QCoro::Task<AutoReplyRule> updateAutoReplyRule(qint64 id, AutoReplyChanges changes);
    [[nodiscard]] QCoro::Task<> deleteAutoReplyRule(qint64 id);

    // The request bodies.
    [[nodiscard]] static QJsonObject createBody(const QString &keyword, const QString &replyText, std::optional<qint64> delaySeconds,
                                                bool active);
    [[nodiscard]] static QJsonObject updateBody(const AutoReplyChanges &changes);

private:
    ApiService &_api;
};

extern const Provider<AutoReplyRepository> autoReplyRepositoryProvider;
