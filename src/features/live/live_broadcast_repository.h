#pragma once

#include "core/async/exceptions.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QList>

#include <optional>

class ApiException;
class ApiService;

// A failed join, in words fit for the user: the service's own message when it sent one, else one
// of ours. `errorCode` is the service's "error_code" ("BROADCAST_ENDED", "BROADCAST_NOT_FOUND", …),
// absent for connection failures, the generic failure and an invalid answer.
class LiveBroadcastJoinException : public CorvessaException {
public:
    explicit LiveBroadcastJoinException(QString message, std::optional<QString> errorCode = std::nullopt)
        : CorvessaException(std::move(message)), _errorCode(std::move(errorCode))
    {
    }
    [[nodiscard]] const std::optional<QString> &errorCode() const { return _errorCode; }

private:
    std::optional<QString> _errorCode;
};

// An answer of a shape the live endpoints never send (a list where an object belongs, …).
class LiveBroadcastShapeException : public CorvessaException {
public:
    using CorvessaException::CorvessaException;
};

// The client of the service's "/live" endpoints over the REST client, which must outlive it.
// Results are the decoded JSON as it came (string-keyed objects); the screens read the keys they
// need. It keeps no state, retries nothing and logs nothing; every failure but a join's reaches the
// caller as the REST client or the unwrapping raised it. UI thread.
class LiveBroadcastRepository {
public:
    explicit LiveBroadcastRepository(ApiService &api) : _api(api) {}

    // GET /live/active: the objects of "data"; [] for a body that is no object or has no "data".
    // A "data" that is not a list of objects fails.
    [[nodiscard]] QCoro::Task<QList<QJsonObject>> getActiveBroadcasts();
    // POST /live/start {"title"} ({} for an empty title): the whole body, which must be an object.
    [[nodiscard]] QCoro::Task<QJsonObject> startBroadcast(QString title);
    // POST /live/{id}/join: the whole body. Fails only with LiveBroadcastJoinException.
    [[nodiscard]] QCoro::Task<QJsonObject> joinBroadcast(qint64 broadcastId);
    // POST /live/{id}/end; the body is ignored.
    [[nodiscard]] QCoro::Task<> endBroadcast(qint64 broadcastId);
    // GET /live/{id}/stats: "data" when it is an object, else the body, else {}.
    [[nodiscard]] QCoro::Task<QJsonObject> getBroadcastStats(qint64 broadcastId);
    // POST /live/{id}/chat {"message"}, sent as given; the body is ignored.
    [[nodiscard]] QCoro::Task<> sendChatMessage(qint64 broadcastId, QString message);
    // POST /live/{id}/ingress: the whole body ("rtmp_url", "stream_key", "whip_url"). The stream key
    // is a credential: callers keep it in memory and never log it.
    [[nodiscard]] QCoro::Task<QJsonObject> createIngress(qint64 broadcastId);
    // POST /live/{id}/egress/rtmp {"rtmp_url"}, /egress/record, /egress/stop: complete on success
    // with an object body.
    [[nodiscard]] QCoro::Task<> startRtmpOut(qint64 broadcastId, QString rtmpUrl);
    [[nodiscard]] QCoro::Task<> startRecording(qint64 broadcastId);
    [[nodiscard]] QCoro::Task<> stopEgress(qint64 broadcastId);
    // GET /live/creator/analytics: "data", which must be an object when present; {} without it.
    [[nodiscard]] QCoro::Task<QJsonObject> getCreatorAnalytics();

    // The unwrapping rules, one per answer shape; the shape failures name `path`.
    [[nodiscard]] static QJsonObject wholeBody(const QJsonValue &body, const QString &path);
    [[nodiscard]] static QList<QJsonObject> listInData(const QJsonValue &body, const QString &path);
    [[nodiscard]] static QJsonObject dataElseBody(const QJsonValue &body);
    [[nodiscard]] static QJsonObject dataElseEmpty(const QJsonValue &body, const QString &path);
    // The join failure the REST client's failure stands for: the service's message at any status,
    // else one of ours by status or kind.
    [[nodiscard]] static LiveBroadcastJoinException joinFailureOf(const ApiException &failure);

private:
    ApiService &_api;
};
