// The broadcast list records and their REST client against the stand-in: what each answer shape
// reads as, which answers fail and with what words, and what each request carries.
#include "features/broadcast_lists/broadcast_repository.h"
#include "stand_api_fixture.h"
#include "stand_control.h"
#include "test_registry.h"

#include <QJsonArray>
#include <QTest>

namespace {

// An entry that passes the strict reading, for tests to break one key at a time. The two dates
// differ in form, one with fractional seconds and one without, so both have to parse. There is no
// "recipient_count", so the count comes from the recipients unless a test adds one.
QJsonObject listJson(qint64 id, const QJsonArray &recipients = {})
{
    return {{"id", id},
            {"name", QStringLiteral("List %1").arg(id)},
            {"description", QJsonValue()},
            {"recipients", recipients},
            {"created_at", "2026-12-01T10:00:00.000000Z"},
            {"updated_at", "2026-12-02T10:00:00Z"}};
}

// Ids start at 2: a count of 2 gives users 2 and 3, and 0 gives an empty array.
QJsonArray recipientsJson(int count)
{
    QJsonArray recipients;
    for (int i = 1; i <= count; ++i)
        recipients.append(QJsonObject{{"id", i + 1}, {"name", QStringLiteral("User %1").arg(i + 1)}, {"avatar_url", QJsonValue()}, {"phone", "0241234567"}});
    return recipients;
}

// Takes the bytes as they are, so a test can answer with an empty body or with JSON that is not an
// object.
StandResponse rawAnswer(const QByteArray &body, int status = 200, const QByteArray &type = "application/json")
{
    StandResponse response;
    response.status = status;
    response.body = body;
    response.contentType = type;
    return response;
}

// A repository over the REST client, with a token for user 1 saved before any request. As a member
// of the derived struct, `repository` is destroyed before the base's `api`, which it was built on.
struct BroadcastApiFixture : StandApiFixture {
    BroadcastApiFixture()
    {
        if (start())
            await(api->saveToken(server.world().issueToken(1)));
        repository = std::make_unique<BroadcastRepository>(*api);
    }
    void answerLists(const StandResponse &response)
    {
        server.overrideRoute("GET", "/api/v1/broadcast-lists", [response](const StandRequest &) { return response; });
    }
    // The failure text of `task`, "" when it succeeded.
    template <typename T>
    QString failureOf(QCoro::Task<T> task)
    {
        // Awaiting the task brings its exception out here, whatever its type. The result of a
        // successful call is dropped.
        try {
            (void)await(std::move(task));
        } catch (...) {
            return describeException(std::current_exception());
        }
        return {};
    }
    // With no such request this gives an empty object, in which any key is absent. A test that
    // checks for a missing key therefore needs other proof that the request went out.
    [[nodiscard]] QJsonObject lastBody(const QString &method, const QString &path) const
    {
        const QList<StandRequest> sent = server.requestsTo(method, path);
        return sent.isEmpty() ? QJsonObject() : sent.last().json();
    }
    std::unique_ptr<BroadcastRepository> repository;
};

} // namespace

