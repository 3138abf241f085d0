#include "stand_world.h"

#include <QRandomGenerator>

StandWorld::StandWorld(QString demoCode, bool openSignup) : _demoCode(std::move(demoCode)), _openSignup(openSignup)
{
    // Ghanaian mobile numbers in national form, the only form the sign-in screen sends.
    _users = {
        {1, QStringLiteral("Ada Demo"), QStringLiteral("0241234567"), QStringLiteral("ada")},
        {2, QStringLiteral("Ben Sample"), QStringLiteral("0551234567"), QStringLiteral("ben")},
        {3, QStringLiteral("Chidi Test"), QStringLiteral("0201234567"), QStringLiteral("chidi")},
    };
    // One past the highest seeded id, so the first user added cannot share an id with a demo user.
    _nextUserId = 4;
}

std::optional<StandWorld::User> StandWorld::userById(qint64 id) const
{
    for (const User &u : _users)
        if (u.id == id)
            return u;
    return std::nullopt;
}

namespace {
// The national form "0" + 9 digits of a Ghanaian number however it was written; other text
// stays as it is, so it only ever matches itself.
QString nationalPhone(const QString &phone)
{
    QString digits;
    for (const QChar c : phone)
        if (c.isDigit())
            digits.append(c);
    // The length check spares a short number that merely begins with 233. "+233241234567" has 12
    // digits, loses the prefix and becomes "241234567", to which the last line adds the "0" again.
    if (digits.size() > 10 && digits.startsWith(QLatin1String("233")))
        digits.remove(0, 3);
    // Runs after the country code is cut, so "+233 (0)24 123 4567" also ends as "0241234567".
    if (digits.startsWith(u'0'))
        digits.remove(0, 1);
    return digits.size() == 9 ? u'0' + digits : phone.trimmed();
}
} // namespace

std::optional<StandWorld::User> StandWorld::userByPhone(const QString &phone) const
{
    const QString wanted = nationalPhone(phone);
    for (const User &u : _users)
        if (nationalPhone(u.phone) == wanted)
            return u;
    return std::nullopt;
}

std::optional<StandWorld::User> StandWorld::userForToken(const QString &token) const
{
    const auto it = _tokens.constFind(standTokenHash(token));
    // A token whose user is no longer in the list gives none as well, since userById() has the
    // last word.
    return it == _tokens.constEnd() ? std::nullopt : userById(*it);
}

namespace {
QString randomText()
{
    QByteArray raw(24, Qt::Uninitialized);
    // The range is filled in whole 32-bit words, so the buffer length must stay a multiple of 4.
    // The 24 bytes are six words and encode to 32 characters.
    QRandomGenerator::system()->generate(reinterpret_cast<quint32 *>(raw.data()), reinterpret_cast<quint32 *>(raw.data() + raw.size()));
    return QString::fromLatin1(raw.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}
} // namespace

QString StandWorld::issueToken(qint64 userId)
{
    const QString token = QString::number(userId) + u'|' + randomText();
    _tokens.insert(standTokenHash(token), userId);
    return token;
}

StandWorld::User StandWorld::addUser(const QString &phone, const QString &name)
{
    User user{_nextUserId++, name, phone, QString()};
    _users.append(user);
    return user;
}

void StandWorld::setUsername(qint64 userId, const QString &username)
{
    for (User &user : _users)
        if (user.id == userId)
            user.username = username;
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

// The pointer leads into _qrSessions and holds only until that list is next changed.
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

QJsonObject StandWorld::profileJson(const User &user) const
{
    QJsonObject profile = toJson(user);
    const QJsonObject changes = settings.profiles.value(user.id);
    // insert() replaces a key that is already there, so what the user set wins over the sign-in
    // record.
    for (auto it = changes.begin(); it != changes.end(); ++it)
        profile.insert(it.key(), it.value());
    return profile;
}

void StandWorld::removeUser(qint64 userId)
{
    _users.removeIf([userId](const User &u) { return u.id == userId; });
    // Drops the tokens by their user id, as one user can hold several.
    _tokens.removeIf([userId](const QHash<QString, qint64>::iterator it) { return it.value() == userId; });
    devices.forgetUser(userId);
    twoFactor.disable(userId);
    settings.forget(userId);
}
