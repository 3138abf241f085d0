/*
 * Checks which bots the registry knows at each stage: the built-in ones before anything is loaded,
 * the stored list after ensureLoaded(), and the merged list after syncFromApi(). The tests steer
 * it from both ends, by writing the stored text into the sandbox preferences and by overriding the
 * service's route, and they do so before the load or sync that reads them. Lists are mostly
 * compared by their bot numbers in order. A fresh fixture for each row keeps preferences and
 * overrides from leaking into the next.
 */
#include "log_capture.h"
#include "services/bot_contact_registry.h"
#include "stand_api_fixture.h"
#include "stand_json.h"
#include "test_registry.h"
#include "test_support.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

namespace {

// Tests write and read the stored list directly under this key, so it has to match the one the
// registry uses.
const QString kKey = QStringLiteral("bot_contacts_registry_v1");

// Keeps the order of the entries, so comparing the result checks order as well as content.
QStringList numbersOf(const QList<BotContactEntry> &entries)
{
    QStringList numbers;
    for (const BotContactEntry &e : entries)
        numbers.append(e.botNumber);
    return numbers;
}

QString listText(const QJsonArray &list)
{
    return QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact));
}

} // namespace

class BotContactsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<StandApiFixture> _f;

private Q_SLOTS:
    // Runs before each data row. If the stand does not start, the failed check here keeps the test
    // function from running.
    void init()
    {
        _f = std::make_unique<StandApiFixture>();
        QVERIFY(_f->start());
    }

    void cleanup()
    {
        _f.reset();
    }

    // An empty `bot` means that no bot may be found. User ids of 0 and below are passed over,
    // which leaves the phone to decide.
    void builtInsAnswerBeforeAnythingIsLoaded_data()
    {
        QTest::addColumn<QString>("phone");
        QTest::addColumn<qint64>("userId");
        QTest::addColumn<QString>("bot");
        QTest::newRow("admissions by number") << "0000000001" << qint64(0) << "Brenmoor Admissions";
        // The country code and the space in front do not prevent the match with the built-in
        // number.
        QTest::newRow("number with a country code") << "+233 0000000002" << qint64(0) << "Tarnvik";
        QTest::newRow("unrelated number") << "0244123456" << qint64(0) << "";
        QTest::newRow("user id 0 is ignored, the phone decides") << "0000000000" << qint64(0) << "Corvessa AI";
        QTest::newRow("negative user id is ignored") << "" << qint64(-4) << "";
        QTest::newRow("blank phone") << "   " << qint64(0) << "";
    }

    void builtInsAnswerBeforeAnythingIsLoaded()
    {
        QFETCH(QString, phone);
        QFETCH(qint64, userId);
        QFETCH(QString, bot);
        BotContactRegistry registry(_f->sandbox.prefs());
        const auto found = registry.find(phone, userId);
        // Nothing found becomes an empty name, which lets one column cover both outcomes.
        QCOMPARE(found ? found->name : QString(), bot);
        QCOMPARE(registry.isBot(phone, userId), !bot.isEmpty());
    }

    void serviceListMergesOverTheBuiltIns()
    {
        BotContactRegistry registry(_f->sandbox.prefs());
        // User id 900 is unknown until the service's list gives it to the built-in number
        // 0000000000.
        QVERIFY(!registry.isBot(std::nullopt, 900));
        await(registry.syncFromApi(*_f->api));
        // Three built-in numbers plus the one that only the service knows make four.
        QCOMPARE(numbersOf(registry.entries()), (QStringList{"0000000000", "0000000001", "0000000002", "0000000007"}));
        const auto ai = registry.find(std::nullopt, 900);
        QVERIFY(ai);
        QCOMPARE(ai->botNumber, QStringLiteral("0000000000"));
        QVERIFY(ai->allowCalls);
        QVERIFY(registry.isBot(QStringLiteral("0000000007"), std::nullopt));
        // Stored for the next start.
        BotContactRegistry next(_f->sandbox.prefs());
        await(next.ensureLoaded());
        QCOMPARE(next.entries(), registry.entries());
    }

    void aBotTheServiceDroppedGoesUnlessBuiltIn()
    {
        BotContactRegistry registry(_f->sandbox.prefs());
        await(registry.syncFromApi(*_f->api));
        // The second answer names one bot only. 0000000007 came from the first sync and goes;
        // 0000000000 and 0000000001 stay as built-ins; 0000000002 takes the service's values. The
        // entry also uses other spellings, with userId as text and bot_type for the type.
        _f->server.overrideRoute(QStringLiteral("GET"), QStringLiteral("/api/v1/bots"), [](const StandRequest &) {
            return StandResponse::json(QJsonObject{{"bots", QJsonArray{QJsonObject{{"bot_number", "0000000002"}, {"userId", "77"}, {"bot_type", "tasks"},
                                                                                   {"name", "Tasks"}, {"showPresence", true}}}}});
        });
        await(registry.syncFromApi(*_f->api));
        QCOMPARE(numbersOf(registry.entries()), (QStringList{"0000000000", "0000000001", "0000000002"}));
        const BotContactEntry tasks = registry.entries().at(2);
        QCOMPARE(tasks.userId, std::optional<qint64>(77));
        QCOMPARE(tasks.type, QStringLiteral("tasks"));
        QVERIFY(tasks.showPresence);
        // The answer has no key for calls, and a missing one reads as false.
        QVERIFY(!tasks.allowCalls);
        QVERIFY(!registry.isBot(QStringLiteral("0000000007"), std::nullopt));
    }

    void answersWithoutEntriesChangeNothing_data()
    {
        QTest::addColumn<QJsonObject>("body");
        QTest::newRow("empty list") << QJsonObject{{"bots", QJsonArray{}}};
        QTest::newRow("no bots member") << QJsonObject{{"data", QJsonArray{QJsonObject{{"id", 900}}}}};
        QTest::newRow("bots not a list") << QJsonObject{{"bots", "none"}};
    }

    // The stored list holds one number that is not built in. Finding just that number afterwards
    // shows that the sync neither emptied the list nor mixed the built-ins into it.
    void answersWithoutEntriesChangeNothing()
    {
        QFETCH(QJsonObject, body);
        const QString stored = listText(QJsonArray{QJsonObject{{"bot_number", "0000000009"}, {"name", "Old"}}});
        _f->sandbox.prefs().setString(kKey, stored);
        // The body is captured by value because the handler runs later, when the request comes in.
        _f->server.overrideRoute(QStringLiteral("GET"), QStringLiteral("/api/v1/bots"), [body](const StandRequest &) { return StandResponse::json(body); });
        BotContactRegistry registry(_f->sandbox.prefs());
        await(registry.syncFromApi(*_f->api));
        QCOMPARE(numbersOf(registry.entries()), QStringList{"0000000009"});
        // The stored text is compared as a whole, so even writing the same entries back in another
        // form would fail.
        QCOMPARE(_f->sandbox.prefs().getString(kKey), std::optional<QString>(stored));
    }

    void failedSyncKeepsTheListAndLogsOnce()
    {
        _f->server.failWith(QStringLiteral("GET"), QStringLiteral("/api/v1/bots"), 500, QJsonObject{{"message", "down"}});
        BotContactRegistry registry(_f->sandbox.prefs());
        LogCapture log;
        await(registry.syncFromApi(*_f->api));
        QVERIFY(log.anyStartsWith(QStringLiteral("⚠️ BotContactRegistry sync failed: ")));
        QCOMPARE(registry.entries(), BotContactRegistry::builtIns());
        // A failed sync must not store the built-ins as if they were the service's list.
        QVERIFY(!_f->sandbox.prefs().contains(kKey));
    }

    void storedLists_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QStringList>("numbers");
        QTest::addColumn<bool>("logged");
        // Both spellings of the number key are read, the 7 is skipped as it is no object, and the
        // built-ins are not added to a usable stored list.
        QTest::newRow("stored order kept") << listText(QJsonArray{QJsonObject{{"bot_number", "5"}}, QJsonObject{{"botNumber", "3"}}, 7})
                                           << QStringList{"5", "3"} << false;
        // Entries without a number are dropped; when none is left, the built-ins stand in.
        QTest::newRow("all numbers empty") << listText(QJsonArray{QJsonObject{{"bot_number", ""}}, QJsonObject{{"name", "x"}}})
                                           << QStringList{"0000000000", "0000000001", "0000000002"} << false;
        QTest::newRow("not JSON") << "{oops" << QStringList{"0000000000", "0000000001", "0000000002"} << true;
        // Valid JSON of the wrong shape falls back to the built-ins as well, but unlike broken
        // JSON it is not logged.
        QTest::newRow("not a list") << "{\"bot_number\":\"5\"}" << QStringList{"0000000000", "0000000001", "0000000002"} << false;
    }

    void storedLists()
    {
        QFETCH(QString, stored);
        QFETCH(QStringList, numbers);
        QFETCH(bool, logged);
        _f->sandbox.prefs().setString(kKey, stored);
        BotContactRegistry registry(_f->sandbox.prefs());
        LogCapture log;
        await(registry.ensureLoaded());
        QCOMPARE(numbersOf(registry.entries()), numbers);
        QCOMPARE(log.anyStartsWith(QStringLiteral("⚠️ BotContactRegistry load failed: ")), logged);
        // Holds for the unreadable rows too: a load that failed still counts as done.
        QVERIFY(registry.isLoaded());
    }

    void askingFirstDoesNotHideTheStoredList()
    {
        _f->sandbox.prefs().setString(kKey, listText(QJsonArray{QJsonObject{{"bot_number", "0000000000"}, {"user_id", 900}}}));
        BotContactRegistry registry(_f->sandbox.prefs());
        // Asked before loading, the registry answers from the built-ins. That must not mark it as
        // loaded, or ensureLoaded() would skip the stored entry with user id 900.
        QVERIFY(!registry.isBot(std::nullopt, 900));
        await(registry.ensureLoaded());
        QVERIFY(registry.isBot(std::nullopt, 900));
    }

    // Whatever spelling was read, writing uses one fixed set of keys. The user id is left out when
    // it is missing, below 1 or not a number; the other keys are always there with their defaults.
    void entryReading_data()
    {
        QTest::addColumn<QJsonObject>("json");
        QTest::addColumn<QJsonObject>("written");
        QTest::newRow("defaults") << QJsonObject{}
                                  << QJsonObject{{"bot_number", ""}, {"type", "general"}, {"name", ""}, {"allow_calls", false}, {"show_presence", false}};
        QTest::newRow("user id below 1 dropped") << QJsonObject{{"bot_number", "1"}, {"user_id", 0}, {"allowCalls", true}}
                                                 << QJsonObject{{"bot_number", "1"}, {"type", "general"}, {"name", ""}, {"allow_calls", true}, {"show_presence", false}};
        // The text "12" becomes the number 12, the text "true" does not count as true, and `type`
        // wins over `bot_type` when both are present.
        QTest::newRow("numeric text id, truthy text is not true")
            << QJsonObject{{"bot_number", "1"}, {"user_id", "12"}, {"allow_calls", "true"}, {"type", "tasks"}, {"bot_type", "x"}}
            << QJsonObject{{"bot_number", "1"}, {"user_id", 12}, {"type", "tasks"}, {"name", ""}, {"allow_calls", false}, {"show_presence", false}};
        QTest::newRow("id that does not parse") << QJsonObject{{"bot_number", "1"}, {"user_id", "abc"}}
                                                << QJsonObject{{"bot_number", "1"}, {"type", "general"}, {"name", ""}, {"allow_calls", false}, {"show_presence", false}};
    }

    void entryReading()
    {
        QFETCH(QJsonObject, json);
        QFETCH(QJsonObject, written);
        QCOMPARE(BotContactEntry::fromJson(json).toJson(), written);
    }

    void bootstrapStepLoadsThenRefreshes()
    {
        _f->sandbox.prefs().setString(kKey, listText(QJsonArray{QJsonObject{{"bot_number", "0000000005"}}}));
        BotContactRegistry registry(_f->sandbox.prefs());
        await(loadBotContactsAfterSignIn(registry, *_f->api));
        // The step returns once the stored list is in; the refresh has not changed it yet.
        QCOMPARE(numbersOf(registry.entries()), QStringList{"0000000005"});
        // The refresh then brings the four entries of a plain sync, so the stored 0000000005,
        // neither built in nor sent by the service, is gone. Had it been kept, there would be
        // five.
        QTRY_COMPARE(registry.entries().size(), 4);
        QCOMPARE(_f->server.requestsTo(QStringLiteral("GET"), QStringLiteral("/api/v1/bots")).size(), 1);
    }
};

CORVESSA_TEST(BotContactsTest)
#include "tst_bot_contacts.moc"
