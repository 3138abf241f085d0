/*
 * Tests a service that turns a user id or a phone number into the name saved in the contacts
 * directory. warmUp() loads the directory page by page through the real repository; resolve() and
 * exportCache() answer from what has been loaded, with the caller's fallback for a person not
 * found. The directory is either the test server's seeded one or a hand-written list served by
 * answerDirectory(). The later tests fail, delay or repeat warm-ups to show that names change when
 * a warm-up completes and not before.
 */
#include "contacts_fixture.h"
#include "features/contacts/contact_display_service.h"
#include "test_registry.h"
#include "utils/text_cap.h"

#include <QJsonArray>
#include <QTest>

namespace {

// Answers GET /contacts with `entries` in pages of the size asked, with "meta".
void answerDirectory(ContactsFixture &f, const QList<QJsonObject> &entries)
{
    // The handler keeps its own copy of the list, since it runs on requests made after this
    // function has returned. Calling the function again replaces the directory, which
    // exportsASnapshot uses for a rename.
    f.server.overrideRoute("GET", "/api/v1/contacts", [entries](const StandRequest &r) {
        const int perPage = r.query.queryItemValue("per_page").toInt();
        const int page = r.query.queryItemValue("page").toInt();
        QJsonArray items;
        // Pages count from 1: at 100 a page, page 2 covers indexes 100 to 199, or up to the end of
        // a shorter list.
        for (qsizetype i = qsizetype(page - 1) * perPage; i < entries.size() && i < qsizetype(page) * perPage; ++i)
            items.append(entries.at(i));
        // Rounds up and gives at least 1: at 100 a page, 0 and 100 entries make one page and 101
        // make two. The request has to carry per_page, which is the divisor.
        const int lastPage = int(qMax<qsizetype>(1, (entries.size() + perPage - 1) / perPage));
        return StandResponse::json(QJsonObject{{"data", items}, {"meta", QJsonObject{{"current_page", page}, {"last_page", lastPage}}}});
    });
}

QJsonObject entry(qint64 id, const QString &name, const QJsonValue &userId, const QString &phone = QString())
{
    // A null `userId` makes an entry that is linked to no account and can be found by its phone
    // alone. An empty `phone` leaves the key out instead of sending a blank.
    QJsonObject json{{"id", id}, {"display_name", name}, {"contact_user_id", userId}};
    if (!phone.isEmpty())
        json.insert("phone", phone);
    return json;
}

} // namespace

class ContactDisplayServiceTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void answersTheFallbackUntilReady_data()
    {
        QTest::addColumn<QString>("fallback");
        QTest::addColumn<QString>("shown");
        QTest::newRow("padded") << "  Ama  " << "Ama";
        QTest::newRow("blank") << "   " << "Unknown";
        // 400,000 characters. The expected text comes from capLineText, so the row follows that
        // function's limit without repeating it.
        QTest::newRow("longer than a line") << QStringLiteral("Ama ").repeated(100'000) << capLineText(QStringLiteral("Ama ").repeated(100'000));
    }
    void answersTheFallbackUntilReady()
    {
        QFETCH(QString, fallback);
        QFETCH(QString, shown);
        ContactsFixture f;
        // The directory does hold a name for user 2, so an answer taken from it too early would
        // differ from the fallback.
        answerDirectory(f, {entry(1, "Ben (saved)", 2)});
        DirectoryContactDisplayService names(*f.contacts);
        QVERIFY(!names.isReady());
        QCOMPARE(names.resolve(fallback, 2), shown);
        QVERIFY(f.requests("GET", "/contacts").isEmpty()); // resolving never loads
    }

    void resolvesSavedNames_data()
    {
        QTest::addColumn<qint64>("userId");
        QTest::addColumn<QString>("phone");
        QTest::addColumn<QString>("shown");
        QTest::newRow("by id") << 2LL << "" << "Ben (later)";
        QTest::newRow("id 0 ignored, phone tried") << 0LL << "0241234567" << "Ama (saved)";
        QTest::newRow("negative id, phone tried") << -4LL << "0241234567" << "Ama (saved)";
        // Numbers are matched as saved: 233241234567 does not find the entry held as 0241234567.
        QTest::newRow("international form of a local number") << 0LL << "233241234567" << "Fallback";
        QTest::newRow("blank name not cached") << 7LL << "" << "Fallback";
        QTest::newRow("unknown id and phone") << 99LL << "0209999999" << "Fallback";
    }
    void resolvesSavedNames()
    {
        QFETCH(qint64, userId);
        QFETCH(QString, phone);
        QFETCH(QString, shown);
        ContactsFixture f;
        // Entries 1 and 4 share user 2, and the later one has to win. Entry 2 checks trimming and
        // the lookup by phone, and the blank name of entry 3 must give way to the fallback.
        answerDirectory(f, {entry(1, "Ben (earlier)", 2), entry(2, "  Ama (saved) ", QJsonValue(), "0241234567"), entry(3, "   ", 7),
                            entry(4, "Ben (later)", 2)});
        DirectoryContactDisplayService names(*f.contacts);
        await(names.warmUp());
        QVERIFY(names.isReady());
        // The empty phone column means no phone at all, so it is passed as nullopt and not as an
        // empty string.
        QCOMPARE(names.resolve(QStringLiteral("Fallback"), userId, phone.isEmpty() ? std::nullopt : std::optional<QString>(phone)), shown);
    }

    // Five pages of 100 at most; a short page ends the warm-up.
    void warmsUpFromAtMostFivePages_data()
    {
        QTest::addColumn<int>("entries");
        QTest::addColumn<int>("pages");
        // Pages of 100, 100 and 50; the third is short and ends the loading.
        QTest::newRow("250") << 250 << 3;
        // Three full pages do not tell that the directory has ended, so a fourth request is needed
        // to find out.
        QTest::newRow("300: an empty fourth page") << 300 << 4;
        // The fifth page is full as well; the page limit stops the loading here and leaves 200
        // entries unasked for.
        QTest::newRow("700: the 500th is the last cached") << 700 << 5;
    }
    void warmsUpFromAtMostFivePages()
    {
        QFETCH(int, entries);
        QFETCH(int, pages);
        ContactsFixture f(entries);
        DirectoryContactDisplayService names(*f.contacts);
        await(names.warmUp());
        QVERIFY(names.isReady());
        QCOMPARE(f.requests("GET", "/contacts").size(), pages);
        for (const StandRequest &r : f.requests("GET", "/contacts"))
            QCOMPARE(r.query.queryItemValue("per_page"), QStringLiteral("100"));
    }

    // A first warm-up whose second page fails leaves the service not ready; a later one makes it so.
    void aFailedFirstWarmUpLeavesItNotReady()
    {
        ContactsFixture f;
        // Page 1 has already arrived when page 2 fails, yet that must not make the service ready.
        f.server.world().contactDirectory.failingPage = 2;
        DirectoryContactDisplayService names(*f.contacts);
        await(names.warmUp());
        QVERIFY(!names.isReady());
        QCOMPARE(names.resolve(QStringLiteral("Ben"), 2), QStringLiteral("Ben"));
        // Pages count from 1, so 0 fails none of them.
        f.server.world().contactDirectory.failingPage = 0;
        await(names.warmUp());
        QVERIFY(names.isReady());
    }

    // A snapshot taken before a warm-up keeps its names.
    void exportsASnapshot()
    {
        ContactsFixture f;
        answerDirectory(f, {entry(1, "Ben (saved)", 2)});
        DirectoryContactDisplayService names(*f.contacts);
        const QHash<qint64, QString> before = names.exportCache();
        await(names.warmUp());
        QVERIFY(before.isEmpty());
        const QHash<qint64, QString> after = names.exportCache();
        QCOMPARE(after.value(2), QStringLiteral("Ben (saved)"));
        // The rename reaches the service's own names with the second warm-up, while `after` keeps
        // the value it was given.
        answerDirectory(f, {entry(1, "Ben (renamed)", 2)});
        await(names.warmUp());
        QCOMPARE(after.value(2), QStringLiteral("Ben (saved)"));
        QCOMPARE(names.exportCache().value(2), QStringLiteral("Ben (renamed)"));
    }

    // While a refresh runs, and after one that failed half-way, the names of the last complete
    // warm-up answer; a second warm-up asked for meanwhile joins the running one.
    void aRefreshNeverShowsAPartlyFilledCache()
    {
        ContactsFixture f;
        const VaskContact ben = await(f.contacts->saveContact(QStringLiteral("Ben (saved)"), QStringLiteral("0551234567"), ContactsFixture::kBen));
        DirectoryContactDisplayService names(*f.contacts);
        await(names.warmUp());
        QCOMPARE(names.resolve(QStringLiteral("Ben Sample"), ContactsFixture::kBen), QStringLiteral("Ben (saved)"));

        await(f.contacts->updateContact(ben.id, QStringLiteral("Ben (brother)")));
        // Forgets the requests of the save, the first warm-up and the update, so the counts below
        // belong to the refresh.
        f.server.clearRequests();
        // The delay holds the refresh open long enough to join it and to resolve a name while it
        // runs.
        f.server.delay("GET", "/api/v1/contacts", 150);
        const auto first = startPending(names.warmUp());
        const auto joined = startPending(names.warmUp());
        QTRY_COMPARE(f.requests("GET", "/contacts").size(), 1);
        QCOMPARE(names.resolve(QStringLiteral("Ben Sample"), ContactsFixture::kBen), QStringLiteral("Ben (saved)"));
        QTRY_VERIFY(first->done && joined->done);
        // 250 seeded entries and the saved one make pages of 100, 100 and 51. Two separate
        // warm-ups would have sent 6 requests.
        QCOMPARE(f.requests("GET", "/contacts").size(), 3); // one warm-up's pages
        QCOMPARE(names.resolve(QStringLiteral("Ben Sample"), ContactsFixture::kBen), QStringLiteral("Ben (brother)"));

        await(f.contacts->updateContact(ben.id, QStringLiteral("Ben (cousin)")));
        f.server.world().contactDirectory.failingPage = 3; // the saved entries come after 250 seeded
        await(names.warmUp());
        // Pages 1 and 2 arrived and page 3 failed, so the whole refresh is dropped and the name
        // from the previous one stays.
        QCOMPARE(names.resolve(QStringLiteral("Ben Sample"), ContactsFixture::kBen), QStringLiteral("Ben (brother)"));
    }
};

CORVESSA_TEST(ContactDisplayServiceTest)

#include "tst_contact_display_service.moc"