// Each test builds its own fixture, so lists made or faults set in one do not reach the next. A
// slot ending in _data supplies the rows for the slot of the same name.
class BroadcastRepositoryTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void listsUnwrapFromEachShape_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QList<qint64>>("ids");
        const QJsonArray two{listJson(4), listJson(9)};
        QTest::newRow("data list") << QJsonDocument(QJsonObject{{"data", two}}).toJson() << QList<qint64>{4, 9};
        QTest::newRow("bare list") << QJsonDocument(two).toJson() << QList<qint64>{4, 9};
        // An object under "data" is not taken as a single list. Like the text and the empty body
        // below, it reads as no lists and not as a failure.
        QTest::newRow("data object") << QByteArray(R"({"data":{"id":1}})") << QList<qint64>{};
        QTest::newRow("text") << QByteArray(R"("no lists here")") << QList<qint64>{};
        QTest::newRow("empty body") << QByteArray() << QList<qint64>{};
    }
    void listsUnwrapFromEachShape()
    {
        QFETCH(QByteArray, body);
        QFETCH(QList<qint64>, ids);
        BroadcastApiFixture f;
        f.answerLists(rawAnswer(body));
        QList<qint64> read;
        for (const BroadcastList &list : await(f.repository->getBroadcastLists()))
            read.append(list.id);
        QCOMPARE(read, ids);
    }

    // A `recipients` of -1 stands for no "recipients" key at all, and an undefined `count` for no
    // "recipient_count" key. A count that is given wins even when the array is shorter, as in 12
    // with 2, while a null one falls back to the array's size.
    void recipientCountFallsBackToTheRecipients_data()
    {
        QTest::addColumn<QJsonValue>("count");
        QTest::addColumn<int>("recipients");
        QTest::addColumn<qint64>("expected");
        QTest::newRow("12 with 2") << QJsonValue(12) << 2 << qint64(12);
        QTest::newRow("none with 3") << QJsonValue(QJsonValue::Undefined) << 3 << qint64(3);
        QTest::newRow("neither") << QJsonValue(QJsonValue::Undefined) << -1 << qint64(0);
        QTest::newRow("null with 2") << QJsonValue() << 2 << qint64(2);
    }
    void recipientCountFallsBackToTheRecipients()
    {
        QFETCH(QJsonValue, count);
        QFETCH(int, recipients);
        QFETCH(qint64, expected);
        // For -1 this builds the entry with an empty array, and the next step removes the key,
        // which is a different case from an empty list.
        QJsonObject list = listJson(3, recipientsJson(qMax(recipients, 0)));
        if (recipients < 0)
            list.remove("recipients");
        if (!count.isUndefined())
            list.insert("recipient_count", count);
        BroadcastApiFixture f;
        f.answerLists(StandResponse::json(QJsonObject{{"data", QJsonArray{list}}}));
        const QList<BroadcastList> read = await(f.repository->getBroadcastLists());
        QCOMPARE(read.size(), 1);
        QCOMPARE(read.first().recipientCount, expected);
        QCOMPARE(read.first().recipients.size(), qMax(recipients, 0));
        QVERIFY(!read.first().description.has_value());
    }

    // One entry that breaks the strict reading fails the whole load, never a partial list.
    void oneUnreadableEntryFailsTheLoad_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<bool>("inRecipient");
        QTest::newRow("list id as text") << "id" << QJsonValue("7") << false;
        QTest::newRow("recipient id as text") << "id" << QJsonValue("7") << true;
        QTest::newRow("updated_at null") << "updated_at" << QJsonValue() << false;
        QTest::newRow("updated_at absent") << "updated_at" << QJsonValue(QJsonValue::Undefined) << false;
        QTest::newRow("updated_at no date") << "updated_at" << QJsonValue("yesterday") << false;
        QTest::newRow("created_at absent") << "created_at" << QJsonValue(QJsonValue::Undefined) << false;
        QTest::newRow("name a number") << "name" << QJsonValue(5) << false;
        QTest::newRow("recipient phone a number") << "phone" << QJsonValue(241234567) << true;
        QTest::newRow("count as text") << "recipient_count" << QJsonValue("2") << false;
    }
    void oneUnreadableEntryFailsTheLoad()
    {
        QFETCH(QString, key);
        QFETCH(QJsonValue, value);
        QFETCH(bool, inRecipient);
        QJsonArray recipients = recipientsJson(2);
        // Picks what to break: the second recipient or the list itself. The recipient taken out
        // here is a copy, so changing it does not yet change the array.
        QJsonObject broken = inRecipient ? recipients.at(1).toObject() : listJson(8, recipients);
        if (value.isUndefined())
            broken.remove(key);
        else
            broken.insert(key, value);
        // Puts the broken recipient back into the array and wraps it in a list, so that `broken`
        // is a list entry in both cases.
        if (inRecipient) {
            recipients.replace(1, broken);
            broken = listJson(8, recipients);
        }
        BroadcastApiFixture f;
        // A readable list comes first, so the failure shows that one bad entry costs the good one
        // as well.
        f.answerLists(StandResponse::json(QJsonObject{{"data", QJsonArray{listJson(2), broken}}}));
        const QString failure = f.failureOf(f.repository->getBroadcastLists());
        QVERIFY2(failure.startsWith(QStringLiteral("Failed to load broadcast lists: ")), qPrintable(failure));
        // The message has to name the key that could not be read, also when it sits inside a
        // recipient.
        QVERIFY2(failure.contains(key), qPrintable(failure));
    }

    // "phone" may be missing from a recipient, though a number in its place fails the load in the
    // test above. The relative avatar path is kept as sent.
    void aRecipientWithoutPhoneReads()
    {
        QJsonArray recipients = recipientsJson(1);
        QJsonObject recipient = recipients.at(0).toObject();
        recipient.remove("phone");
        recipient.insert("avatar_url", "avatars/5.png");
        BroadcastApiFixture f;
        f.answerLists(StandResponse::json(QJsonArray{listJson(1, QJsonArray{recipient})}));
        const QList<BroadcastList> read = await(f.repository->getBroadcastLists());
        QCOMPARE(read.first().recipients.first().avatarUrl, std::optional<QString>(QStringLiteral("avatars/5.png")));
    }

    // The stand's own scripted answers, and the words each failure is reported with.
    void eachFailureIsWorded_data()
    {
        QTest::addColumn<QStringList>("script");
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("expected");
        QTest::newRow("lists 500 with message") << QStringList{"500", "Lists", "are", "down"} << "lists" << "Failed to load broadcast lists (HTTP 500): Lists are down";
        QTest::newRow("lists 500 without message") << QStringList{"500-bare"} << "lists" << "Failed to load broadcast lists (HTTP 500): ";
        QTest::newRow("lists text id") << QStringList{"text-id"} << "lists" << "Failed to load broadcast lists: id is missing or not an integer";
        QTest::newRow("one list missing updated_at") << QStringList{"no-updated-at"} << "one" << "Failed to load broadcast list: updated_at";
        QTest::newRow("one list html") << QStringList{"html"} << "one" << "Failed to load broadcast list: ";
        QTest::newRow("delete unknown") << QStringList{"ok"} << "delete" << "Failed to delete broadcast list: ";
        QTest::newRow("update unknown") << QStringList{"ok"} << "update" << "Failed to update broadcast list: ";
        QTest::newRow("create refused") << QStringList{"ok"} << "create" << "Failed to create broadcast list: ";
        QTest::newRow("send unknown") << QStringList{"ok"} << "send" << "Failed to send message: ";
    }
    void eachFailureIsWorded()
    {
        QFETCH(QStringList, script);
        QFETCH(QString, operation);
        QFETCH(QString, expected);
        BroadcastApiFixture f;
        // Made before the script takes effect, so that the create is answered normally and the
        // "one" rows have a real id to ask for.
        const auto kept = await(f.repository->createBroadcastList("Friends", std::nullopt, {2, 3}));
        QVERIFY(kept);
        QVERIFY(StandControlCommand::runWords(f.server, QStringList{"broadcast-lists-answer"} + script).ok);
        QString failure;
        if (operation == u"lists")
            failure = f.failureOf(f.repository->getBroadcastLists());
        else if (operation == u"one")
            failure = f.failureOf(f.repository->getBroadcastList(kept->id));
        else if (operation == u"delete")
            failure = f.failureOf(f.repository->deleteBroadcastList(9999));
        else if (operation == u"update")
            failure = f.failureOf(f.repository->updateBroadcastList(9999, "X", std::nullopt, {2}));
        else if (operation == u"create")
            failure = f.failureOf(f.repository->createBroadcastList("Nobody", std::nullopt, {424242}));
        else
            failure = f.failureOf(f.repository->sendMessage(9999, QStringLiteral("Hi"), std::nullopt));
        // Compares the part before the first colon, such as "Failed to load broadcast lists (HTTP
        // 500)". The full check after it then fails alone when only the detail is wrong.
        QVERIFY2(failure.startsWith(expected.section(u':', 0, 0)), qPrintable(failure));
        QVERIFY2(failure.startsWith(expected), qPrintable(failure));
        QVERIFY2(!failure.contains(u"internal"), qPrintable(failure));
        // The text form a toast shows after its prefix.
        QVERIFY(!expected.startsWith(u"Exception"));
    }

    void aFailureIsShownWithItsTextForm()
    {
        BroadcastApiFixture f;
        try {
            await(f.repository->deleteBroadcastList(777));
            QFAIL("deleting an unknown list succeeded");
        } catch (...) {
            // broadcastFailureText puts "Exception: " before the repository's message, a prefix
            // that the texts from failureOf do not have.
            QVERIFY(broadcastFailureText(std::current_exception()).startsWith(QStringLiteral("Exception: Failed to delete broadcast list: ")));
        }
    }

    void anHtmlListsBodyGivesNoLists()
    {
        BroadcastApiFixture f;
        QVERIFY(await(f.repository->createBroadcastList("Friends", std::nullopt, {2})));
        f.server.world().broadcastLists.fault = StandBroadcastLists::Fault::html;
        // One list exists, yet an HTML body reads as none. Loading a single list fails on the same
        // answer, as the "one list html" row expects.
        QVERIFY(await(f.repository->getBroadcastLists()).isEmpty());
    }

    void requestsCarryWhatIsGiven()
    {
        BroadcastApiFixture f;
        const auto created = await(f.repository->createBroadcastList("Family", QStringLiteral("Near and far"), {3, 2}));
        QVERIFY(created);
        // The whole body is compared, so an extra key would fail as well, and the recipients must
        // keep the order given, 3 before 2.
        QCOMPARE(f.lastBody("POST", "/api/v1/broadcast-lists"),
                 (QJsonObject{{"name", "Family"}, {"description", "Near and far"}, {"recipients", QJsonArray{3, 2}}}));
        QCOMPARE(created->recipients.size(), 2);
        QCOMPARE(created->recipients.at(0).id, qint64(3));
        QCOMPARE(created->recipientCount, qint64(2));

        const auto updated = await(f.repository->updateBroadcastList(created->id, "Family", std::nullopt, {2}));
        QVERIFY(updated);
        QVERIFY(!f.lastBody("PUT", QStringLiteral("/api/v1/broadcast-lists/%1").arg(created->id)).contains("description"));
        // The list was made with a description. Updating without the key leaves it with none, so
        // an update does not keep the old text.
        QVERIFY(!updated->description);
        QCOMPARE(await(f.repository->getBroadcastList(created->id)).recipientCount, qint64(1));
    }

    // No attachments, or an empty list of them: the body holds the text alone.
    void sendCarriesOnlyWhatIsGiven_data()
    {
        QTest::addColumn<bool>("emptyAttachmentList");
        QTest::newRow("no attachments") << false;
        QTest::newRow("an empty attachment list") << true;
    }
    void sendCarriesOnlyWhatIsGiven()
    {
        QFETCH(bool, emptyAttachmentList);
        BroadcastApiFixture f;
        const auto list = await(f.repository->createBroadcastList("Friends", std::nullopt, {2, 3}));
        // Tells apart an absent optional from one that holds an empty list. Both have to lead to a
        // body without an attachments key.
        const auto ids = emptyAttachmentList ? std::optional<QList<qint64>>(QList<qint64>{}) : std::nullopt;
        const QJsonObject answer = await(f.repository->sendMessage(list->id, QStringLiteral("Hello all"), ids));
        QCOMPARE(f.lastBody("POST", QStringLiteral("/api/v1/broadcast-lists/%1/send").arg(list->id)), (QJsonObject{{"body", "Hello all"}}));
        QCOMPARE(answer.value("sent_messages").toArray().size(), 2);
    }

    void aSendAnswerThatIsNoObjectReadsAsSent()
    {
        BroadcastApiFixture f;
        // The override answers for any id, so list 5 need not exist. An answer that is not an
        // object is replaced by the fixed message object expected below.
        f.server.overrideRoute("POST", "/api/v1/broadcast-lists/{id}/send", [](const StandRequest &) { return StandResponse::json(QJsonArray{1, 2}); });
        QCOMPARE(await(f.repository->sendMessage(5, QStringLiteral("Hi"), std::nullopt)), (QJsonObject{{"message", "Message sent successfully"}}));
    }

    // The service made the list but its answer cannot be read: no failure, so the form does not
    // offer a retry that would make a second list.
    void aCreateWithAnUnreadableAnswerIsDone()
    {
        BroadcastApiFixture f;
        f.server.world().broadcastLists.fault = StandBroadcastLists::Fault::noCreatedAt;
        QVERIFY(!await(f.repository->createBroadcastList("Friends", std::nullopt, {2, 3})).has_value());
        // The fault has to go before the lists are read back, because an entry without
        // "created_at" fails the whole load.
        f.server.world().broadcastLists.fault = StandBroadcastLists::Fault::none;
        QCOMPARE(await(f.repository->getBroadcastLists()).size(), 1);
    }

    // A send whose answer never came may have reached everyone: the failure says so.
    void aTimedOutSendIsMarkedMaybeDone()
    {
        BroadcastApiFixture f;
        const auto list = await(f.repository->createBroadcastList("Friends", std::nullopt, {2}));
        f.server.overrideRoute("POST", "/api/v1/broadcast-lists/{id}/send", [](const StandRequest &) { return StandResponse::hang(); });
        // Empty while the send is pending, then false when it succeeded, or the exception's
        // maybeDone() when it failed. Shared ownership keeps it alive for the coroutine even if
        // the test returns early.
        auto pending = std::make_shared<std::optional<bool>>();
        // The task and the outcome are passed as parameters, not captured. Parameters are moved
        // into the coroutine's frame, while captures would go with the temporary lambda at the end
        // of this statement, before the send has finished.
        [](QCoro::Task<QJsonObject> send, std::shared_ptr<std::optional<bool>> outcome) -> QCoro::Task<> {
            try {
                (void)co_await std::move(send);
                *outcome = false;
            } catch (const BroadcastException &e) {
                *outcome = e.maybeDone();
            }
        }(f.repository->sendMessage(list->id, QStringLiteral("Hi"), std::nullopt), pending);
        QTRY_COMPARE(f.server.requestsTo("POST", QStringLiteral("/api/v1/broadcast-lists/%1/send").arg(list->id)).size(), 1);
        // Moves the sandbox clock forward, so the timeout comes without the test waiting for it in
        // real time.
        f.sandbox.clock().advance(31'000);
        QTRY_VERIFY(pending->has_value());
        QVERIFY(**pending);
    }
};

CORVESSA_TEST(BroadcastRepositoryTest)
#include "tst_broadcast_repository.moc"
