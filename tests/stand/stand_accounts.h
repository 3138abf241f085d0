#pragma once

#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// What the stand keeps of a bearer token: its SHA-256 in hex. The token itself is only ever
// handed to the client, so neither the world in memory nor its state file holds one that works.
[[nodiscard]] QString standTokenHash(const QString &token);

// The sign-ins of the stand-in's world: which accounts each device holds (by the client's device
// id), and every signed-in device of each user with the token it was given (as its hash). A device
// entry's token is revoked by whoever removes the entry (the route, which owns the token table).
class StandDevices {
public:
    struct Device {
        qint64 id = 0;        // the server's id of the entry ("/linked-devices/{id}")
        qint64 userId = 0;
        QString clientId;     // the device id the client sent; empty for the seeded phone and browser
        QString type;         // "desktop", "mobile", "web", "mobile_desktop"
        QString name;
        QString tokenHash; // standTokenHash of the token it was given
        QDateTime createdAt;
        QDateTime lastUsedAt;
    };

    // A completed sign-in of `userId` on the client device `clientId`: the account joins that
    // device's list (once) and the device's entry for the user carries `token` from now on. A
    // user's first sign-in also brings the phone and the browser the account already used.
    // Seeded entries get their tokens from `issueToken`.
    void signedIn(qint64 userId, const QString &clientId, const QString &type, const QString &token, const QDateTime &now,
                  const std::function<QString()> &issueToken);

    [[nodiscard]] QList<qint64> accountsOn(const QString &clientId) const { return _accounts.value(clientId); }
    [[nodiscard]] bool holdsAccount(const QString &clientId, qint64 userId) const { return _accounts.value(clientId).contains(userId); }
    // Drops the account from the device's list and its device entry; the entry's token hash, if any.
    std::optional<QString> removeAccount(const QString &clientId, qint64 userId);

    // Drops `userId` from every device's list and all its device entries (a deleted account).
    void forgetUser(qint64 userId);
    [[nodiscard]] QList<Device> devicesOf(qint64 userId) const;
    // Removes one entry of `userId`; its token hash, or none when the user has no such entry.
    std::optional<QString> removeDevice(qint64 userId, qint64 deviceId);
    // Removes every entry of `userId` but the one holding `keepToken`; their token hashes.
    QStringList removeOtherDevices(qint64 userId, const QString &keepToken);
    // Marks the entry holding `token` as used now.
    void touch(const QString &token, const QDateTime &now);

    // The entry in the service's fields, "is_current_device" when it holds `callerToken`.
    static QJsonObject toJson(const Device &device, const QString &callerToken);

private:
    friend class StandWorldState;
    Device *entryFor(qint64 userId, const QString &clientId);

    QHash<QString, QList<qint64>> _accounts; // client device id -> account ids, in sign-in order
    QList<Device> _devices;
    qint64 _nextDeviceId = 1;
};

// Each user's two-step verification: set-up hands out a fresh base32 secret; enabling takes the
// current time-based code of that secret (or the stand's fixed code); disabling and new recovery
// codes take the demo password.
class StandTwoFactor {
public:
    struct State {
        bool enabled = false;
        QString secret;         // the secret of the last set-up (enabled or waiting)
        QStringList recoveryCodes;
    };
    struct Setup {
        QString secret;
        QString otpauthUrl;
        QStringList recoveryCodes;
    };

    void configure(QString fixedCode, QString password);
    [[nodiscard]] const QString &fixedCode() const { return _fixedCode; }
    [[nodiscard]] const QString &password() const { return _password; }

    [[nodiscard]] State state(qint64 userId) const { return _states.value(userId); }
    Setup setup(qint64 userId, const QString &accountName);
    // The new recovery codes, or none when `code` is neither the current code nor the fixed one.
    std::optional<QStringList> enable(qint64 userId, const QString &code, const QDateTime &now);
    void disable(qint64 userId) { _states.remove(userId); }
    QStringList regenerate(qint64 userId);

    // The 6-digit code of `base32Secret` at `time` (30-second steps, HMAC-SHA1).
    static QString totp(const QString &base32Secret, const QDateTime &time);

private:
    friend class StandWorldState;
    QHash<qint64, State> _states;
    QString _fixedCode;
    QString _password;
};
