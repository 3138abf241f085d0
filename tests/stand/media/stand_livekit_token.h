#pragma once

#include <QString>

#include <variant>

// The media rooms' access tokens, as a LiveKit server takes them: a JWT signed with HMAC-SHA256
// under the server's API secret, issued by its API key, naming the user (sub, name) and a grant
// to join one room (video.room, video.roomJoin), valid from nbf until exp.
struct StandLiveKitGrant {
    QString identity;
    QString name;
    QString room;
};

class StandLiveKitTokens {
public:
    StandLiveKitTokens(QString apiKey, QString apiSecret) : _apiKey(std::move(apiKey)), _apiSecret(std::move(apiSecret)) {}

    [[nodiscard]] QString issue(const StandLiveKitGrant &grant, qint64 validForSeconds = 3600) const;
    // The grant of a token, or why it is refused ("invalid token: …", as the server says it).
    [[nodiscard]] std::variant<StandLiveKitGrant, QString> check(const QString &token) const;

private:
    [[nodiscard]] QByteArray sign(const QByteArray &signedPart) const;

    QString _apiKey;
    QString _apiSecret;
};
