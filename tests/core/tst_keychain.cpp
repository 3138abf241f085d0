/*
 * Sends one secret through write, read and remove on a KeychainSecureStore while a Secret Service
 * answers on the session bus. The store also gets a file fallback in a temporary folder, which
 * must stay unused throughout.
 */
#include "core/secure/file_secure_store.h"
#include "core/secure/keychain_secure_store.h"
#include "test_registry.h"
#include "test_support.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// Runs on a private session bus with an unlocked throw-away gnome-keyring (see tests/with-bus.sh).
class KeychainTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void secretsGoToTheSecretService()
    {
        QTemporaryDir dir;
        const QString fallbackPath = dir.filePath(QStringLiteral("secrets.json"));
        KeychainSecureStore store(QStringLiteral("corvessa-test"), std::make_unique<FileSecureStore>(fallbackPath),
                                  SecretLocationRecord(dir.filePath(QStringLiteral("secrets-location"))));
        await(store.write(QStringLiteral("auth_token"), QStringLiteral("t0ken")));
        QCOMPARE(await(store.read(QStringLiteral("auth_token"))), std::optional<QString>(QStringLiteral("t0ken")));
        await(store.remove(QStringLiteral("auth_token")));
        QCOMPARE(await(store.read(QStringLiteral("auth_token"))), std::optional<QString>());
        // Asked after the requests, not before them, since a switch to the file during one of them
        // would show only now.
        QVERIFY(!store.usingFallback());
        QVERIFY(!QFile::exists(fallbackPath));
    }
};

CORVESSA_TEST(KeychainTest)
#include "tst_keychain.moc"
