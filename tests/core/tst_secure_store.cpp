/*
 * Puts the secure stores through one shared contract and then checks what is particular to each.
 * The in-memory store needs only the contract; the file store must also keep its file and folder
 * closed to other users. The keychain store runs against a session bus that does not exist, so it
 * has to switch to its file, and it must be able to hold requests back and answer them later in
 * order.
 */
#include "core/async/exceptions.h"
#include "core/secure/file_secure_store.h"
#include "core/secure/in_memory_secure_store.h"
#include "core/secure/keychain_secure_store.h"
#include "test_registry.h"
#include "test_support.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

namespace {
// The same contract for every store: write, read back, overwrite, remove, read none.
void exercise(SecureStore &store)
{
    // Expects a store without an auth_token. It leaves installation_id behind on purpose, and a
    // caller below looks for it in the file.
    QCOMPARE(await(store.read(QStringLiteral("auth_token"))), std::optional<QString>());
    await(store.write(QStringLiteral("auth_token"), QStringLiteral("first")));
    await(store.write(QStringLiteral("auth_token"), QStringLiteral("second")));
    // A second key shows that removing the token touches nothing else.
    await(store.write(QStringLiteral("installation_id"), QStringLiteral("abc")));
    QCOMPARE(await(store.read(QStringLiteral("auth_token"))), std::optional<QString>(QStringLiteral("second")));
    await(store.remove(QStringLiteral("auth_token")));
    // Removing a key that was never stored must pass quietly.
    await(store.remove(QStringLiteral("never-written")));
    QCOMPARE(await(store.read(QStringLiteral("auth_token"))), std::optional<QString>());
    QCOMPARE(await(store.read(QStringLiteral("installation_id"))), std::optional<QString>(QStringLiteral("abc")));
}
} // namespace

class SecureStoreTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs once before the tests, so the address is in place before a store tries to reach the
    // bus.
    void initTestCase()
    {
        // No Secret Service in this process, whatever the machine has.
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus");
    }

    void inMemoryStore()
    {
        InMemorySecureStore store;
        exercise(store);
    }

    void fileStoreIsPrivate()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("private/secrets.json"));
        FileSecureStore store(path);
        exercise(store);
        // Masks out the group and other bits and expects none of them to be left.
        QCOMPARE(QFileInfo(path).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup | QFileDevice::WriteOther),
                 QFileDevice::Permissions());
        QVERIFY(QFileInfo(path).permissions().testFlag(QFileDevice::ReadOwner));
        QCOMPARE(QFileInfo(dir.filePath(QStringLiteral("private"))).permissions() & (QFileDevice::ReadOther | QFileDevice::ExeOther),
                 QFileDevice::Permissions());
    }

    void keychainFallsBackToFileWithoutSecretService()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("secrets.json"));
        KeychainSecureStore store(QStringLiteral("corvessa-test"), std::make_unique<FileSecureStore>(path),
                                  SecretLocationRecord(dir.filePath(QStringLiteral("secrets-location"))));
        // Has to be announced before the store logs it. Qt Test also fails the test if the
        // announced message never comes, so this checks that the switch is logged.
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("^🔐 No Secret Service available")));
        exercise(store);
        QVERIFY(store.usingFallback());
        QVERIFY(QFile::exists(path));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The token was removed at the end of the contract, so the surviving key is the one to
        // look for.
        QVERIFY(file.readAll().contains("installation_id"));
    }

    // Held until the window's first frame: requests wait, in order, and are answered once released.
    void heldRequestsWaitForTheRelease()
    {
        QTemporaryDir dir;
        KeychainSecureStore store(QStringLiteral("corvessa-test"), std::make_unique<FileSecureStore>(dir.filePath(QStringLiteral("secrets.json"))),
                                  SecretLocationRecord(dir.filePath(QStringLiteral("secrets-location"))));
        QVERIFY(!store.mayHoldSecrets()); // nothing stored yet
        store.holdRequests();
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("^🔐 No Secret Service available")));
        // Starts the write without waiting for it, as waiting on a held request would never end.
        const auto written = startPending(store.write(QStringLiteral("auth_token"), QStringLiteral("t0k")));
        std::optional<QString> read;
        // The store and the result are passed as parameters, not captured. The lambda object is
        // gone after this statement, while the coroutine keeps its parameters until it finishes.
        const auto reading = startPending([](KeychainSecureStore &s, std::optional<QString> &into) -> QCoro::Task<> {
            into = co_await s.read(QStringLiteral("auth_token"));
        }(store, read));
        // Several rounds of the event loop give a request that ignores the hold the chance to
        // complete and be noticed.
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        QVERIFY(!written->done && !reading->done);
        store.releaseRequests();
        QTRY_VERIFY(written->done && reading->done);
        // Reading back the value just written shows that the write was answered before the read.
        QCOMPARE(read, std::optional<QString>(QStringLiteral("t0k")));
        QVERIFY(store.mayHoldSecrets());
    }
};

CORVESSA_TEST(SecureStoreTest)
#include "tst_secure_store.moc"
