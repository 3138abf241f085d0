#include "chat_fixture.h"
#include "test_registry.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTest>
#include <QTimeZone>

namespace {

using Call = std::function<QCoro::Task<>(ChatRepository &, const QString &dir)>;

// One operation: the request it sends and the words its failures start with ("" when a failure
// is swallowed, "=" when the failure passes unwrapped).
struct Operation {
    // Becomes the data tag of the test row, so it is what a failing run prints and what selects a
    // single row on the command line.
    const char *name;
    // Takes the repository and the sandbox directory. Only the avatar rows use the directory; the
    // others leave that parameter unnamed.
    Call call;
    // Together with path this is used twice: to check the recorded request, and to choose the
    // route that is made to fail for the second run.
    const char *method;
    // Written without the "/api/v1" prefix, which the test adds. The ids in it must match those in
    // the row's call, such as 11 for dm and 31 for group.
    const char *path;
    // Compared as text, so the order of the parameters counts. An empty string means the request
    // must carry no query.
    const char *query;
    // "" and "{}" are different expectations: the first demands zero bytes, the second an empty
    // JSON object. Marking a conversation as read sends "{}", marking a group as read sends
    // nothing.
    const char *body; // JSON, "" for none, "multipart:<field names>"
    // One more special value exists: "boom" means the whole failure must equal the message the
    // failing service sends, with nothing before it. Any other text is matched only as a
    // beginning, since the rest depends on the underlying error.
    const char *prefix;
};

// Turns a task with a result into a Task<>, so that calls returning a message, list or id fit the
// Call signature. The task is taken by value because this is a coroutine: the parameter moves into
// its frame and stays alive while suspended, where a reference to the caller's temporary would
// dangle.
template <typename T>
QCoro::Task<> drop(QCoro::Task<T> task)
{
    // The result is discarded but an exception still passes through, so wrapped operations keep
    // their failure text for the second half of the test.
    co_await std::move(task);
}

// Reduces a multipart body to its field names in the order sent, with a file part written as
// name=filename. A part headed name="avatar"; filename="pic.png" becomes avatar=pic.png, and a
// repeated field such as members[] appears once per part.
QStringList multipartNames(const QByteArray &body)
{
    // The optional group has to consume the filename along with the name. Without it, the search
    // would go on to match the name=" inside filename=" and report the file as an extra field.
    static const QRegularExpression name(QStringLiteral("name=\"([^\"]*)\"(; filename=\"([^\"]*)\")?"));
    QStringList names;
    for (auto it = name.globalMatch(QString::fromUtf8(body)); it.hasNext();) {
        const auto m = it.next();
        // Group 3 is empty both when there is no filename and when the filename is blank; either
        // way only the field name is listed.
        names.append(m.captured(3).isEmpty() ? m.captured(1) : m.captured(1) + u'=' + m.captured(3));
    }
    return names;
}

// Both operations_data and operations index into this one list, which is built on first use. A new
// operation needs only a new row here.
const QList<Operation> &operationTable()
{
    // Static storage lets the lambdas below name dm and group without capturing them. As plain
    // locals they would need a capture, and a reference capture would dangle once the function
    // returned.
    static const ChatRef dm = ChatRef::conversation(11);
    static const ChatRef group = ChatRef::group(31);
    using Activity = ChatRepository::Activity;
    // Similar rows are not symmetrical, so do not derive one from another. Typing off is a DELETE
    // for a conversation but a POST with is_typing false for a group, and recording on sends a
    // body for a conversation but none for a group. Muting passes no duration in the call and is
    // expected to send 1440 minutes, which is 24 hours.
    static const QList<Operation> rows{
        // One operation per behaviour: the chat's kind picks the path and body.
        {"markRead, conversation", [](ChatRepository &r, auto) { return r.markRead(dm); }, "POST", "/conversations/11/read", "", "{}",
         "Failed to mark conversation as read: "},
        {"markRead, group", [](ChatRepository &r, auto) { return r.markRead(group); }, "POST", "/groups/31/read", "", "", "Failed to mark group as read: "},
        {"markUnread, conversation", [](ChatRepository &r, auto) { return r.markUnread(dm); }, "POST", "/conversations/11/mark-unread", "", "",
         "Failed to mark conversation as unread: "},
        {"markUnread, group", [](ChatRepository &r, auto) { return r.markUnread(group); }, "POST", "/groups/31/mark-unread", "", "",
         "Failed to mark group as unread: "},
        {"pin, conversation", [](ChatRepository &r, auto) { return r.pin(dm, true); }, "POST", "/conversations/11/pin", "", "",
         "Failed to pin conversation: "},
        {"unpin, conversation", [](ChatRepository &r, auto) { return r.pin(dm, false); }, "DELETE", "/conversations/11/pin", "", "",
         "Failed to unpin conversation: "},
        {"pin, group", [](ChatRepository &r, auto) { return r.pin(group, true); }, "POST", "/groups/31/pin", "", "", "Failed to pin group: "},
        {"unpin, group", [](ChatRepository &r, auto) { return r.pin(group, false); }, "DELETE", "/groups/31/pin", "", "", "Failed to unpin group: "},
        {"mute, group", [](ChatRepository &r, auto) { return r.mute(group, true); }, "POST", "/groups/31/mute", "", R"({"minutes":1440})",
         "Failed to mute group: "},
        {"unmute, group", [](ChatRepository &r, auto) { return r.mute(group, false); }, "DELETE", "/groups/31/mute", "", "", "Failed to unmute group: "},
        {"archive, conversation", [](ChatRepository &r, auto) { return r.archive(dm, true); }, "POST", "/conversations/11/archive", "", "",
         "Failed to archive conversation: "},
        {"unarchive, conversation", [](ChatRepository &r, auto) { return r.archive(dm, false); }, "DELETE", "/conversations/11/archive", "", "",
         "Failed to unarchive conversation: "},
        {"typing on, conversation", [](ChatRepository &r, auto) { return r.setActivity(dm, Activity::Typing, true); }, "POST", "/conversations/11/typing",
         "", R"({"is_typing":true})", "Failed to send typing indicator: "},
        {"typing off, conversation", [](ChatRepository &r, auto) { return r.setActivity(dm, Activity::Typing, false); }, "DELETE",
         "/conversations/11/typing", "", "", "Failed to send typing indicator: "},
        {"recording on, conversation", [](ChatRepository &r, auto) { return r.setActivity(dm, Activity::Recording, true); }, "POST",
         "/conversations/11/recording", "", R"({"is_recording":true})", "Failed to send recording indicator: "},
        {"recording off, conversation", [](ChatRepository &r, auto) { return r.setActivity(dm, Activity::Recording, false); }, "DELETE",
         "/conversations/11/recording", "", "", "Failed to send recording indicator: "},
        {"typing on, group", [](ChatRepository &r, auto) { return r.setActivity(group, Activity::Typing, true); }, "POST", "/groups/31/typing", "",
         R"({"is_typing":true})", "Failed to send group typing indicator: "},
        {"typing off, group", [](ChatRepository &r, auto) { return r.setActivity(group, Activity::Typing, false); }, "POST", "/groups/31/typing", "",
         R"({"is_typing":false})", "Failed to send group typing indicator: "},
        {"recording on, group", [](ChatRepository &r, auto) { return r.setActivity(group, Activity::Recording, true); }, "POST", "/groups/31/recording",
         "", "", "Failed to send group recording indicator: "},
        {"recording off, group", [](ChatRepository &r, auto) { return r.setActivity(group, Activity::Recording, false); }, "DELETE",
         "/groups/31/recording", "", "", "Failed to send group recording indicator: "},
        {"edit, conversation", [](ChatRepository &r, auto) { return drop(r.edit({dm, 21}, "fixed")); }, "PUT", "/messages/21", "", R"({"body":"fixed"})",
         "Failed to edit message: "},
        {"edit, group", [](ChatRepository &r, auto) { return drop(r.edit({group, 22}, "fixed")); }, "PUT", "/group-messages/22", "", R"({"body":"fixed"})",
         "Failed to edit group message: "},
        {"delete for everyone, conversation", [](ChatRepository &r, auto) { return r.deleteMessage({dm, 21}, DeleteScope::Everyone); }, "DELETE",
         "/messages/21", "delete_for=everyone", "", "Failed to delete message: "},
        {"delete for me, conversation", [](ChatRepository &r, auto) { return r.deleteMessage({dm, 21}, DeleteScope::Me); }, "DELETE", "/messages/21",
         "delete_for=me", "", "Failed to delete message: "},
        {"delete for everyone, group", [](ChatRepository &r, auto) { return r.deleteMessage({group, 22}, DeleteScope::Everyone); }, "DELETE",
         "/group-messages/22", "delete_for=everyone", "", "Failed to delete message: "},
        {"delete for me, group", [](ChatRepository &r, auto) { return r.deleteMessage({group, 22}, DeleteScope::Me); }, "DELETE", "/group-messages/22",
         "delete_for=me", "", "Failed to delete message: "},
        {"react, conversation", [](ChatRepository &r, auto) { return r.react({dm, 21}, "🔥"); }, "POST", "/messages/21/react", "", R"({"emoji":"🔥"})",
         "Failed to react to message: "},
        {"react, group", [](ChatRepository &r, auto) { return r.react({group, 22}, "🔥"); }, "POST", "/group-messages/22/react", "", R"({"emoji":"🔥"})",
         "Failed to react to message: "},
        {"pinMessage, conversation", [](ChatRepository &r, auto) { return r.pinMessage({dm, 21}); }, "POST", "/conversations/11/pinned-message", "",
         R"({"message_id":21})", "="},
        {"pinMessage, group", [](ChatRepository &r, auto) { return r.pinMessage({group, 77}); }, "POST", "/groups/31/messages/77/pin", "", "", "="},
        {"unpinMessage, conversation", [](ChatRepository &r, auto) { return r.unpinMessage(dm); }, "DELETE", "/conversations/11/pinned-message", "", "",
         "="},
        {"unpinMessage, group", [](ChatRepository &r, auto) { return r.unpinMessage(group); }, "DELETE", "/groups/31/messages/pin", "", "", "="},
        {"getOlderMessages, conversation", [](ChatRepository &r, auto) { return drop(r.getOlderMessages(dm, {.beforeId = 100})); }, "GET",
         "/conversations/11/messages", "before=100&limit=50", "", ""},
        {"getOlderMessages, group", [](ChatRepository &r, auto) {
             // The time has to be sent in UTC with its sub-millisecond part intact. 10:00 at an
             // offset of 7200 seconds is 08:00 UTC, and the extra 125 becomes the end of the
             // fraction, giving 08:00:00.000125Z with the colons percent-encoded. No limit is
             // given in the call, so limit=50 comes from the default.
             return drop(r.getOlderMessages(group, {.before = ChatDateTime(QDateTime(QDate(2026, 3, 1), QTime(10, 0), QTimeZone(7200)), 125)}));
         },
         "GET", "/groups/31/messages", "before=2026-03-01T08%3A00%3A00.000125Z&limit=50", "", ""},

        // Operations that exist for one kind of chat.
        {"clearConversation", [](ChatRepository &r, auto) { return r.clearConversation(11); }, "POST", "/conversations/11/clear", "", "",
         "Failed to clear conversation: "},
        {"deleteConversation", [](ChatRepository &r, auto) { return r.deleteConversation(11); }, "DELETE", "/conversations/11", "", "",
         "Failed to delete conversation: "},
        {"exportConversation", [](ChatRepository &r, auto) { return drop(r.exportConversation(11)); }, "GET", "/conversations/11/export", "", "",
         "Failed to export conversation: "},
        {"startConversation", [](ChatRepository &r, auto) { return drop(r.startConversation(5)); }, "POST", "/conversations/start", "",
         R"({"user_id":5})", "boom"},
        {"leaveGroup", [](ChatRepository &r, auto) { return r.leaveGroup(31); }, "DELETE", "/groups/31/leave", "", "", "Failed to leave group: "},
        {"createGroup", [](ChatRepository &r, auto) { return drop(r.createGroup({.name = "Team", .description = "", .memberIds = {2, 3}})); }, "POST",
         "/groups", "", R"({"name":"Team","members":[2,3],"type":"group"})", "Failed to create group: "},
        {"createGroup with avatar", [](ChatRepository &r, const QString &dir) {
             // An avatar switches the request from JSON to multipart, where the two member ids
             // become two members[] parts. The type is "channel" here; the row above gives none
             // and expects "group", and its empty description is left out of the JSON. The path
             // must name the file written by writeAvatar, and the uploaded filename is expected to
             // lose everything up to the backslash.
             return drop(r.createGroup({.name = "News", .type = "channel", .description = "Daily", .memberIds = {2, 3},
                                        .avatarPath = dir + "/photos\\pic.png"}));
         },
         "POST", "/groups", "", "multipart:name,type,description,members[],members[],avatar=pic.png", "Failed to create group: "},
        {"updateGroup", [](ChatRepository &r, auto) { return r.updateGroup(31, {.name = "Renamed", .description = ""}); }, "PUT", "/groups/31", "",
         R"({"name":"Renamed","description":""})", "Failed to update group: "},
        {"updateGroup with avatar", [](ChatRepository &r, const QString &dir) {
             // No description is set, yet a description part is still expected. The JSON form of
             // updateGroup likewise sends an empty description, unlike createGroup, which omits
             // it.
             return r.updateGroup(31, {.name = "Renamed", .avatarPath = dir + "/photos\\pic.png"});
         },
         "PUT", "/groups/31", "", "multipart:name,description,avatar=pic.png", "Failed to update group: "},
        {"addGroupMembersByPhones", [](ChatRepository &r, auto) { return r.addGroupMembersByPhones(31, {" 0241234567 ", "  ", "0205550107"}); }, "POST",
         "/groups/31/members", "", R"({"phones":["0241234567","0205550107"]})", "Failed to add group members: "},
        {"addGroupMembers", [](ChatRepository &r, auto) { return r.addGroupMembers(34, {4}); }, "POST", "/groups/34/members", "",
         R"({"phones":["0205550101"]})", "Failed to add group members: "},
        {"removeGroupMember", [](ChatRepository &r, auto) { return r.removeGroupMember(31, 4); }, "DELETE", "/groups/31/members/4", "", "",
         "Failed to remove member: "},
        {"promoteGroupAdmin", [](ChatRepository &r, auto) { return r.promoteGroupAdmin(31, 4); }, "POST", "/groups/31/members/4/promote", "", "",
         "Failed to promote admin: "},
        {"demoteGroupAdmin", [](ChatRepository &r, auto) { return r.demoteGroupAdmin(31, 4); }, "POST", "/groups/31/members/4/demote", "", "",
         "Failed to demote admin: "},
        {"forwardMessage", [](ChatRepository &r, auto) { return r.forwardMessage(21, QJsonArray{QJsonObject{{"type", "group"}, {"id", 31}}}); }, "POST",
         "/messages/21/forward", "", R"({"targets":[{"type":"group","id":31}]})", "Failed to forward message: "},
        {"markViewOnceOpened", [](ChatRepository &r, auto) { return drop(r.markViewOnceOpened(21)); }, "POST", "/messages/21/view-once", "", "{}", ""},
        {"replyPrivatelyToGroupMessage", [](ChatRepository &r, auto) { return drop(r.replyPrivatelyToGroupMessage(31, 21)); }, "POST",
         "/groups/31/messages/21/reply-private", "", "", "Failed to reply privately: "},
    };
    return rows;
}

// Creates the file that the two avatar rows upload. It runs for each row, which keeps the test
// body free of special cases.
void writeAvatar(const ChatFixture &f)
{
    // Where the backslash is not a path separator, this is one file whose whole name is
    // photos\pic.png. That makes the rows prove that the upload name is cut at a backslash as well
    // as at a slash.
    QFile png(f.sandbox.path(QStringLiteral("photos\\pic.png")));
    if (png.open(QIODevice::WriteOnly))
        png.write("\x89PNG\r\n");
}

} // namespace

