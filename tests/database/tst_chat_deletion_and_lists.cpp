/*
 * Checks how a message deleted for everyone is reduced to a tombstone, and how messages and
 * chat-list rows survive being written to a database file and read back. One sample message and a
 * table of per-field checks drive the tombstone cases. The storage cases run against a database
 * and a storage service built on a temporary directory for each test. Where a test reopens them,
 * both objects are built again on the same directory, so what is compared next came from the file
 * and not from memory.
 */
#include "core/database/app_database.h"
#include "core/database/local_storage_service.h"
#include "core/models/tombstone.h"
#include "database_fixture.h"
#include "test_registry.h"

#include <QJsonDocument>
#include <QTest>
#include <QTimeZone>

#include <functional>
#include <memory>

namespace {

// A message of the cache's own conversation 7 with every field the service sends set.
Message everyFieldMessage()
{
    // The values behind the names in fields() must differ from those of a default Message, because
    // tombstoneFields first asserts that the field is not empty. There is no deletion key, so the
    // message starts out live.
    static const char *const json = R"({
        "id": 41, "client_uuid": "c-41", "conversation_id": 7, "group_id": null, "sender_id": 3,
        "sender": {"name": "Bea", "avatar_url": "https://cdn/x.png"}, "body": "secret", "status": "read",
        "created_at": "2024-04-30T10:00:05Z", "reply_to": {"id": 40, "body_preview": "earlier"},
        "forwarded_from_id": 9, "forward_chain": [{"id": 9}],
        "attachments": [{"id": 1, "url": "https://cdn/a.jpg", "mime_type": "image/jpeg"}],
        "reactions": [{"user_id": 3, "emoji": "🔥"}], "read_at": "2024-04-30T10:01:00Z", "delivered_at": "2024-04-30T10:00:30Z",
        "location_data": {"latitude": 1.5, "longitude": 2.5}, "contact_data": {"name": "C"}, "call_data": {"duration": 3},
        "link_previews": [{"url": "https://example.org"}], "is_system": true, "system_action": "joined",
        "mention_count": 2, "mentions": [{"id": 3}], "type": "text", "referenced_status_id": 70, "referenced_status": {"id": 70},
        "referenced_group_id": 71, "referenced_group_message_id": 72, "referenced_group": {"id": 71},
        "edited_at": "2024-04-30T11:00:00Z", "is_view_once": true, "view_once_opened": true,
        "veko_transfer_data": {"amount": 5}, "scheduled_at": "2024-05-02T09:00:00Z", "poll": {"question": "Q?"},
        "metadata": {"k": "v"}})";
    // A syntax error in the literal would not stop here: QJsonDocument::object() returns an empty
    // object for a document that holds none.
    return Message::fromJson(QJsonDocument::fromJson(json).object(), StorageUrlResolver());
}

// One field of a message: whether two messages agree on it, and whether a message leaves it empty.
struct Field {
    // Compares just this one field, so other differences between the two messages do not matter.
    std::function<bool(const Message &, const Message &)> same;
    // Empty means equal to a default Message for a plain member, and absent for a typed part.
    std::function<bool(const Message &)> empty;
};

// Builds both checks from a pointer to member; the member's type is deduced and its own operator==
// does the comparing.
template <typename T>
Field field(T Message::*member)
{
    // The pointer is captured by value because the lambdas live on in the static table after this
    // call has returned.
    return {[member](const Message &a, const Message &b) { return a.*member == b.*member; },
            [member](const Message &m) { return m.*member == Message().*member; }};
}

// One typed part of a message, by its kind.
template <typename Part>
Field part()
{
    // A part has no member to point at, so its type selects it. The first check compares
    // everything of that kind, the second only asks whether one is present.
    return {[](const Message &a, const Message &b) { return a.parts.all<Part>() == b.parts.all<Part>(); },
            [](const Message &m) { return !m.parts.has<Part>(); }};
}

