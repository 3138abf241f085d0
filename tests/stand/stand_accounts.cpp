/*
 * Keeps the sign-ins and the two-step verification of the stand's users in memory. Sign-ins feed
 * two stores that must agree: the accounts held by each client device and the flat list of device
 * entries, so the removals update both. Tokens are hashed on the way in, lookups compare hashes,
 * and removing an entry hands its hash back for the caller to revoke. For two-step verification,
 * set-up stores a secret, and enabling then checks a code computed from that secret and the time.
 */
#include "stand_accounts.h"

#include <QCryptographicHash>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>
#include <QUrl>

#include <QtEndian>

namespace {

const char kBase32[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";

QByteArray randomBytes(int count)
{
    QByteArray raw(count, Qt::Uninitialized);
    for (char &c : raw)
        c = static_cast<char>(QRandomGenerator::system()->bounded(256));
    return raw;
}

QString base32(const QByteArray &bytes)
{
    QString out;
    quint32 buffer = 0;
    int bits = 0;
    for (const char c : bytes) {
        buffer = (buffer << 8) | static_cast<quint8>(c);
        bits += 8;
        // Eight bits come in and five go out at a time, highest first, so up to four wait for the
        // next byte.
        while (bits >= 5) {
            out += QLatin1Char(kBase32[(buffer >> (bits - 5)) & 31]);
            bits -= 5;
        }
    }
    // Left-over bits are filled with zeros on the right, without "=" padding: the single byte 0xFF
    // gives "74". The 20-byte secrets are 160 bits, exactly 32 characters, and never get here.
    if (bits > 0)
        out += QLatin1Char(kBase32[(buffer << (5 - bits)) & 31]);
    return out;
}

QByteArray fromBase32(const QString &text)
{
    QByteArray out;
    quint32 buffer = 0;
    int bits = 0;
    for (const QChar ch : text) {
        const char *at = std::strchr(kBase32, ch.toUpper().toLatin1());
        // Spaces, padding and foreign characters are skipped, so a secret typed in groups still
        // decodes. The `*at` test matters because a character outside Latin-1 becomes 0, which
        // strchr finds at the table's end.
        if (ch.isSpace() || ch == u'=' || !at || !*at)
            continue;
        buffer = (buffer << 5) | static_cast<quint32>(at - kBase32);
        bits += 5;
        if (bits >= 8) {
            out += static_cast<char>((buffer >> (bits - 8)) & 0xFF);
            // Used bits stay in the buffer and are shifted out or masked off later. Fewer than
            // eight bits at the end are dropped: "74" is ten bits, giving 0xFF and two spare.
            bits -= 8;
        }
    }
    return out;
}

// Five random bytes make ten hex digits, split in the middle, as in "3fa91-c07de".
QStringList freshRecoveryCodes()
{
    QStringList codes;
    for (int i = 0; i < 8; ++i) {
        const QString raw = QString::fromLatin1(randomBytes(5).toHex());
        codes << raw.left(5) + u'-' + raw.mid(5);
    }
    return codes;
}

// The name a device's entry shows, from what its sign-in sent.
QString deviceName(const QString &clientId, const QString &type)
{
    if (type == QStringLiteral("desktop")) {
        // "desktop_" is 8 characters long, so "desktop_office" shows as "Linux desktop (office)";
        // an id with nothing after the prefix shows as plain "Linux desktop".
        const QString host = clientId.startsWith(QStringLiteral("desktop_")) ? clientId.mid(8) : clientId;
        return host.isEmpty() ? QStringLiteral("Linux desktop") : QStringLiteral("Linux desktop (%1)").arg(host);
    }
    return type.isEmpty() ? QStringLiteral("Unknown device") : type;
}

} // namespace

QString standTokenHash(const QString &token)
{
    return QString::fromLatin1(QCryptographicHash::hash(token.toUtf8(), QCryptographicHash::Sha256).toHex());
}

// ---- StandDevices ----

void StandDevices::signedIn(qint64 userId, const QString &clientId, const QString &type, const QString &token, const QDateTime &now,
                            const std::function<QString()> &issueToken)
{
    // "First" means that the user has no device entry now, so this must be worked out before any
    // entry is added below.
    const bool firstSignIn = std::none_of(_devices.cbegin(), _devices.cend(), [userId](const Device &d) { return d.userId == userId; });
    if (firstSignIn) {
        // The account was made on a phone and is also open in a browser.
        _devices.append({_nextDeviceId++, userId, {}, QStringLiteral("mobile"), QStringLiteral("Android phone"), standTokenHash(issueToken()),
                         now.addDays(-40), now.addSecs(-2 * 3600)});
        _devices.append({_nextDeviceId++, userId, {}, QStringLiteral("web"), QStringLiteral("Chrome on Windows"), standTokenHash(issueToken()),
                         now.addDays(-12), now.addDays(-3)});
    }
    // Without a client id there is no device to list the account under, and this sign-in gets no
    // entry; the seeded ones above remain.
    if (clientId.isEmpty())
        return;
    QList<qint64> &accounts = _accounts[clientId];
    if (!accounts.contains(userId))
        accounts.append(userId);
    // Signing in again on the same device moves its entry to the new token and keeps the id, name
    // and creation time, so the user's list does not grow.
    if (Device *entry = entryFor(userId, clientId)) {
        entry->tokenHash = standTokenHash(token);
        entry->lastUsedAt = now;
        return;
    }
    _devices.append({_nextDeviceId++, userId, clientId, type, deviceName(clientId, type), standTokenHash(token), now, now});
}

std::optional<QString> StandDevices::removeAccount(const QString &clientId, qint64 userId)
{
    // No value means the device did not hold the account. An empty string means it did but had no
    // entry, so there is no token to revoke.
    if (!_accounts[clientId].removeOne(userId))
        return std::nullopt;
    std::optional<QString> token;
    if (Device *entry = entryFor(userId, clientId)) {
        token = entry->tokenHash;
        // The id is copied first because `entry` points into the list that removeIf is about to
        // change.
        const qint64 id = entry->id;
        _devices.removeIf([id](const Device &d) { return d.id == id; });
    }
    return token.value_or(QString());
}

void StandDevices::forgetUser(qint64 userId)
{
    for (QList<qint64> &accounts : _accounts)
        accounts.removeAll(userId);
    _devices.removeIf([userId](const Device &d) { return d.userId == userId; });
}

QList<StandDevices::Device> StandDevices::devicesOf(qint64 userId) const
{
    QList<Device> out;
    for (const Device &d : _devices)
        if (d.userId == userId)
            out << d;
    return out;
}

std::optional<QString> StandDevices::removeDevice(qint64 userId, qint64 deviceId)
{
    for (qsizetype i = 0; i < _devices.size(); ++i) {
        if (_devices.at(i).userId == userId && _devices.at(i).id == deviceId) {
            const Device removed = _devices.takeAt(i);
            // Seeded entries have no client id and so appear in no account list.
            if (!removed.clientId.isEmpty())
                _accounts[removed.clientId].removeOne(userId);
            return removed.tokenHash;
        }
    }
    return std::nullopt;
}

QStringList StandDevices::removeOtherDevices(qint64 userId, const QString &keepToken)
{
    const QString keep = standTokenHash(keepToken);
    QStringList hashes;
    // devicesOf returns a copy, so removing while looping is sound. Each id comes from this user's
    // own entries, which is why the result can be dereferenced unchecked.
    for (const Device &d : devicesOf(userId))
        if (d.tokenHash != keep)
            hashes << *removeDevice(userId, d.id);
    return hashes;
}

void StandDevices::touch(const QString &token, const QDateTime &now)
{
    const QString hash = standTokenHash(token);
    for (Device &d : _devices)
        if (d.tokenHash == hash)
            d.lastUsedAt = now;
}

QJsonObject StandDevices::toJson(const Device &device, const QString &callerToken)
{
    return QJsonObject{{"id", device.id},
                       {"name", device.name},
                       {"device_type", device.type},
                       {"created_at", device.createdAt.toUTC().toString(Qt::ISODate)},
                       {"last_used_at", device.lastUsedAt.toUTC().toString(Qt::ISODate)},
                       {"is_current_device", !callerToken.isEmpty() && device.tokenHash == standTokenHash(callerToken)}};
}

StandDevices::Device *StandDevices::entryFor(qint64 userId, const QString &clientId)
{
    for (Device &d : _devices)
        if (d.userId == userId && d.clientId == clientId)
            return &d;
    return nullptr;
}

// ---- StandTwoFactor ----

void StandTwoFactor::configure(QString fixedCode, QString password)
{
    _fixedCode = std::move(fixedCode);
    _password = std::move(password);
}

StandTwoFactor::Setup StandTwoFactor::setup(qint64 userId, const QString &accountName)
{
    // A new set-up replaces the secret, so codes computed from the previous one stop matching.
    State &state = _states[userId];
    state.secret = base32(randomBytes(20));
    const QString label = QString::fromLatin1(QUrl::toPercentEncoding(QStringLiteral("Corvessa:") + accountName));
    // Both values go into one `arg` call on purpose: the encoded label can contain text such as
    // "%2B", which a second chained call would take for the %2 marker.
    const QString url = QStringLiteral("otpauth://totp/%1?secret=%2&issuer=Corvessa&algorithm=SHA1&digits=6&period=30").arg(label, state.secret);
    return {state.secret, url, freshRecoveryCodes()};
}

std::optional<QStringList> StandTwoFactor::enable(qint64 userId, const QString &code, const QDateTime &now)
{
    State &state = _states[userId];
    // The fixed code works even before any set-up. When none is configured this test is off, so an
    // empty code cannot pass by equalling it.
    bool accepted = !_fixedCode.isEmpty() && code == _fixedCode;
    // One step either side allows for a clock that is a little off.
    for (int step = -1; step <= 1 && !accepted && !state.secret.isEmpty(); ++step)
        accepted = code == totp(state.secret, now.addSecs(30 * step));
    if (!accepted)
        return std::nullopt;
    state.enabled = true;
    state.recoveryCodes = freshRecoveryCodes();
    return state.recoveryCodes;
}

QStringList StandTwoFactor::regenerate(qint64 userId)
{
    State &state = _states[userId];
    // The earlier codes are replaced as a whole, not added to.
    state.recoveryCodes = freshRecoveryCodes();
    return state.recoveryCodes;
}

QString StandTwoFactor::totp(const QString &base32Secret, const QDateTime &time)
{
    // Every moment within the same 30 seconds shares a counter: second 59 gives 1, second 60 gives
    // 2.
    const quint64 counter = static_cast<quint64>(time.toSecsSinceEpoch()) / 30;
    QByteArray message(8, Qt::Uninitialized);
    qToBigEndian(counter, message.data());
    const QByteArray mac = QMessageAuthenticationCode::hash(message, fromBase32(base32Secret), QCryptographicHash::Sha1);
    // The low four bits of the last byte pick an offset from 0 to 15. SHA-1 gives 20 bytes, so the
    // four bytes read from there end at index 18 at most.
    const int offset = mac.at(mac.size() - 1) & 0x0F;
    // The top bit is cleared, leaving a 31-bit number; the casts to quint8 keep bytes above 0x7F
    // from spreading their sign into the higher bits.
    const quint32 binary = (static_cast<quint32>(mac.at(offset) & 0x7F) << 24) | (static_cast<quint32>(static_cast<quint8>(mac.at(offset + 1))) << 16)
                           | (static_cast<quint32>(static_cast<quint8>(mac.at(offset + 2))) << 8) | static_cast<quint8>(mac.at(offset + 3));
    // Zeros are added in front to keep six digits: a remainder of 1234 becomes "001234".
    return QStringLiteral("%1").arg(binary % 1000000, 6, 10, QLatin1Char('0'));
}