// Every operation on chats and messages: its request against the stand-in's world, and what its
// failures say.
class ChatOperationsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void operations_data()
    {
        // Only the index travels through the test data, so Operation, with its std::function
        // member, needs no metatype registration.
        QTest::addColumn<int>("row");
        for (int i = 0; i < operationTable().size(); ++i)
            QTest::newRow(operationTable().at(i).name) << i;
    }
    void operations()
    {
        QFETCH(int, row);
        const Operation &op = operationTable().at(row);
        // A fresh world per row keeps operations that delete, leave or archive from affecting the
        // rows after them.
        ChatFixture f;
        writeAvatar(f);
        await(op.call(*f.repository, f.sandbox.path(QString())));
        // Only the last request is compared, so an operation may send lookups before the request
        // that does its work.
        const StandRequest sent = f.server.requests().last();
        QCOMPARE(sent.method, QString::fromLatin1(op.method));
        QCOMPARE(sent.path, QStringLiteral("/api/v1") + QString::fromUtf8(op.path));
        QCOMPARE(sent.query.toString(), QString::fromLatin1(op.query));
        // Three forms of expectation follow. "multipart:" is ten characters long, so mid(10)
        // leaves the comma-separated names, whose order counts. An empty string demands an empty
        // body. Anything else is compared as parsed JSON, so key order and spacing do not matter.
        const QString body = QString::fromUtf8(op.body);
        if (body.startsWith(QStringLiteral("multipart:")))
            QCOMPARE(multipartNames(sent.body).join(u','), body.mid(10));
        else if (body.isEmpty())
            QVERIFY2(sent.body.isEmpty(), sent.body.constData());
        else
            QCOMPARE(QJsonDocument::fromJson(sent.body), QJsonDocument::fromJson(op.body));

        // The same operation against a failing service.
        f.server.failWith(QString::fromLatin1(op.method), QStringLiteral("/api/v1") + QString::fromUtf8(op.path), 500, QJsonObject{{"message", "boom"}});
        // This is the second run in the same world, after the first has already taken effect. The
        // expected text therefore has to come from the forced 500, not from the state the first
        // run left behind.
        const QString failure = failureTextOf(op.call(*f.repository, f.sandbox.path(QString())));
        const QString prefix = QString::fromUtf8(op.prefix);
        // The markers must be tested before the general case: an empty prefix would satisfy
        // startsWith for any text, hiding a failure that was supposed to be swallowed. For "=" the
        // exact text is left open, and only the absence of the "Failed to" wrapping is checked.
        if (prefix.isEmpty())
            QCOMPARE(failure, QString());
        else if (prefix == u"=")
            QVERIFY2(!failure.isEmpty() && !failure.startsWith(QStringLiteral("Failed to")), qPrintable(failure));
        else if (prefix == u"boom")
            QCOMPARE(failure, prefix);
        else
            QVERIFY2(failure.startsWith(prefix), qPrintable(failure));
    }

    // The operations act on the world: the next list shows the change.
    void operationsChangeTheWorld()
    {
        ChatFixture f;
        await(f.repository->pinConversation(13));
        await(f.repository->archiveConversation(11));
        await(f.repository->muteGroup(34));
        const QList<ConversationSummary> conversations = await(f.repository->getConversations());
        // An archived conversation must drop out of the normal list, while pinned and muted chats
        // stay in theirs with a flag set.
        QVERIFY(std::none_of(conversations.begin(), conversations.end(), [](const ConversationSummary &c) { return c.id == 11; }));
        QVERIFY(std::any_of(conversations.begin(), conversations.end(), [](const ConversationSummary &c) { return c.id == 13 && c.isPinned; }));
        const QList<GroupSummary> groups = await(f.repository->getGroups());
        QVERIFY(std::any_of(groups.begin(), groups.end(), [](const GroupSummary &g) { return g.id == 34 && g.isMuted; }));
        // Starting a conversation with the same user twice must give the same id, so a repeated
        // start opens the existing chat and does not create a second one.
        const qint64 started = await(f.repository->startConversation(9));
        QCOMPARE(await(f.repository->startConversation(9)), started);
        const GroupSummary created = await(f.repository->createGroup({.name = "Book club", .memberIds = {2}}));
        QCOMPARE(created.name, QStringLiteral("Book club"));
        // One id was passed in memberIds and the count is 2, so the count includes one member
        // beyond those listed.
        QCOMPARE(created.memberCount, std::optional<qint64>(2));
    }

    void startConversationFailures_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QJsonObject>("body");
        QTest::addColumn<QString>("failure");
        // The rows follow the order in which a text is chosen: a non-empty message is shown alone,
        // an empty one gives way to error.message, and with neither the generic sentence appears
        // without a colon. The last row is a success status whose data lacks an id, which still
        // has to count as a failure.
        QTest::newRow("message") << 422 << QJsonObject{{"message", "You cannot message this user."}} << "You cannot message this user.";
        QTest::newRow("inner error message") << 422 << QJsonObject{{"message", ""}, {"error", QJsonObject{{"message", "Blocked"}}}} << "Blocked";
        QTest::newRow("no message") << 500 << QJsonObject{} << "Failed to start conversation";
        QTest::newRow("answer without id") << 200 << QJsonObject{{"data", QJsonObject{{"name", "x"}}}}
                                           << "Failed to start conversation: The answer has no conversation id";
    }
    void startConversationFailures()
    {
        QFETCH(int, status);
        QFETCH(QJsonObject, body);
        QFETCH(QString, failure);
        ChatFixture f;
        f.server.failWith("POST", "/api/v1/conversations/start", status, body);
        QCOMPARE(failureTextOf(f.repository->startConversation(5)), failure);
        // Replaces the answer set above for the same route, so the second call gets no response at
        // all. With no service message to show, it must end in the same generic sentence as an
        // empty 500.
        f.server.dropConnection("POST", "/api/v1/conversations/start");
        QCOMPARE(failureTextOf(f.repository->startConversation(5)), QStringLiteral("Failed to start conversation"));
    }

    void editRefusals_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QJsonObject>("body");
        QTest::addColumn<QString>("failure");
        // A 422 has its own handling: the service's message is shown bare, or a fixed hint when
        // there is none. Other statuses, here 500, keep the usual prefix.
        QTest::newRow("422 without message") << 422 << QJsonObject{} << "Could not edit message (text may be too long or invalid).";
        QTest::newRow("422 with message") << 422 << QJsonObject{{"message", "Too long"}} << "Too long";
        QTest::newRow("500") << 500 << QJsonObject{{"message", "boom"}} << "Failed to edit message: ";
    }
    void editRefusals()
    {
        QFETCH(int, status);
        QFETCH(QJsonObject, body);
        QFETCH(QString, failure);
        ChatFixture f;
        f.server.failWith("PUT", "/api/v1/messages/21", status, body);
        // Checking the beginning is enough to tell the cases apart: a wrapped "Failed to edit
        // message: Too long" would not start with "Too long". It also lets the 500 row leave the
        // text after the prefix open.
        QVERIFY2(failureTextOf(f.repository->editMessage(21, "x")).startsWith(failure), qPrintable(failureTextOf(f.repository->editMessage(21, "x"))));
    }

    // Muting is a group's and archiving a conversation's: the other kind fails before any request.
    void behavioursOfOneKindRefuseTheOther()
    {
        ChatFixture f;
        QCOMPARE(failureTextOf(f.repository->mute(ChatRef::conversation(11), true)),
                 QStringLiteral("Failed to mute conversation: Only groups can be muted"));
        QCOMPARE(failureTextOf(f.repository->archive(ChatRef::group(31), true)), QStringLiteral("Failed to archive group: Only conversations can be archived"));
        // The request log is never cleared in this test, so this covers both refusals at once and
        // also relies on the fixture sending nothing while it is set up.
        QVERIFY(f.server.requests().isEmpty());
    }

    void blankPhonesSendNothing()
    {
        ChatFixture f;
        // Entries are trimmed and blank ones dropped, so this list ends up empty and is refused
        // with an unprefixed text. In the table, " 0241234567 ", "  " and "0205550107" shrink to
        // two numbers by the same rule.
        QCOMPARE(failureTextOf(f.repository->addGroupMembersByPhones(31, {" ", ""})), QStringLiteral("No phone numbers to add"));
        QVERIFY(f.server.requests().isEmpty());
        // Kept after the check for no requests, because resolving a user id to a phone number may
        // itself ask the service. User 999 has no match, while the table's user 4 resolves to
        // 0205550101.
        QCOMPARE(failureTextOf(f.repository->addGroupMembers(31, {999})),
                 QStringLiteral("Failed to add group members: User not found in conversations"));
    }

    void exportAnswers()
    {
        ChatFixture f;
        QVERIFY(await(f.repository->exportConversation(11)).contains(QStringLiteral("Ada Demo")));
        f.server.overrideRoute("GET", "/api/v1/conversations/11/export", [](const StandRequest &) {
            return StandResponse::json(QJsonObject{{"data", QJsonObject{}}});
        });
        // A data object without any text counts as an empty export and gives an empty string. An
        // answer with no data at all, tested next, is a failure.
        QCOMPARE(await(f.repository->exportConversation(11)), QString());
        f.server.overrideRoute("GET", "/api/v1/conversations/11/export", [](const StandRequest &) { return StandResponse::json(QJsonObject{}); });
        QVERIFY(failureTextOf(f.repository->exportConversation(11)).startsWith(QStringLiteral("Failed to export conversation: ")));
    }

    // Message ids are numbered apart per kind: deleting group message 55 leaves conversation
    // message 55 as it was.
    void deletingAGroupMessageLeavesTheConversationsAlone()
    {
        ChatFixture f;
        // The bound is exclusive and a page holds 50 messages, so asking before 60 yields 60 - 50
        // = 10 up to 59. Both loads must include id 55, otherwise the test would not have the same
        // id cached for both kinds.
        await(f.repository->getOlderConversationMessages(11, 60)); // caches 10..59
        await(f.repository->getMessages(ChatRef::group(31)));        // caches 21..120
        await(f.repository->deleteMessage(ChatRef::group(31), 55, true));
        const auto find = [](const QList<Message> &messages, qint64 id) {
            // The id must be present in the list, as nothing here handles a miss. The message is
            // returned by value because the list passed in is a temporary that is gone after the
            // statement.
            return *std::find_if(messages.begin(), messages.end(), [id](const Message &m) { return m.id == id; });
        };
        // Deletion is recorded as a flag on the cached message and the entry stays in storage, so
        // it can still be found by its id.
        QVERIFY(find(await(f.storage->loadMessages(ChatRef::group(31))), 55).isDeleted);
        const Message kept = find(await(f.storage->loadMessages(ChatRef::conversation(11))), 55);
        QVERIFY(!kept.isDeleted);
        // Checks the text as well as the flag, so a change that blanked the conversation message
        // without marking it deleted would also be caught.
        QVERIFY(!kept.body.isEmpty());
    }
};

CORVESSA_TEST(ChatOperationsTest)

#include "tst_chat_operations.moc"