// The keys are the row names used by tombstoneFields_data. A name without an entry here would give
// a Field with two empty functions, and calling one throws std::bad_function_call.
const QHash<QString, Field> &fields()
{
    // Built on the first call and then shared, so each data row looks up the same table.
    static const QHash<QString, Field> all{
        {"id", field(&Message::id)},
        {"clientId", field(&Message::clientId)},
        {"conversationId", field(&Message::conversationId)},
        {"senderId", field(&Message::senderId)},
        {"sender", field(&Message::sender)},
        {"createdAt", field(&Message::createdAt)},
        {"replyToId", field(&Message::replyToId)},
        {"forwardedFromId", field(&Message::forwardedFromId)},
        {"forward", part<Forward>()},
        {"sendState", field(&Message::sendState)},
        {"readAt", field(&Message::readAt)},
        {"deliveredAt", field(&Message::deliveredAt)},
        {"body", field(&Message::body)},
        {"attachments", field(&Message::attachments)},
        {"reactions", field(&Message::reactions)},
        {"location", part<Location>()},
        {"contact", part<SharedContact>()},
        {"call", part<CallCard>()},
        {"linkPreviews", part<LinkPreview>()},
        {"replyToPreview", part<ReplyPreview>()},
        {"isSystem", field(&Message::isSystem)},
        {"systemAction", field(&Message::systemAction)},
        {"mentionCount", field(&Message::mentionCount)},
        {"messageType", field(&Message::messageType)},
        {"referencedStatusId", field(&Message::referencedStatusId)},
        {"referencedGroupId", field(&Message::referencedGroupId)},
        {"referencedGroup", part<GroupRef>()},
        {"referencedStatus", part<StatusRef>()},
        {"editedAt", field(&Message::editedAt)},
        {"isViewOnce", field(&Message::isViewOnce)},
        {"viewOnceOpened", field(&Message::viewOnceOpened)},
        {"coinTransfer", part<CoinTransfer>()},
        {"scheduledAt", field(&Message::scheduledAt)},
        {"poll", part<Poll>()},
    };
    return all;
}

// The id differs from the group sample's 31. That lets listRowsRoundTrip ask for conversation 31
// and group 9 and find neither.
ConversationSummary conversationSummary()
{
    ConversationSummary c;
    c.id = 9;
    c.otherUser.id = 4;
    c.otherUser.name = QStringLiteral("Ann");
    c.otherUser.phone = QStringLiteral("+233241234567");
    c.otherUser.avatarUrl = QStringLiteral("https://cdn/ann.png");
    c.lastMessagePreview = QStringLiteral("see you");
    c.lastMessageFromMe = true;
    c.lastMessageOutgoingStatus = QStringLiteral("delivered");
    c.unreadCount = 3;
    // 5000 seconds after the epoch is 01:23:20 UTC on 1 January 1970. Being a whole second, it
    // does not test finer precision.
    c.lastMessageAt = QDateTime::fromSecsSinceEpoch(5000, QTimeZone::utc());
    c.isPinned = true;
    c.isMuted = true;
    c.archivedAt = QDateTime::fromSecsSinceEpoch(6000, QTimeZone::utc());
    // Two labels rather than one, so the comparison after reading back also covers how the list is
    // split and ordered.
    c.labelIds = {3, 7};
    return c;
}

// The group counterpart, stored in a table of its own.
GroupSummary groupSummary()
{
    GroupSummary g;
    g.id = 31;
    g.name = QStringLiteral("Book club");
    g.avatarUrl = QStringLiteral("https://cdn/club.png");
    g.unreadCount = 2;
    g.memberCount = 12;
    g.lastMessageAt = QDateTime::fromSecsSinceEpoch(7000, QTimeZone::utc());
    g.type = QStringLiteral("channel");
    g.isVerified = true;
    g.lastMessagePreview = QStringLiteral("chapter 3");
    g.lastMessageFromMe = false;
    // Set although the last message is not the user's own: the row must bring both values back as
    // given, without deriving one from the other.
    g.lastMessageOutgoingStatus = QStringLiteral("read");
    // Pinned and muted hold different values, so a mapping that swapped the two columns would fail
    // here. The conversation sample has both true and could not show it.
    g.isPinned = true;
    g.isMuted = false;
    g.labelIds = {2};
    return g;
}

} // namespace

