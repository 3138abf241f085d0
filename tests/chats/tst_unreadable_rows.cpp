// Every list the program reads keeps its readable rows when one row cannot be read: the odd row
// is left out with one log line naming the list, and a row without a real id never shows.
#include "chat_fixture.h"
#include "features/auto_reply/auto_reply_repository.h"
#include "features/contacts/contacts_repository.h"
#include "features/labels/labels_repository.h"
#include "features/linked_devices/linked_devices_repository.h"
#include "features/quick_replies/quick_replies_repository.h"
#include "log_capture.h"
#include "stand_json.h"
#include "test_registry.h"

#include <QJsonArray>
#include <QTest>

#include <algorithm>
#include <functional>

namespace {

const QString kRowTime = QStringLiteral("2024-03-01T10:15:30.000000Z");
const QString kNotADate = QStringLiteral("the day before yesterday");

// How one kind of bad row is made from a good one.
using RowSpoil = std::function<QJsonObject(QJsonObject)>;

RowSpoil setting(const QString &key, const QJsonValue &value)
{
    return [key, value](QJsonObject row) {
        row.insert(key, value);
        return row;
    };
}

RowSpoil removing(const QString &key)
{
    return [key](QJsonObject row) {
        row.remove(key);
        return row;
    };
}

// One list: where the service serves it and under which key, a good row for an id, the bad rows its reader must
// leave out besides the shared ones (id 0 and -1 where ids are numbers, an element that is not
// an object), and how the program reads it (the ids of the rows it kept, as text).
struct ListReaderCase {
    QString path;
    QString key; // of the rows in the answer
    QString logName;
    std::function<QJsonObject(qint64)> row;
    bool numberedIds = true;
    QList<QPair<QString, RowSpoil>> spoils;
    std::function<QStringList(ChatFixture &)> read;
};

template <typename Rows>
QStringList readRowIds(const Rows &rows)
{
    QStringList ids;
    for (const auto &row : rows)
        ids.append(QVariant(row.id).toString());
    std::sort(ids.begin(), ids.end());
    return ids;
}

QJsonObject serviceConversationRow(qint64 id)
{
    return {{"id", id},
            {"other_user", QJsonObject{{"id", 100 + id}, {"name", QStringLiteral("Peer %1").arg(id)}}},
            {"last_message", QJsonObject{{"body_preview", "hello"}, {"created_at", kRowTime}}},
            {"unread_count", 0},
            {"pinned", false}};
}

RowSpoil conversationTimeNotADate()
{
    return [](QJsonObject row) {
        QJsonObject last = row.value("last_message").toObject();
        last.insert("created_at", kNotADate);
        row.insert("last_message", last);
        return row;
    };
}

QJsonObject serviceGroupRow(qint64 id)
{
    return {{"id", id}, {"name", QStringLiteral("Group %1").arg(id)}, {"type", "group"}, {"unread_count", 0}, {"updated_at", kRowTime}};
}

const QHash<QString, ListReaderCase> &listCases()
{
    static const QHash<QString, ListReaderCase> all{
        {"conversations",
         {"/conversations", "data", "conversations", serviceConversationRow, true,
          {{"bad time", conversationTimeNotADate()}, {"wrong type", setting("pinned", "yes")}, {"missing fields", removing("id")}},
          [](ChatFixture &f) { return readRowIds(await(f.repository->getConversations())); }}},
        {"archived conversations",
         {"/conversations/archived", "data", "archived conversations", serviceConversationRow, true,
          {{"bad time", setting("archived_at", kNotADate)}, {"wrong type", setting("muted", 1)}, {"missing fields", removing("id")}},
          [](ChatFixture &f) { return readRowIds(await(f.repository->getArchivedConversations())); }}},
        {"groups",
         {"/groups", "data", "groups", serviceGroupRow, true,
          {{"bad time", setting("updated_at", kNotADate)}, {"wrong type", setting("unread_count", "3")}, {"missing fields", removing("name")}},
          [](ChatFixture &f) { return readRowIds(await(f.repository->getGroups())); }}},
        {"contacts",
         {"/contacts", "data", "contacts", [](qint64 id) { return QJsonObject{{"id", id}, {"display_name", QStringLiteral("Contact %1").arg(id)}, {"phone", "+233241234567"}}; },
          true,
          {{"wrong type", setting("id", "first")}, {"missing fields", removing("id")}},
          [](ChatFixture &f) { return readRowIds(await(ContactsRepository(*f.api, StorageUrlResolver()).listContactsPaginated(1, 50)).data); }}},
        {"labels",
         {"/labels", "data", "labels", [](qint64 id) { return QJsonObject{{"id", id}, {"name", QStringLiteral("Label %1").arg(id)}}; }, true,
          {{"wrong type", setting("name", 7)}, {"missing fields", removing("name")}},
          [](ChatFixture &f) { return readRowIds(await(LabelsRepository(*f.api).getLabels())); }}},
        {"quick replies",
         {"/quick-replies", "quick_replies", "quick replies",
          [](qint64 id) { return QJsonObject{{"id", id}, {"title", "Hi"}, {"message", "Hello there"}, {"created_at", kRowTime}}; }, true,
          {{"bad time", setting("created_at", kNotADate)}, {"wrong type", setting("usage_count", "2")}, {"missing fields", removing("message")}},
          [](ChatFixture &f) { return readRowIds(await(QuickRepliesRepository(*f.api).getQuickReplies())); }}},
        {"auto-reply rules",
         {"/auto-replies", "data", "auto-reply rules",
          [](qint64 id) {
              return QJsonObject{{"id", id}, {"keyword", "price"}, {"reply_text", "See the list"}, {"created_at", kRowTime}, {"updated_at", kRowTime}};
          },
          true,
          {{"bad time", setting("updated_at", kNotADate)}, {"wrong type", setting("delay_seconds", "5")}, {"missing fields", removing("keyword")}},
          [](ChatFixture &f) { return readRowIds(await(AutoReplyRepository(*f.api).getAutoReplyRules())); }}},
        {"linked devices",
         {"/linked-devices", "data", "linked devices", [](qint64 id) { return QJsonObject{{"id", id}, {"name", "Laptop"}, {"created_at", kRowTime}}; }, false,
          {{"bad time", setting("created_at", kNotADate)}, {"wrong type", setting("is_current_device", "no")}, {"missing fields", removing("created_at")}},
          [](ChatFixture &f) { return readRowIds(await(LinkedDevicesRepository(*f.api).getLinkedDevices())); }}},
    };
    return all;
}

} // namespace

class UnreadableRowsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Each list of the service with good rows 1 and 2 around one bad row 3.
    void badRowIsLeftOutAndLogged_data()
    {
        QTest::addColumn<QString>("list");
        QTest::addColumn<QString>("kind");
        for (auto it = listCases().cbegin(); it != listCases().cend(); ++it) {
            QStringList kinds{QStringLiteral("not an object")};
            if (it->numberedIds)
                kinds << QStringLiteral("id 0") << QStringLiteral("id -1");
            for (const auto &spoil : it->spoils)
                kinds << spoil.first;
            for (const QString &kind : kinds)
                QTest::addRow("%s, %s", qPrintable(it.key()), qPrintable(kind)) << it.key() << kind;
        }
    }
    void badRowIsLeftOutAndLogged()
    {
        QFETCH(QString, list);
        QFETCH(QString, kind);
        const ListReaderCase &c = listCases()[list];
        QJsonValue bad;
        if (kind == u"not an object")
            bad = 3;
        else if (kind == u"id 0")
            bad = setting("id", 0)(c.row(3));
        else if (kind == u"id -1")
            bad = setting("id", -1)(c.row(3));
        for (const auto &spoil : c.spoils)
            if (spoil.first == kind)
                bad = spoil.second(c.row(3));
        QVERIFY(!bad.isUndefined());

        ChatFixture f;
        const QJsonArray rows{c.row(1), bad, c.row(2)};
        const QJsonObject body{{c.key, rows}};
        f.server.overrideRoute(kGet, QStringLiteral("/api/v1") + c.path, [body](const StandRequest &) { return StandResponse::json(body); });
        LogCapture log;
        QCOMPARE(c.read(f), (QStringList{QStringLiteral("1"), QStringLiteral("2")}));
        const QString prefix = QStringLiteral("Skipping an unreadable row of the %1 list: ").arg(c.logName);
        const auto skipped = std::count_if(log.lines().cbegin(), log.lines().cend(), [&](const QString &l) { return l.startsWith(prefix); });
        QVERIFY2(skipped == 1, qPrintable(log.lines().join(u'\n')));
    }

    // The lists that are cached keep only the readable rows; a cache that already holds rows
    // without a real id (written before such rows were refused) no longer shows them. (Saving the
    // groups drops every group that is not in the saved list with a real id, so none stays.)
    void cacheHoldsAndShowsOnlyRealIds()
    {
        ChatFixture f;
        const QJsonArray rows{serviceConversationRow(1), serviceConversationRow(0), serviceConversationRow(2)};
        f.server.overrideRoute(kGet, QStringLiteral("/api/v1/conversations"), [rows](const StandRequest &) { return StandJson::data(rows); });
        (void)await(f.repository->getConversations());
        QCOMPARE(readRowIds(await(f.storage->loadConversations())), (QStringList{QStringLiteral("1"), QStringLiteral("2")}));

        ConversationSummary junk;
        junk.id = -4;
        GroupSummary junkGroup;
        junkGroup.id = 0;
        junkGroup.name = QStringLiteral("Nobody's");
        GroupSummary group;
        group.id = 31;
        group.name = QStringLiteral("Book club");
        await(f.storage->saveConversations({junk}));
        await(f.storage->saveGroups({junkGroup, group}));
        LogCapture log;
        QCOMPARE(readRowIds(await(f.storage->loadConversations())), (QStringList{QStringLiteral("1"), QStringLiteral("2")}));
        QCOMPARE(readRowIds(await(f.storage->loadGroups())), QStringList{QStringLiteral("31")});
        QVERIFY(log.has(QStringLiteral("Skipping an unreadable row of the cached conversations list: its id -4 is not above 0")));
    }
};

CORVESSA_TEST(UnreadableRowsTest)

#include "tst_unreadable_rows.moc"
