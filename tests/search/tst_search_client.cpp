/*
 * Checks how the JSON of a search answer becomes named buckets of hits, how ids, display texts and
 * tap targets are read from a hit, and what the search request looks like when it arrives. The
 * tests of reading work on JSON literals alone: a data row holds raw JSON and the expected result
 * flattened to one string. The tests of requests start a local server through StandApiFixture,
 * store an auth token and then search through SearchRepository. They build a new fixture on each
 * run, so route overrides and logged requests do not carry over from one to the next.
 */
#include "core/json/json_reader.h"
#include "core/session/session_keys.h"
#include "data/chats/hidden/hidden_chat_service.h"
#include "features/search/search_hit_readers.h"
#include "features/search/search_hit_target.h"
#include "features/search/search_normalizer.h"
#include "features/search/search_repository.h"
#include "stand_api_fixture.h"
#include "test_registry.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

namespace {

// A text that does not parse, or whose top level is not an object, gives an empty object here. A
// typo in a literal therefore shows up as an empty answer, not as a parse error.
QJsonObject objectOf(const char *json)
{
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

// "bucket:hit ids" per bucket, the hit named by its "id" (or "-" without one).
QString describe(const SearchBuckets &buckets)
{
    QStringList parts;
    // Buckets and hits are written in the order they are stored, so the expected strings check the
    // order as well as the content.
    for (const SearchBucket &bucket : buckets) {
        QStringList ids;
        // Ids may be numbers or texts in the JSON; asText brings both to text, so a hit with the
        // number 1 reads as "1".
        for (const QJsonObject &hit : bucket.hits)
            ids.append(Json::asText(hit.value(QStringLiteral("id"))).value_or(QStringLiteral("-")));
        // A bucket without hits still leaves its name and colon. That keeps "messages:" (one empty
        // bucket) apart from "" (no bucket at all).
        parts.append(bucket.name + QLatin1Char(':') + ids.join(u','));
    }
    return parts.join(u' ');
}

// Uses a word for a missing id, so that it cannot be mistaken for an id of 0.
QString idText(std::optional<qint64> id)
{
    return id ? QString::number(*id) : QStringLiteral("none");
}

} // namespace

// The reading of every search answer: the two forms of "results", the ids of a hit in all their
// key forms, the names and subtitles of both result lists, and the request as the service gets it.
class SearchClientTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void normalises_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("buckets");
        // A missing key, a number, a text and an empty list all give no bucket, and none of them
        // is an error.
        QTest::newRow("no results key") << QByteArray(R"({"query":"x"})") << "";
        QTest::newRow("results a number") << QByteArray(R"({"results":7})") << "";
        QTest::newRow("results a text") << QByteArray(R"({"results":"none"})") << "";
        QTest::newRow("empty list") << QByteArray(R"({"results":[]})") << "";
        // An unknown type and a missing type end in the same bucket, "other", in the order of the
        // hits: 2, then 3.
        QTest::newRow("user, unknown kind, no type") << QByteArray(R"({"results":[{"type":"user","id":1},{"type":"robot","id":2},{"id":3}]})")
                                                     << "users:1 other:2,3";
        // The number, the text and the null are skipped without ending the read; the group between
        // them is still found.
        QTest::newRow("non-object hits dropped") << QByteArray(R"({"results":[5,"x",{"type":"group","id":4},null]})") << "groups:4";
        // The singular type of a hit becomes a plural bucket name. The expected buckets stand in
        // the order their kinds first appear, and message 6, though last in the list, joins
        // message 9 in the bucket already made.
        QTest::newRow("every kind of the list form")
            << QByteArray(R"({"results":[{"type":"message","id":9},{"type":"contact","id":8},{"type":"conversation","id":7},{"type":"message","id":6}]})")
            << "messages:9,6 contacts:8 conversations:7";
        // A single object where a list is expected counts as a list of one hit.
        QTest::newRow("a lone group object") << QByteArray(R"({"results":{"groups":{"id":4}}})") << "groups:4";
        QTest::newRow("number and object in messages") << QByteArray(R"({"results":{"messages":[3,{"id":5}]}})") << "messages:5";
        // In the object form the key itself makes the bucket, even with no hits. The empty list
        // above has no such key, so it gives none.
        QTest::newRow("an empty bucket is a bucket") << QByteArray(R"({"results":{"messages":[]}})") << "messages:";
    }
    void normalises()
    {
        QFETCH(QByteArray, answer);
        QFETCH(QString, buckets);
        QCOMPARE(describe(SearchNormalizer::normalize(QJsonDocument::fromJson(answer).object())), buckets);
        // Takes no data from the row: with no answer at all, the normalizer gives no buckets.
        QVERIFY(SearchNormalizer::normalize(std::nullopt).isEmpty());
    }

    // Person, conversation, group and message ids of one hit; "none" for no id.
    void readsIds_data()
    {
        QTest::addColumn<QByteArray>("hit");
        QTest::addColumn<QString>("ids"); // person/conversation/group/message
        // The prefix tells whose id it is. The conversation reader takes the 17, while the person
        // and group readers leave the same "id" alone.
        QTest::newRow("prefixed conversation") << QByteArray(R"({"id":"conversation_17"})") << "none/17/none/none";
        // A bare id names no kind, so both the person and the group reader accept it. The
        // conversation and message readers do not.
        QTest::newRow("bare number") << QByteArray(R"({"id":17})") << "17/none/17/none";
        // Once "id" carries the person prefix, its remainder decides: "x12" is not a number, so
        // the result is no id and the usable "user_id" of 12 is not taken.
        QTest::newRow("unreadable prefixed user is final") << QByteArray(R"({"id":"user_x12","user_id":12})") << "none/none/none/none";
        // The conversation object ends the search for a conversation id even when it has no id of
        // its own, so the 5 in "conversation_5" is not reached.
        QTest::newRow("conversation object without id is final") << QByteArray(R"({"id":"conversation_5","conversation":{"title":"T"}})")
                                                                 << "none/none/none/none";
        // A text has to be a whole number to be an id. "12.0" fails, whereas the JSON number 12.9
        // in the next row is cut to 12.
        QTest::newRow("user_id text with a fraction") << QByteArray(R"({"user_id":"12.0"})") << "none/none/none/none";
        QTest::newRow("user_id number with a fraction") << QByteArray(R"({"user_id":12.9})") << "12/none/none/none";
        // Three sources compete here, 4, 9 and 5; the nested object wins over the other two, and
        // its text "4" is read as a number.
        QTest::newRow("user object first") << QByteArray(R"({"user":{"id":"4"},"user_id":9,"id":"user_5"})") << "4/none/none/none";
        // Unlike the conversation object above, a user object without an id does not end the
        // search, and "user_5" is read next.
        QTest::newRow("user object without id falls through") << QByteArray(R"({"user":{"name":"A"},"id":"user_5"})") << "5/none/none/none";
        // A null counts as absent. The text "31" is then a bare id, which the person and group
        // readers both accept.
        QTest::newRow("null user_id reads id") << QByteArray(R"({"user_id":null,"id":"31"})") << "31/none/31/none";
        // The group object without an id ends the group reader, while the person reader still
        // takes the bare 3 from the same hit.
        QTest::newRow("group object is final") << QByteArray(R"({"group":{"name":"G"},"id":3})") << "3/none/none/none";
        QTest::newRow("message ids") << QByteArray(R"({"message_id":"55","conversation_id":7})") << "none/7/none/55";
        // The prefixed "id" gives the message, and "group_id" gives the group beside it; the two
        // readers do not disturb each other.
        QTest::newRow("prefixed message") << QByteArray(R"({"id":"message_8","group_id":3})") << "none/none/3/8";
        QTest::newRow("message object") << QByteArray(R"({"message":{"id":21},"conversation":{"id":2}})") << "none/2/none/21";
    }
    void readsIds()
    {
        QFETCH(QByteArray, hit);
        QFETCH(QString, ids);
        const QJsonObject o = QJsonDocument::fromJson(hit).object();
        // All four readers run on each hit, so a row also fails when a reader claims an id that
        // belongs to another kind.
        QCOMPARE(QStringList({idText(SearchHitReaders::userId(o)), idText(SearchHitReaders::conversationId(o)), idText(SearchHitReaders::groupId(o)),
                              idText(SearchHitReaders::messageId(o))})
                     .join(u'/'),
                 ids);
    }

    // Name, subtitle and avatar in the screen's column and the sidebar's.
    void readsDisplayTexts_data()
    {
        QTest::addColumn<QByteArray>("hit");
        QTest::addColumn<QString>("screen");  // name|subtitle|avatar
        QTest::addColumn<QString>("sidebar");
        // A "name" that is present but empty ends the choice among the hit's own name keys, so
        // "display_name" is not used and the fallback word appears.
        QTest::newRow("empty name stops the chain") << QByteArray(R"({"name":"","display_name":"Ann"})") << "Unknown||" << "Unknown||";
        // The empty "name" stops the hit's own keys only; the names of nested objects are still
        // tried afterwards.
        QTest::newRow("nested name after an empty one") << QByteArray(R"({"name":"","contact":{"display_name":"Ann"}})") << "Ann||" << "Ann||";
        // The two columns differ on purpose of the expected values: the screen reads neither
        // conversation key, and the sidebar prefers "conversation_name" to the title inside the
        // object.
        QTest::newRow("conversation title only in the sidebar") << QByteArray(R"({"conversation":{"title":"Trip"},"conversation_name":"C"})")
                                                                << "Unknown||" << "C||";
        QTest::newRow("conversation object title") << QByteArray(R"({"conversation":{"title":"Trip"}})") << "Unknown||" << "Trip||";
        // The user object has no avatar, yet its presence settles the question: the group's
        // picture is not taken instead. Its phone serves as the subtitle.
        QTest::newRow("user avatar decides") << QByteArray(R"({"user":{"name":"Bo","phone":"024"},"group":{"avatar_url":"http:\/\/g/a.png"}})")
                                             << "Bo|024|" << "Bo|024|";
        QTest::newRow("group avatar") << QByteArray(R"({"name":"Club","group":{"avatar_url":"http:\/\/g/a.png"}})") << "Club||http://g/a.png"
                                      << "Club||http://g/a.png";
        // An empty "body" passes over "snippet" as well and goes to the phone, so "s" appears in
        // neither column.
        QTest::newRow("empty body falls to the phone") << QByteArray(R"({"name":"Al","body":"","snippet":"s","phone":"055"})") << "Al|055|"
                                                       << "Al|055|";
        // The sidebar takes "match_snippet" before the body of the message object; the screen
        // reads neither of them and has no subtitle.
        QTest::newRow("match snippet and message body in the sidebar")
            << QByteArray(R"({"title":"T","match_snippet":"m","message":{"body":"b"}})") << "T||" << "T|m|";
        QTest::newRow("message body in the sidebar") << QByteArray(R"({"title":"T","message":{"body":"b"}})") << "T||" << "T|b|";
        QTest::newRow("own avatar") << QByteArray(R"({"name":"Al","avatar_url":"http:\/\/a/1.png","user":{"avatar_url":"http:\/\/a/2.png"}})")
                                    << "Al||http://a/1.png" << "Al||http://a/1.png";
    }
    void readsDisplayTexts()
    {
        QFETCH(QByteArray, hit);
        QFETCH(QString, screen);
        QFETCH(QString, sidebar);
        const QJsonObject o = QJsonDocument::fromJson(hit).object();
        // Joins the three texts of one column. A missing avatar becomes an empty text, so the rows
        // cannot tell a missing avatar from an empty one.
        const auto line = [&o](SearchColumn column) {
            return QStringList({SearchHitReaders::name(o, column), SearchHitReaders::subtitle(o, column), SearchHitReaders::avatar(o).value_or(QString())})
                .join(u'|');
        };
        QCOMPARE(line(SearchColumn::screen), screen);
        QCOMPARE(line(SearchColumn::sidebar), sidebar);
    }

    // Where a tap leads, by kind and section.
    void tapTargets_data()
    {
        QTest::addColumn<QByteArray>("hit");
        QTest::addColumn<QString>("bucket");
        QTest::addColumn<QString>("sidebar");
        QTest::addColumn<QString>("screen");
        // The sidebar's target carries the message to jump to; the screen's target for the same
        // hit names the chat alone.
        QTest::newRow("message in a chat") << QByteArray(R"({"type":"message","id":55,"message_id":55,"conversation_id":7})") << "messages"
                                           << "conversation 7 at 55" << "conversation 7";
        // With both ids present the group wins, so conversation 7 does not appear in either
        // target.
        QTest::newRow("message in a group") << QByteArray(R"({"type":"message","message_id":55,"conversation_id":7,"group_id":3})") << "messages"
                                            << "group 3 at 55" << "group 3";
        // A person hit that already names a conversation leads straight to it, and the person's id
        // 4 is left out of the target.
        QTest::newRow("person with a conversation") << QByteArray(R"({"type":"user","id":4,"conversation_id":12})") << "contacts"
                                                    << "conversation 12" << "conversation 12";
        QTest::newRow("person") << QByteArray(R"({"type":"user","id":"user_4"})") << "contacts" << "person 4" << "person 4";
        // Without a "type" the name of the bucket decides the kind, which is why the bucket is
        // handed over with the hit.
        QTest::newRow("group by section") << QByteArray(R"({"id":"group_9"})") << "groups" << "group 9" << "group 9";
        QTest::newRow("no usable id") << QByteArray(R"({"type":"user","id":"user_x12"})") << "contacts" << "none" << "none";
    }
    void tapTargets()
    {
        QFETCH(QByteArray, hit);
        QFETCH(QString, bucket);
        QFETCH(QString, sidebar);
        QFETCH(QString, screen);
        const auto describeTarget = [](const SearchHitTarget &t) {
            // Indexed by the number of the kind, so the words must stay in the order of the
            // enumerators, and a new kind needs its word here.
            static const char *kinds[] = {"none", "conversation", "group", "person"};
            QString text = QString::fromLatin1(kinds[int(t.kind)]);
            if (t.kind != SearchHitTarget::Kind::none)
                text += QLatin1Char(' ') + QString::number(t.id);
            if (t.messageId)
                text += QStringLiteral(" at %1").arg(*t.messageId);
            return text;
        };
        const QJsonObject o = QJsonDocument::fromJson(hit).object();
        QCOMPARE(describeTarget(SearchHitTarget::of(o, bucket, SearchColumn::sidebar)), sidebar);
        QCOMPARE(describeTarget(SearchHitTarget::of(o, bucket, SearchColumn::screen)), screen);
    }

    // The query string as the stand-in logged it, for the filters given.
    void sendsRepeatedFilters_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("filters");
        // Keeps a missing filter list apart from an empty one, since a QStringList alone cannot
        // express both. The first two rows expect the same request from either.
        QTest::addColumn<bool>("givenFilters");
        QTest::addColumn<QString>("sent");
        QTest::newRow("no filters") << "abc" << QStringList() << false << "q=abc&limit=50";
        QTest::newRow("empty filters") << "abc" << QStringList() << true << "q=abc&limit=50";
        // The key is repeated for each filter, in list order, and stands between the query and the
        // limit.
        QTest::newRow("two filters") << "abc" << QStringList{"messages", "groups"} << true << "q=abc&filters=messages&filters=groups&limit=50";
        // The query is not trimmed: two spaces before and one after "ab" arrive as %20%20ab%20.
        QTest::newRow("spaces kept") << "  ab " << QStringList() << false << "q=%20%20ab%20&limit=50";
        // An empty query leaves out "q" altogether instead of sending it with no value.
        QTest::newRow("empty query") << "" << QStringList{"users"} << true << "filters=users&limit=50";
    }
    void sendsRepeatedFilters()
    {
        QFETCH(QString, query);
        QFETCH(QStringList, filters);
        QFETCH(bool, givenFilters);
        QFETCH(QString, sent);
        StandApiFixture f;
        QVERIFY(f.start());
        // The token has to be stored before the search, so that the request goes out as user 1.
        await(f.sandbox.secrets().write(SessionKeys::authToken, f.server.world().issueToken(1)));
        SearchRepository repository(*f.api);
        (void)await(repository.search(givenFilters ? std::optional<QStringList>(filters) : std::nullopt, query));
        const QList<StandRequest> requests = f.server.requestsTo("GET", "/api/v1/search");
        QCOMPARE(requests.size(), 1);
        // The fully encoded form keeps spaces visible as %20 in the comparison.
        QCOMPARE(requests.first().query.toString(QUrl::FullyEncoded), sent);
    }

    // The stand-in answers in every form the service may use; each reads to the same hits, and
    // the hidden chat's hits go in each.
    void everyAnswerFormReadsAlike_data()
    {
        QTest::addColumn<int>("form");
        QTest::addColumn<bool>("prefixed");
        QTest::newRow("object, bare ids") << int(StandSearch::Form::Object) << false;
        QTest::newRow("object, prefixed ids") << int(StandSearch::Form::Object) << true;
        QTest::newRow("list, bare ids") << int(StandSearch::Form::List) << false;
        QTest::newRow("list, prefixed ids") << int(StandSearch::Form::List) << true;
    }
    void everyAnswerFormReadsAlike()
    {
        QFETCH(int, form);
        QFETCH(bool, prefixed);
        StandApiFixture f;
        QVERIFY(f.start());
        await(f.sandbox.secrets().write(SessionKeys::authToken, f.server.world().issueToken(1)));
        // Sets the shape of the server's answer before the search: list or object, and ids with or
        // without their prefix.
        f.server.world().search = {StandSearch::Form(form), prefixed};
        StandChatWorld &chats = f.server.world().chats();
        StandChatWorld::Chat &withBen = chats.conversationBetween(1, 2);
        chats.addMessage(withBen, 2, QStringLiteral("zebra crossing at noon"));
        // Both the group's name and the message in it hold the search word, so this group should
        // give one group hit and one message hit.
        StandChatWorld::Chat &group = chats.createGroup(1, QStringLiteral("Zebra club"), QStringLiteral("group"), QString(), {1, 3});
        chats.addMessage(group, 3, QStringLiteral("zebra photos"));
        SearchRepository repository(*f.api);
        const QJsonObject answer = await(repository.search(std::nullopt, QStringLiteral("zebra")));
        const SearchBuckets buckets = SearchNormalizer::normalize(answer);
        QCOMPARE(SearchNormalizer::hitsOf(buckets, QStringLiteral("groups")).size(), 1);
        const QJsonObject clubHit = SearchNormalizer::hitsOf(buckets, QStringLiteral("groups")).first();
        QCOMPARE(SearchHitReaders::groupId(clubHit), std::optional<qint64>(group.id));
        QCOMPARE(SearchHitReaders::name(clubHit, SearchColumn::sidebar), QStringLiteral("Zebra club"));
        QList<QJsonObject> messages = SearchNormalizer::hitsOf(buckets, QStringLiteral("messages"));
        QCOMPARE(messages.size(), 2);
        // A set, because the order of the two message hits does not matter. Two hits that led to
        // the same chat would leave one entry and fail the comparison.
        QSet<QString> targets;
        for (const QJsonObject &hit : messages) {
            const SearchHitTarget target = SearchHitTarget::of(hit, QStringLiteral("messages"), SearchColumn::sidebar);
            QVERIFY(target.messageId.has_value());
            targets.insert(QStringLiteral("%1 %2").arg(int(target.kind)).arg(target.id));
        }
        QCOMPARE(targets, (QSet<QString>{QStringLiteral("%1 %2").arg(int(SearchHitTarget::Kind::conversation)).arg(withBen.id),
                                         QStringLiteral("%1 %2").arg(int(SearchHitTarget::Kind::group)).arg(group.id)}));

        // Locked on this device: its message hits go, whatever the form.
        const QJsonObject filtered = HiddenChatService::filterHiddenFromSearchResults(answer, {withBen.id});
        messages = SearchNormalizer::hitsOf(SearchNormalizer::normalize(filtered), QStringLiteral("messages"));
        QCOMPARE(messages.size(), 1);
        QCOMPARE(SearchHitTarget::of(messages.first(), QStringLiteral("messages"), SearchColumn::sidebar).id, group.id);
    }

    // A joined "filters" value is refused by the stand-in as the service does; an answer that is
    // not an object is a failure.
    void failures()
    {
        StandApiFixture f;
        QVERIFY(f.start());
        await(f.sandbox.secrets().write(SessionKeys::authToken, f.server.world().issueToken(1)));
        SearchRepository repository(*f.api);
        // The failure reaches the test as an exception from await. Without one, QFAIL ends the
        // test there, and the later steps do not run.
        try {
            (void)await(repository.search(QStringList{QStringLiteral("messages,groups")}, QStringLiteral("abc")));
            QFAIL("a joined filter was taken");
        } catch (const std::exception &e) {
            QVERIFY2(QString::fromUtf8(e.what()).startsWith(QStringLiteral("Failed to search: ")), e.what());
        }
        // The override replaces the built-in search route for the rest of this test, until the
        // next override of the same route.
        f.server.overrideRoute("GET", "/api/v1/search", [](const StandRequest &) { return StandResponse::json(QJsonArray{1, 2}); });
        try {
            (void)await(repository.search(std::nullopt, QStringLiteral("abc")));
            QFAIL("a list answer was taken");
        } catch (const std::exception &e) {
            QVERIFY2(QString::fromUtf8(e.what()).startsWith(QStringLiteral("Failed to search: ")), e.what());
        }
        // Hits at the top of the answer are read as well as under "data".
        f.server.overrideRoute("GET", "/api/v1/search",
                               [](const StandRequest &) { return StandResponse::json(objectOf(R"({"results":[{"type":"user","id":2}]})")); });
        QCOMPARE(describe(SearchNormalizer::normalize(await(repository.search(std::nullopt, QStringLiteral("abc"))))), QStringLiteral("users:2"));
        // A catalogue that is not a list.
        f.server.overrideRoute("GET", "/api/v1/search/filters",
                               [](const StandRequest &) { return StandResponse::json(objectOf(R"({"available_filters":"all"})")); });
        // The catalogue has its own message prefix, so a failure here can be told from a failed
        // search.
        try {
            (void)await(repository.availableFilters());
            QFAIL("a text catalogue was taken");
        } catch (const std::exception &e) {
            QVERIFY2(QString::fromUtf8(e.what()).startsWith(QStringLiteral("Failed to load filters: ")), e.what());
        }
    }
};

// The class with Q_OBJECT is defined in a source file, so the output of moc has to be included
// after it.
CORVESSA_TEST(SearchClientTest)
#include "tst_search_client.moc"