// A message deleted for everyone, built by the one rule that the user's own delete, the realtime
// link and the cache share; and the two chat-list tables through one mapping in a real file.
class ChatDeletionAndListsTest : public QObject {
    Q_OBJECT
private:
    // The members are declared in the order they depend on each other: the database takes the
    // sandbox's preferences and the directory's path, the storage takes the database and the
    // clock. Destruction runs in reverse, so dependents go first.
    std::unique_ptr<TestSandbox> _sandbox;
    // QTemporaryDir deletes its contents when destroyed, so it has to outlive the database placed
    // in it.
    std::unique_ptr<QTemporaryDir> _dir;
    std::unique_ptr<AppDatabase> _db;
    std::unique_ptr<LocalStorageService> _storage;

    // A new connection to the same file, as the next start of the app would open it.
    void reopen()
    {
        // The storage was built on *_db and must go before it. The sandbox and directory stay, so
        // preferences, clock and file are the same for the new pair.
        _storage.reset();
        _db.reset();
        _db = std::make_unique<AppDatabase>(_sandbox->prefs(), _dir->path());
        _storage = std::make_unique<LocalStorageService>(*_db, _sandbox->clock());
    }

private Q_SLOTS:
    // Qt Test runs this before each test function and before each data row, so no row sees what an
    // earlier one stored.
    void init()
    {
        _sandbox = std::make_unique<TestSandbox>();
        // A fixed time, one day after the sample message was created and one day before its
        // scheduled time, so whatever the storage takes from this clock is the same on each run.
        _sandbox->clock().setNow(QDateTime(QDate(2024, 5, 1), QTime(12, 0), QTimeZone::utc()));
        _dir = std::make_unique<QTemporaryDir>();
        _db = std::make_unique<AppDatabase>(_sandbox->prefs(), _dir->path());
        _storage = std::make_unique<LocalStorageService>(*_db, _sandbox->clock());
    }
    // Undoes init() in reverse, so the database object is gone before its directory is deleted.
    void cleanup()
    {
        _storage.reset();
        _db.reset();
        _dir.reset();
        _sandbox.reset();
    }

    // The three lists below together name each key of fields() once. A field added to that table
    // needs a row here too, or nothing checks it.
    void tombstoneFields_data()
    {
        // The loops stream C strings into this column; Qt Test turns them into QString.
        QTest::addColumn<QString>("field");
        QTest::addColumn<bool>("kept");
        // The row stays the same row of the same chat: the history and the cache find it again.
        for (const char *kept : {"id", "clientId", "conversationId"})
            QTest::newRow(kept) << kept << true;
        // The bubble keeps its side, sender, time, what it answered or forwarded, and its ticks.
        for (const char *kept : {"senderId", "sender", "createdAt", "replyToId", "forwardedFromId", "forward", "sendState", "readAt", "deliveredAt"})
            QTest::newRow(kept) << kept << true;
        // Nothing the sender wrote, attached or referenced survives.
        for (const char *gone : {"body", "attachments", "reactions", "location", "contact", "call", "linkPreviews", "replyToPreview",
                                 "isSystem", "systemAction", "mentionCount", "messageType", "referencedStatusId", "referencedGroupId",
                                 "referencedGroup", "referencedStatus", "editedAt", "isViewOnce", "viewOnceOpened", "coinTransfer", "scheduledAt",
                                 "poll"})
            QTest::newRow(gone) << gone << false;
    }
    void tombstoneFields()
    {
        QFETCH(QString, field);
        QFETCH(bool, kept);
        const Message original = everyFieldMessage();
        // value() returns a copy, and binding it to a const reference keeps that copy alive to the
        // end of the function.
        const Field &f = fields().value(field);
        // Without this guard an empty field would pass either way: a kept field would compare
        // empty with empty, and a cleared one would look cleared without any work.
        QVERIFY2(!f.empty(original), "the sample sets every field");
        const Message tombstone = Tombstone::of(original);
        // The two deletion flags are not in the field table, so they are checked on each row:
        // deleted for everyone, but not marked as deleted for this user alone.
        QVERIFY(tombstone.isDeleted);
        QVERIFY(!tombstone.deletedForMe);
        if (kept)
            QVERIFY(f.same(tombstone, original));
        else
            QVERIFY(f.empty(tombstone));
    }

