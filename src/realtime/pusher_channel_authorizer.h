#pragma once

#include "realtime/pusher_client.h"

#include <QHash>
#include <QObject>

class QNetworkAccessManager;

// One channel-authorisation request: where it goes, what it signs and the headers it carries.
struct PusherAuthRequest {
    QString endpoint;
    QString socketId;
    QString channelName;
    QHash<QByteArray, QByteArray> headers;
};

// Posts `socket_id` and `channel_name` form-encoded to the auth endpoint. A 200 answer must be
// JSON with `auth` (and `channel_data` for presence channels); any other answer throws a
// PusherAuthException with the status. The token in the headers is never logged, and a
// redirect is followed only within the endpoint's origin (redirect_policy.h); any other throws.
class PusherChannelAuthorizer : public QObject {
    Q_OBJECT
public:
    explicit PusherChannelAuthorizer(QObject *parent = nullptr);

    [[nodiscard]] QCoro::Task<PusherAuthResult> authorize(PusherAuthRequest request);

    // The form body, exactly as sent.
    [[nodiscard]] static QByteArray formBody(const QString &socketId, const QString &channelName);

private:
    QNetworkAccessManager *_network;
};
