#include "stand_world.h"

#include <QRandomGenerator>

StandWorld::StandWorld(QString demoCode) : _demoCode(std::move(demoCode))
{
    _users = {
        {1, QStringLiteral("Ada Demo"), QStringLiteral("+15550000001"), QStringLiteral("ada")},
        {2, QStringLiteral("Ben Sample"), QStringLiteral("+15550000002"), QStringLiteral("ben")},
        {3, QStringLiteral("Chidi Test"), QStringLiteral("+15550000003"), QStringLiteral("chidi")},
    };
    _nextUserId = 4;
}

std::optional<StandWorld::User> StandWorld::userById(qint64 id) const
{
    for (const User &u : _users)
        if (u.id == id)
            return u;
    return std::nullopt;
}

std::optional<StandWorld::User> StandWorld::userByPhone(const QString &phone) const
{
    for (const User &u : _users)
        if (u.phone == phone)
            return u;
    return std::nullopt;
}

std::optional<StandWorld::User> StandWorld::userForToken(const QString &token) const
{
    const auto it = _tokens.constFind(token);
    return it == _tokens.constEnd() ? std::nullopt : userById(*it);
}

namespace {
QString randomText()
{
    QByteArray raw(24, Qt::Uninitialized);
    QRandomGenerator::system()->generate(reinterpret_cast<quint32 *>(raw.data()), reinterpret_cast<quint32 *>(raw.data() + raw.size()));
    return QString::fromLatin1(raw.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}
} // namespace

QString StandWorld::issueToken(qint64 userId)
{
    const QString token = QString::number(userId) + u'|' + randomText();
    _tokens.insert(token, userId);
    return token;
}

StandWorld::User StandWorld::addUser(const QString &phone, const QString &name)
{
    User user{_nextUserId++, name, phone, QString()};
    _users.append(user);
    return user;
}

QJsonObject StandWorld::toJson(const User &user)
{
    return {{QStringLiteral("id"), user.id},
            {QStringLiteral("name"), user.name},
            {QStringLiteral("phone"), user.phone},
            {QStringLiteral("username"), user.username.isEmpty() ? QJsonValue() : QJsonValue(user.username)},
            {QStringLiteral("avatar_url"), QJsonValue()}};
}

StandWorld::QrSession StandWorld::createQrSession(const QString &token)
{
    QrSession session;
    session.token = token.isEmpty() ? randomText() : token;
    session.url = QStringLiteral("corvessa://link-device?session=") + session.token;
    _qrSessions.append(session);
    return session;
}

StandWorld::QrSession *StandWorld::findQrSession(const QString &token)
{
    for (QrSession &s : _qrSessions)
        if (s.token == token)
            return &s;
    return nullptr;
}

std::optional<StandWorld::QrSession> StandWorld::qrSession(const QString &token) const
{
    for (const QrSession &s : _qrSessions)
        if (s.token == token)
            return s;
    return std::nullopt;
}

bool StandWorld::approveQrSession(const QString &token, qint64 userId)
{
    QrSession *session = findQrSession(token);
    if (!session)
        return false;
    session->status = QStringLiteral("approved");
    session->userId = userId;
    return true;
}

bool StandWorld::expireQrSession(const QString &token)
{
    QrSession *session = findQrSession(token);
    if (!session)
        return false;
    session->status = QStringLiteral("expired");
    return true;
}

void StandWorld::removeQrSession(const QString &token)
{
    _qrSessions.removeIf([&token](const QrSession &s) { return s.token == token; });
}
