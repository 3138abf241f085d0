/*
 * Checks group mentions from the member payload up to the message that is posted. The first tests
 * call the pure steps directly with tables: reading members from JSON, finding the "@" word at the
 * caret and matching members to it, making a token, and inserting that token into the text. The
 * later ones run the same chain in an open group, where the member list comes from the group's
 * information, so that has to arrive before anything can be offered. Positions are character
 * offsets into the field's text.
 */
#include "../groups/group_view_fixture.h"
#include "features/chats/ui/chat_view/chat_mention_list.h"
#include "features/chats/ui/chat_view/chat_message_field.h"
#include "features/groups/group_mention_controller.h"
#include "test_registry.h"
#include "theme_rows.h"
#include "utils/mention_utils.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>
#include <QTextCursor>

namespace {

// "id name @username" per member, "-" for no username.
QStringList describeMembers(const QList<GroupMentionMember> &members)
{
    // The id is filled in first and the two texts together in one pass, so a "%" sequence inside a
    // name is not taken for a placeholder.
    QStringList lines;
    for (const GroupMentionMember &m : members)
        lines.append(QStringLiteral("%1 %2 @%3").arg(m.id).arg(m.name, m.username.value_or(QStringLiteral("-"))));
    return lines;
}

QStringList suggestionNames(const QList<MentionSuggestion> &suggestions)
{
    QStringList names;
    for (const MentionSuggestion &s : suggestions)
        names.append(s.name);
    return names;
}

// Ada (1, the user) first, then nine more members, two with usernames.
QList<GroupMentionMember> tenMembers()
{
    // Kofi's username shares nothing with his name, so a hit for "jane" can only come from the
    // username.
    QList<GroupMentionMember> members{{1, QStringLiteral("Ada Demo"), std::nullopt},
                                      {2, QStringLiteral("Ann Lee"), QStringLiteral("annie")},
                                      {3, QStringLiteral("Kofi"), QStringLiteral("jane.doe")}};
    // Ten members less the user leave nine, one more than the limit of 8, so "Member 10" is the
    // one cut off.
    for (int i = 4; i <= 10; ++i)
        members.append({i, QStringLiteral("Member %1").arg(i), std::nullopt});
    return members;
}

void moveCaret(ChatMessageField *field, int position)
{
    // textCursor() returns a copy; moving it has no effect on the field until it is set back.
    QTextCursor cursor = field->textCursor();
    cursor.setPosition(position);
    field->setTextCursor(cursor);
}

} // namespace

