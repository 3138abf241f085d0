/*
 * Issues and checks HMAC-SHA256 signed JWTs, with no state beyond the API key and secret. Both
 * directions run sign() over the encoded header and claims, so a token passes only under the
 * secret that signed it. The signature is tested before the claims are parsed, and the first test
 * that fails decides the refusal text.
 */
#include "stand_livekit_token.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageAuthenticationCode>

namespace {

// This alphabet has no '.', so the separators stay unambiguous for split() in check().
constexpr auto kJwtBase64 = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;

QByteArray jwtPart(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact).toBase64(kJwtBase64);
}

} // namespace

QByteArray StandLiveKitTokens::sign(const QByteArray &signedPart) const
{
    return QMessageAuthenticationCode::hash(signedPart, _apiSecret.toUtf8(), QCryptographicHash::Sha256).toBase64(kJwtBase64);
}

QString StandLiveKitTokens::issue(const StandLiveKitGrant &grant, qint64 validForSeconds) const
{
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    const QJsonObject header{{"alg", "HS256"}, {"typ", "JWT"}};
    // Backdating nbf tolerates a checker whose clock runs slightly behind. Issued at 1000 for 3600
    // seconds, a token holds from 995 through 4599; zero or negative validity yields one already
    // expired.
    const QJsonObject claims{{"iss", _apiKey},
                             {"sub", grant.identity},
                             {"name", grant.name},
                             {"nbf", now - 5},
                             {"exp", now + validForSeconds},
                             {"video", QJsonObject{{"room", grant.room}, {"roomJoin", true}}}};
    const QByteArray signedPart = jwtPart(header) + '.' + jwtPart(claims);
    return QString::fromLatin1(signedPart + '.' + sign(signedPart));
}

std::variant<StandLiveKitGrant, QString> StandLiveKitTokens::check(const QString &token) const
{
    const QList<QByteArray> parts = token.toLatin1().split('.');
    if (parts.size() != 3)
        return QStringLiteral("invalid token: not a JWT");
    // Signs the text as received: re-encoding parsed JSON could reorder keys and change the bytes.
    const QByteArray signedPart = parts.at(0) + '.' + parts.at(1);
    if (sign(signedPart) != parts.at(2))
        return QStringLiteral("invalid token: signature does not match");
    // Unparsable JSON gives an empty object. A missing exp reads as 0 and counts as expired, while
    // a missing nbf passes.
    const QJsonObject claims = QJsonDocument::fromJson(QByteArray::fromBase64(parts.at(1), kJwtBase64)).object();
    if (claims.value("iss").toString() != _apiKey)
        return QStringLiteral("invalid token: unknown API key");
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    if (claims.value("exp").toInteger() <= now)
        return QStringLiteral("invalid token: token is expired");
    if (claims.value("nbf").toInteger() > now)
        return QStringLiteral("invalid token: token is not valid yet");
    const QJsonObject video = claims.value("video").toObject();
    StandLiveKitGrant grant{claims.value("sub").toString(), claims.value("name").toString(), video.value("room").toString()};
    // Only a JSON true counts for roomJoin; a string "true" reads as false.
    if (!video.value("roomJoin").toBool() || grant.room.isEmpty())
        return QStringLiteral("permissions denied: no grant to join a room");
    if (grant.identity.isEmpty())
        return QStringLiteral("invalid token: no identity");
    return grant;
}
