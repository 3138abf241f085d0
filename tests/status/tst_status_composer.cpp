/*
 * Checks the rules behind composing a status: background colour texts, the audience choice and its
 * wording, the preset read from settings JSON, the video trim limit, and the alerts sent to
 * mentioned contacts. No window or server takes part; the rule functions are called directly with
 * literal values, and the mention test passes in two small coroutines in place of the network
 * calls. Table rows come from the slots ending in _data, which Qt Test runs before the slot of the
 * same name, and each row then becomes one run of that slot. No state is shared between the tests,
 * so their order does not matter.
 */
#include "features/status/status_composer_rules.h"
#include "test_registry.h"
#include "test_support.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

namespace {

// Wraps either kind of top-level JSON in a value, since a document has to be asked for its array
// or its object explicitly. Text that does not parse gives an empty object rather than a failure,
// so a typo in a row would look like an answer without an id.
QJsonValue composerJson(const char *text)
{
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray(text));
    return document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object());
}

} // namespace

class StatusComposerTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void colourTexts()
    {
        // The expected texts fix the format too: a hash sign and six lowercase hex digits.
        // Reordering the colours breaks these checks, and index 9 needs at least ten entries.
        QCOMPARE(statusColourText(kStatusBackgroundColours.at(0)), QStringLiteral("#00a884"));
        QCOMPARE(statusColourText(kStatusBackgroundColours.at(8)), QStringLiteral("#0984e3"));
        QCOMPARE(statusColourText(kStatusBackgroundColours.at(9)), QStringLiteral("#ff6348"));
    }

    void audienceSummaries_data()
    {
        QTest::addColumn<QString>("privacy");
        QTest::addColumn<QList<qint64>>("included");
        QTest::addColumn<QList<qint64>>("excluded");
        QTest::addColumn<QString>("summary");
        QTest::newRow("only, nobody") << "only_share_with" << QList<qint64>{} << QList<qint64>{} << "Only selected people…";
        QTest::newRow("only, three") << "only_share_with" << QList<qint64>{1, 2, 3} << QList<qint64>{} << "Only 3 contact(s)";
        QTest::newRow("except two") << "contacts_except" << QList<qint64>{} << QList<qint64>{4, 5} << "All contacts except 2";
        QTest::newRow("except nobody") << "contacts_except" << QList<qint64>{} << QList<qint64>{} << "All contacts";
        QTest::newRow("everyone") << "everyone" << QList<qint64>{} << QList<qint64>{} << "Everyone";
        QTest::newRow("contacts") << "contacts" << QList<qint64>{} << QList<qint64>{} << "All contacts";
        // An unrecognised privacy word reads as all contacts, and the included id 1 leaves no
        // trace in the wording.
        QTest::newRow("unknown word") << "friends" << QList<qint64>{1} << QList<qint64>{} << "All contacts";
    }
    void audienceSummaries()
    {
        QFETCH(QString, privacy);
        QFETCH(QList<qint64>, included);
        QFETCH(QList<qint64>, excluded);
        QFETCH(QString, summary);
        QCOMPARE(StatusAudienceRules::summary({privacy, included, excluded}), summary);
    }

    // Only selected, three people, over to except and back keeps the three; saving under except
    // drops them; "All my contacts" empties both at once.
    void editorRadioRules()
    {
        using namespace StatusAudienceRules;
        StatusAudienceChoice working = choose({}, QStringLiteral("only_share_with"));
        QVERIFY(!canSave(working));
        QCOMPARE(onlySubtitle(working), QStringLiteral("Tap Choose…"));
        working.included = {3, 4, 5};
        // The inner call switches to except and the outer one switches back, so a choose() that
        // cleared the list it leaves would lose 3, 4 and 5 here.
        working = choose(choose(working, QStringLiteral("contacts_except")), QStringLiteral("only_share_with"));
        QCOMPARE(working.included, (QList<qint64>{3, 4, 5}));
        QCOMPARE(onlySubtitle(working), QStringLiteral("3 selected"));
        working = choose(working, QStringLiteral("contacts_except"));
        QCOMPARE(exceptSubtitle(working), QStringLiteral("Optional"));
        QCOMPARE(saved(working), (StatusAudienceChoice{QStringLiteral("contacts_except"), {}, {}}));
        working.excluded = {9};
        QCOMPARE(exceptSubtitle(working), QStringLiteral("1 excluded"));
        // Both lists are filled at this point, included with 3, 4, 5 and excluded with 9, because
        // the saved result was not assigned back to working. That makes the check below cover the
        // emptying of each.
        const StatusAudienceChoice all = choose(working, QStringLiteral("contacts"));
        QVERIFY(all.included.isEmpty() && all.excluded.isEmpty());
    }

    void presets_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("privacy");
        QTest::addColumn<QList<qint64>>("included");
        // The number 5 and the numeric text "7" are kept as ids, while "x" and 0 are dropped.
        QTest::newRow("ids mixed") << QByteArray(R"({"privacy":"only_share_with","included_user_ids":[5,"7","x",0]})") << "only_share_with"
                                   << QList<qint64>{5, 7};
        QTest::newRow("nothing") << QByteArray("{}") << "contacts" << QList<qint64>{};
        QTest::newRow("settings words") << QByteArray(R"({"privacy":"my_contacts_except"})") << "contacts_except" << QList<qint64>{};
        // The ids arrive as the text "[1]" instead of an array, and the expected list is empty.
        QTest::newRow("everyone stays") << QByteArray(R"({"privacy":"everyone","included_user_ids":"[1]"})") << "everyone" << QList<qint64>{};
    }
    void presets()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, privacy);
        QFETCH(QList<qint64>, included);
        const StatusAudienceChoice preset = StatusAudienceRules::presetFrom(QJsonDocument::fromJson(json).object());
        QCOMPARE(preset.privacy, privacy);
        QCOMPARE(preset.included, included);
    }

    void startAnswers_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<qint64>("id");
        QTest::newRow("data id") << QByteArray(R"({"data":{"id":12}})") << qint64(12);
        // A fractional id is cut down, not rounded: 13.7 gives 13.
        QTest::newRow("data conversation_id") << QByteArray(R"({"data":{"conversation_id":13.7}})") << qint64(13);
        QTest::newRow("nested conversation, text 42") << QByteArray(R"({"data":{"conversation":{"id":"42"}}})") << qint64(42);
        // An id that is present but unusable ends the search, so neither the nested 5 nor the
        // outer 6 is taken.
        QTest::newRow("data id abc stops") << QByteArray(R"({"data":{"id":"abc","conversation":{"id":5}},"id":6})") << qint64(0);
        QTest::newRow("own id") << QByteArray(R"({"id":"9"})") << qint64(9);
        QTest::newRow("a list") << QByteArray("[1]") << qint64(0);
    }
    void startAnswers()
    {
        QFETCH(QByteArray, json);
        QFETCH(qint64, id);
        // An answer without an id is compared as 0, which is why the rows expecting none carry 0.
        QCOMPARE(parseConversationIdFromStartResponse(composerJson(json.constData())).value_or(0), id);
    }

    void videoTrimLimit_data()
    {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<int>("limit");
        QTest::addColumn<bool>("trim");
        // A part of a second over the limit is tolerated: 180.9 passes at 180, a full 181 does
        // not.
        QTest::newRow("180.9 s of 180") << 180.9 << 180 << false;
        QTest::newRow("181 s of 180") << 181.0 << 180 << true;
        QTest::newRow("61 s of 60") << 61.0 << 60 << true;
    }
    void videoTrimLimit()
    {
        QFETCH(double, seconds);
        QFETCH(int, limit);
        QFETCH(bool, trim);
        QCOMPARE(statusVideoNeedsTrim(seconds, limit), trim);
    }

    // Three targets, the second's conversation fails: alerts go to the first and third, and the
    // toast counts those sent.
    void mentionAlertsCountWhatWasSent()
    {
        QList<qint64> messagedConversations;
        QStringList bodies;
        // The throw happens inside a coroutine, so it surfaces where the task is awaited. Other
        // users get their id plus 100 as conversation, making 10 into 110 and 30 into 130.
        const auto start = [](qint64 userId) -> QCoro::Task<QJsonValue> {
            if (userId == 20)
                throw CorvessaException(QStringLiteral("Failed to start conversation"));
            co_return QJsonObject{{"data", QJsonObject{{"id", userId + 100}}}};
        };
        const auto send = [&messagedConversations, &bodies](qint64 conversationId, QString body, qint64 statusId) -> QCoro::Task<> {
            bodies.append(QStringLiteral("%1 %2").arg(body).arg(statusId));
            messagedConversations.append(conversationId);
            co_return;
        };
        // Has to be set up before the call, and the test fails if this exact warning never comes.
        QTest::ignoreMessage(QtWarningMsg, "Failed to send status mention alert to 20: Failed to start conversation");
        const int sent = await(sendStatusMentionAlerts({{10, "A", {}}, {20, "B", {}}, {30, "C", {}}}, 77, start, send));
        QCOMPARE(sent, 2);
        QCOMPARE(messagedConversations, (QList<qint64>{110, 130}));
        QCOMPARE(bodies, QStringList(2, QStringLiteral("You were mentioned in my status 77")));
        QCOMPARE(statusPostedMessage(3, sent), QStringLiteral("Status posted. Mention alerts sent to 2 of 3 contact(s)."));
        QCOMPARE(statusPostedMessage(3, 3), QStringLiteral("Status posted. Mention alerts sent to 3 contact(s)."));
        QCOMPARE(statusPostedMessage(0, 0), QStringLiteral("Status posted successfully"));
    }
};

// The moc include that follows is needed because the Q_OBJECT class is declared in a .cpp file.
CORVESSA_TEST(StatusComposerTest)
#include "tst_status_composer.moc"