    // The cache stores the same tombstone the screens build, in both kinds of chat, and only there.
    void cacheKeepsTheSameTombstone_data()
    {
        // Chooses which kind of chat receives the deletion; the other kind holds the message that
        // must stay untouched.
        QTest::addColumn<bool>("group");
        QTest::newRow("conversation") << false;
        QTest::newRow("group") << true;
    }
    void cacheKeepsTheSameTombstone()
    {
        QFETCH(bool, group);
        // Both chats have the number 7 and both will hold a message 41, so a deletion that ignored
        // the kind of chat would hit the wrong row.
        const ChatRef chat = group ? ChatRef::group(7) : ChatRef::conversation(7);
        const ChatRef other = group ? ChatRef::conversation(7) : ChatRef::group(7);
        Message original = everyFieldMessage();
        // The sample names conversation 7, so the group case has to move it: one of the two ids is
        // set and the other is empty.
        original.conversationId = group ? std::nullopt : std::optional<qint64>(7);
        original.groupId = group ? std::optional<qint64>(7) : std::nullopt;
        Message sameIdElsewhere = original;
        // Only the client id is made different. The shared message id 41 is the clash under test.
        sameIdElsewhere.clientId = QStringLiteral("c-other");
        sameIdElsewhere.conversationId = group ? std::optional<qint64>(7) : std::nullopt;
        sameIdElsewhere.groupId = group ? std::nullopt : std::optional<qint64>(7);
        await(_storage->saveMessages(chat, {original}));
        await(_storage->saveMessages(other, {sameIdElsewhere}));
        // Read before the deletion and used as the base for the expected tombstone, so anything
        // the cache itself changes on saving is not mistaken for an effect of deleting.
        const Message cached = await(_storage->loadMessages(chat)).first();

        await(_storage->applyMessageDeletion(chat, 41, true));
        reopen();
        const QList<Message> loaded = await(_storage->loadMessages(chat));
        // The deleted message still has its one row: it is neither removed nor stored a second
        // time.
        QCOMPARE(loaded.size(), 1);
        QCOMPARE(loaded.first(), Tombstone::of(cached));
        QVERIFY(!await(_storage->loadMessages(other)).first().isDeleted);
    }