// Mentions in a group's composer: who is offered for an "@" word, the token that goes into the
// body and where the caret lands, and the list in the open group against the stand-in.
class GroupMentionsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs before each test row, so every row starts from the same theme whatever the one before
    // it left.
    void init() { useClassicTheme(false); }

    void membersFromThePayload_data()
    {
        QTest::addColumn<QString>("members");
        QTest::addColumn<QStringList>("expected");
        // Both ids are present and differ, so the result 7 shows that user_id wins over id.
        QTest::newRow("user_id before id") << R"([{"user_id":7,"id":70,"name":"Ama","username":"ama"}])" << QStringList{"7 Ama @ama"};
        QTest::newRow("id as text") << R"([{"id":"12","name":"Kofi"}])" << QStringList{"12 Kofi @-"};
        QTest::newRow("user_name when no name") << R"([{"id":4,"user_name":"Esi M"}])" << QStringList{"4 Esi M @-"};
        QTest::newRow("no name at all") << R"([{"id":5}])" << QStringList{"5 Unknown @-"};
        // "x" is no number, 0 and -2 are not positive, and 3 and "c" are not objects. Id 9 staying
        // ahead of 8 shows that the list is not sorted.
        QTest::newRow("bad ids and non-maps skipped, order kept")
            << R"([{"id":"x","name":"A"},{"id":0,"name":"B"},3,"c",{"id":9,"name":"D"},{"id":-2},{"id":8,"name":"E"}])"
            << QStringList{"9 D @-", "8 E @-"};
        QTest::newRow("no list") << R"({"id":1})" << QStringList{};
    }
    void membersFromThePayload()
    {
        QFETCH(QString, members);
        QFETCH(QStringList, expected);
        const QJsonDocument doc = QJsonDocument::fromJson(members.toUtf8());
        // A JSON document holds either an array or an object, while listFrom takes a value, so
        // either one is wrapped; the object covers the "no list" row.
        const QJsonValue value = doc.isArray() ? QJsonValue(doc.array()) : QJsonValue(doc.object());
        QCOMPARE(describeMembers(GroupMentionMember::listFrom(value)), expected);
    }

    // The word before the caret decides; the user is never offered; at most 8, in order.
    void whoIsOffered_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("caret"); // -1: at the end
        QTest::addColumn<QStringList>("names");
        const QStringList firstEight{"Ann Lee", "Kofi", "Member 4", "Member 5", "Member 6", "Member 7", "Member 8", "Member 9"};
        QTest::newRow("a lone @") << "@" << -1 << firstEight;
        // An "@" directly after a letter does not start a mention.
        QTest::newRow("after a letter") << "a@" << -1 << QStringList{};
        QTest::newRow("inside a name") << "@lee" << -1 << QStringList{"Ann Lee"};
        QTest::newRow("inside a username, any case") << "hi @JANE" << -1 << QStringList{"Kofi"};
        QTest::newRow("after a tab") << "hi\t@ann" << -1 << QStringList{"Ann Lee"};
        QTest::newRow("after a line break") << "hi\n@kof" << -1 << QStringList{"Kofi"};
        // The word before the caret is "x", which has no "@", so the earlier "@an" no longer
        // counts.
        QTest::newRow("a blank ends the word") << "@an x" << -1 << QStringList{};
        QTest::newRow("caret before the @") << "hi @ann" << 2 << QStringList{};
        // Only the part up to the caret is the query, here "an". It matches "Ann Lee" by name and
        // Kofi through "jane.doe"; "nxyz" is ignored.
        QTest::newRow("caret inside the word") << "@annxyz" << 3 << QStringList{"Ann Lee", "Kofi"};
        QTest::newRow("the user's own name") << "@ada" << -1 << QStringList{};
        QTest::newRow("no @") << "hello" << -1 << QStringList{};
    }
    void whoIsOffered()
    {
        QFETCH(QString, text);
        QFETCH(int, caret);
        QFETCH(QStringList, names);
        // No value means the caret is in no mention word; a lone "@" gives an empty query instead,
        // which matches everybody. The final 1 is Ada's id, the user to leave out.
        const std::optional<QString> query = GroupMentionController::queryAt(text, caret < 0 ? text.size() : caret);
        const QList<MentionSuggestion> offered = query ? GroupMentionController::match(tenMembers(), *query, 1) : QList<MentionSuggestion>{};
        QCOMPARE(suggestionNames(offered), names);
    }

    void tokens_data()
    {
        QTest::addColumn<QString>("username"); // "-": none
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("token");
        // In a username the unusable character is dropped, whereas in a name, as in the next row,
        // it becomes an underscore.
        QTest::newRow("username stripped") << "jane.doe" << "Jane" << "janedoe";
        QTest::newRow("name with a blank") << "-" << "Ann Lee" << "Ann_Lee";
        // Fewer than three characters get "user" appended: "Jo" becomes "Jouser", and a name with
        // no usable character becomes just "user". "Yaw", with three, stays as it is.
        QTest::newRow("short name padded") << "-" << "Jo" << "Jouser";
        QTest::newRow("non-Latin name") << "-" << QStringLiteral("Ἀθηνᾶ") << "user";
        // A run of other characters inside the name becomes one underscore, and runs at either end
        // vanish.
        QTest::newRow("runs and ends of other characters") << "-" << " --Kwame  O. " << "Kwame_O";
        // Stripping leaves "ab", which is too short, so the name is used instead of padding the
        // username.
        QTest::newRow("two usable characters of username") << "a.b" << "Esi Mensah" << "Esi_Mensah";
        QTest::newRow("blank username") << "   " << "Yaw" << "Yaw";
        // 26 letters and 5 digits make 31; the last digit goes, leaving 30. The name in the next
        // row is also 31 long and loses its final "a".
        QTest::newRow("31 characters cut") << "abcdefghijklmnopqrstuvwxyz01234" << "X" << "abcdefghijklmnopqrstuvwxyz0123";
        QTest::newRow("long name cut") << "-" << "Nana Akua Adjoa Serwaa Boatemaa" << "Nana_Akua_Adjoa_Serwaa_Boatema";
        QTest::newRow("no name in the payload") << "-" << "Unknown" << "Unknown";
    }
    void tokens()
    {
        QFETCH(QString, username);
        QFETCH(QString, name);
        QFETCH(QString, token);
        // Only "-" means no username at all; the row with blanks passes a username that is present
        // but has nothing usable in it.
        const GroupMentionMember member{5, name, username == u"-" ? std::nullopt : std::optional<QString>(username)};
        QCOMPARE(GroupMentionController::tokenFor(member), token);
    }

    // The "@" word becomes the token and a blank; the text after the caret stays; the caret
    // stands after the blank.
    void insertion_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("caret");
        QTest::addColumn<QString>("result");
        QTest::addColumn<int>("caretAfter");
        // "@", seven characters of token and a blank make 9, which is where the caret ends.
        QTest::newRow("at the end") << "@an" << 3 << "@Ann_Lee " << 9;
        // Three characters before the "@" plus 9 give 12. The blank that followed the caret is
        // kept, hence two blanks before "there".
        QTest::newRow("in the middle") << "hi @an there" << 6 << "hi @Ann_Lee  there" << 12;
        // With no "@" word to replace, a separating blank is added first: 5 + 1 + 9 = 15.
        QTest::newRow("no @ word: appended") << "hello" << 5 << "hello @Ann_Lee " << 15;
    }
    void insertion()
    {
        QFETCH(QString, text);
        QFETCH(int, caret);
        QFETCH(QString, result);
        QFETCH(int, caretAfter);
        const MentionUtils::Insertion inserted = MentionUtils::insertMentionAtCaret(caret, text, QStringLiteral("Ann_Lee"));
        QCOMPARE(inserted.text, result);
        QCOMPARE(inserted.caret, caretAfter);
    }

    // In the open group: "@" lists the members the service named (not the user), typing narrows
    // them, a click puts the token in and empties the list, and the token goes out in the body.
    void mentionInTheOpenGroup()
    {
        GroupViewFixture f;
        // Set before the group is opened so that the information it loads already carries the
        // username.
        f.server.world().setUsername(3, QStringLiteral("chidi.t"));
        StandChatWorld::Chat &chat = f.group(2);
        ChatView &view = f.openGroup(chat);
        // Suggestions come from this information; typing "@" before it arrives would offer nobody.
        QTRY_VERIFY(f.container.read(groupInfoProvider).value(chat.id).has_value());
        ChatMentionList *list = view.mentionList();
        QVERIFY(list);
        QTest::keyClicks(view.messageField(), QStringLiteral("hey @"));
        QCOMPARE(suggestionNames(list->suggestions()), (QStringList{"Ben Sample", "Chidi Test"}));
        QVERIFY(list->isVisibleTo(&view));
        QTest::keyClicks(view.messageField(), QStringLiteral("CHI"));
        QCOMPARE(suggestionNames(list->suggestions()), QStringList{"Chidi Test"});
        // Moving the caret out of the word closes the list; back in, it opens again.
        moveCaret(view.messageField(), 2);
        QVERIFY(list->suggestions().isEmpty());
        QVERIFY(!list->isVisibleTo(&view));
        // "hey " and "@CHI" are four characters each, so 8 is the end of the mention word, while 2
        // was inside "hey".
        moveCaret(view.messageField(), 8);
        QCOMPARE(list->suggestions().size(), 1);

        // Mouse events of a scrolling view go to its viewport, and the row's rectangle is used in
        // the viewport's coordinates.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->rowRect(0).center());
        // "chidi.t" loses its dot. "hey " is 4 characters and "@chidit " is 8, which puts the
        // caret at 12.
        QCOMPARE(view.messageField()->toPlainText(), QStringLiteral("hey @chidit "));
        QCOMPARE(view.messageField()->textCursor().position(), 12);
        QVERIFY(list->suggestions().isEmpty());
        QVERIFY(!list->isVisibleTo(&view));

        QTest::keyClicks(view.messageField(), QStringLiteral("look"));
        QTest::keyClick(view.messageField(), Qt::Key_Return);
        QTRY_COMPARE(f.requests(QStringLiteral("POST"), QStringLiteral("/groups/%1/messages").arg(chat.id)).size(), 1);
        const StandRequest sent = f.requests(QStringLiteral("POST"), QStringLiteral("/groups/%1/messages").arg(chat.id)).constFirst();
        QVERIFY2(sent.body.contains("hey @chidit look"), sent.body.constData());
        QVERIFY(list->suggestions().isEmpty());
    }

    // Before the group's information first arrives there is nobody to offer.
    void nothingBeforeTheGroupIsKnown()
    {
        GroupViewFixture f;
        StandChatWorld::Chat &chat = f.group(2);
        // Has to be in place before the group is opened, and is long enough to hold the answer
        // back for the whole test.
        f.server.delay(QStringLiteral("GET"), QStringLiteral("/api/v1/groups/{id}"), 60'000);
        ChatView &view = f.openGroup(chat);
        QTest::keyClicks(view.messageField(), QStringLiteral("@"));
        // Confirms that the information is still missing; without this, an empty list would prove
        // nothing about the waiting state.
        QVERIFY(!f.container.read(groupInfoProvider).value(chat.id).has_value());
        QVERIFY(view.mentionList()->suggestions().isEmpty());
        QVERIFY(!view.mentionList()->isVisibleTo(&view));
        f.server.clearOverrides();
    }

    void pictures_data() { addThemeRows(); }
    // The list over the composer of a group with nine members.
    void pictures()
    {
        const ThemeRow theme = useThemeRow();
        GroupViewFixture f;
        QList<qint64> members{2, 3};
        const QStringList names{"Esi Mensah", "Kwame Owusu", "Abena Boateng", "Yaw Asante", "Akosua Frimpong", "Kojo Antwi", "Efua Sutherland"};
        // The padded index makes each first argument different, ending in 00 to 06. With ids 2 and
        // 3 this gives nine members.
        for (qsizetype i = 0; i < names.size(); ++i)
            members.append(f.server.world().addUser(QStringLiteral("02099990%1").arg(i, 2, 10, QLatin1Char('0')), names.at(i)).id);
        f.server.world().setUsername(3, QStringLiteral("chidi.t"));
        f.server.world().setUsername(members.at(3), QStringLiteral("abena_b"));
        StandChatWorld::Chat &chat = f.group(2, QStringLiteral("group"), members);
        ChatView &view = f.openGroup(chat);
        QTRY_VERIFY(!view.state().isLoading);
        QTRY_VERIFY(f.container.read(groupInfoProvider).value(chat.id).has_value());
        QTest::keyClicks(view.messageField(), QStringLiteral("Thanks @"));
        // Nine members match the lone "@", so the list is cut to the limit, and its height stops
        // at the maximum as well.
        QCOMPARE(view.mentionList()->suggestions().size(), GroupMentionController::kMaxSuggestions);
        QCOMPARE(view.mentionList()->height(), ChatMentionList::kMaxHeight);
        QTest::qWait(50);
        saveScreenshot(&f.window, theme.picture(QStringLiteral("group_mention_list")));
    }
};

CORVESSA_TEST(GroupMentionsTest)

#include "tst_group_mentions.moc"