    // Both list tables round-trip every column through a real file, and each kind reaches only its
    // own table.
    void listRowsRoundTrip()
    {
        // The samples are kept as the expected values and compared as whole structs, so one lost
        // column fails the test.
        const ConversationSummary conversation = conversationSummary();
        const GroupSummary group = groupSummary();
        await(_storage->saveConversations({conversation}));
        await(_storage->saveGroups({group}));
        reopen();
        QCOMPARE(await(_storage->loadConversations()), QList<ConversationSummary>{conversation});
        QCOMPARE(await(_storage->loadGroups()), QList<GroupSummary>{group});

        // Conversation 31 and group 9 do not exist: the row steps touch only their own table.
        await(_storage->markAsReadLocally(ChatRef::group(31)));
        // The two calls that do have a row change one value each: group 31 goes from 2 unread to
        // 0, and conversation 9 from "delivered" to "read".
        await(_storage->setOutgoingStatus(ChatRef::conversation(9), QStringLiteral("read")));
        await(_storage->markAsReadLocally(ChatRef::conversation(31)));
        await(_storage->setOutgoingStatus(ChatRef::group(9), QStringLiteral("sent")));
        reopen();
        // The expected rows are copies with a single change, so the comparison also proves what
        // stayed: the conversation keeps its 3 unread, and the group keeps its "read" status
        // despite the "sent" aimed at group 9.
        ConversationSummary expectedConversation = conversation;
        expectedConversation.lastMessageOutgoingStatus = QStringLiteral("read");
        GroupSummary expectedGroup = group;
        expectedGroup.unreadCount = 0;
        QCOMPARE(await(_storage->loadConversations()), QList<ConversationSummary>{expectedConversation});
        QCOMPARE(await(_storage->loadGroups()), QList<GroupSummary>{expectedGroup});

        // Forgetting the history keeps the conversation in the list and empties its preview and
        // unread count, while removing a chat takes the row itself away.
        await(_storage->forgetChatHistory(ChatRef::conversation(9)));
        await(_storage->removeChat(ChatRef::group(31)));
        const ConversationSummary forgotten = await(_storage->loadConversations()).first();
        QCOMPARE(forgotten.lastMessagePreview, std::optional<QString>());
        QCOMPARE(forgotten.unreadCount, 0);
        QCOMPARE(forgotten.otherUser.name, QStringLiteral("Ann"));
        QVERIFY(await(_storage->loadGroups()).isEmpty());
    }

    // Rows an earlier version wrote (before last-message ticks and labels had columns) read back
    // with the defaults.
    void oldCacheRowsReadBack()
    {
        // init() has already built both objects on this directory. They are released before the
        // fixture writes the file from outside.
        _storage.reset();
        _db.reset();
        // Has to be the file name AppDatabase uses inside the directory, or reopen() would not see
        // the rows inserted here.
        const QString file = _dir->filePath(QStringLiteral("corvessa_offline.db"));
        DbFixture::writeOldFile(file, 3);
        // The statement says nothing about the last message's direction or about labels, so what
        // is checked for those below comes from defaults.
        DbFixture::raw(file, QStringLiteral("INSERT INTO conversations (id, other_user_id, other_user_name, last_message, unread_count, is_pinned, is_muted) "
                                            "VALUES (9, 4, 'Ann', 'hi', 2, 1, 0)"));
        DbFixture::raw(file, QStringLiteral("INSERT INTO groups (id, name, unread_count, is_pinned, is_muted) VALUES (31, 'Book club', 1, 0, 1)"));
        reopen();
        const QList<ConversationSummary> conversations = await(_storage->loadConversations());
        QCOMPARE(conversations.size(), 1);
        QCOMPARE(conversations.first().otherUser.name, QStringLiteral("Ann"));
        QCOMPARE(conversations.first().lastMessagePreview, std::optional<QString>(QStringLiteral("hi")));
        // The integer 1 in is_pinned reads as true. The group row has the opposite pair, pinned 0
        // and muted 1.
        QVERIFY(conversations.first().isPinned);
        QVERIFY(!conversations.first().lastMessageFromMe);
        QVERIFY(conversations.first().labelIds.isEmpty());
        const QList<GroupSummary> groups = await(_storage->loadGroups());
        QCOMPARE(groups.size(), 1);
        QCOMPARE(groups.first().name, QStringLiteral("Book club"));
        QVERIFY(groups.first().isMuted);
        QCOMPARE(groups.first().unreadCount, 1);
    }
};

// Q_OBJECT is used in a source file, so the moc output is included after the class it describes;
// without it the meta-object code would be missing at link time.
CORVESSA_TEST(ChatDeletionAndListsTest)
#include "tst_chat_deletion_and_lists.moc"
