#include "chat_list_fixture.h"
#include "core/async/fake_clock.h"
#include "features/chats/ui/chat_list_model.h"
#include "test_registry.h"
#include "widgets/desktop_chat_list_view.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

using namespace ChatListFixture;

namespace {

QStringList names(const ChatListModel &model)
{
    QStringList out;
    for (int i = 0; i < model.rowCount(); ++i)
        out.append(model.index(i).data().toString());
    return out;
}

// Counts what a change did to the rows.
struct ChangeLog {
    explicit ChangeLog(ChatListModel &model)
        : resets(&model, &QAbstractItemModel::modelReset), moves(&model, &QAbstractItemModel::rowsMoved),
          inserts(&model, &QAbstractItemModel::rowsInserted), removes(&model, &QAbstractItemModel::rowsRemoved),
          changes(&model, &QAbstractItemModel::dataChanged)
    {
    }
    void clear()
    {
        for (QSignalSpy *spy : {&resets, &moves, &inserts, &removes, &changes})
            spy->clear();
    }
    QSignalSpy resets, moves, inserts, removes, changes;
};

} // namespace

class ChatListModelTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void patchesMoveAndUpdateRowsInPlace()
    {
        FakeClock clock(noon());
        ChatListModel model(clock);
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QList<ConversationSummary> conversations{conversation(1, "Ama", 1), conversation(2, "Kofi", 3), conversation(3, "Yaw", 5)};
        QList<GroupSummary> groups{group(11, "Book club", 2), group(12, "Daily news", 4, 0, true)};
        model.setLists(conversations, groups);
        QCOMPARE(names(model), (QStringList{"Ama", "Book club", "Kofi", "Yaw"}));

        // A message from Yaw: his row goes to the top, no other row is touched.
        ChangeLog log(model);
        QPersistentModelIndex kofi = model.index(2);
        conversations[2].lastMessageAt = noon();
        conversations[2].lastMessagePreview = QStringLiteral("Just now");
        conversations[2].unreadCount = 1;
        model.setLists(conversations, groups);
        QCOMPARE(names(model), (QStringList{"Yaw", "Ama", "Book club", "Kofi"}));
        QCOMPARE(log.resets.count(), 0);
        QCOMPARE(log.moves.count(), 1);
        QCOMPARE(log.inserts.count() + log.removes.count(), 0);
        QCOMPARE(log.changes.count(), 1);
        QCOMPARE(kofi.row(), 3);
        QCOMPARE(model.index(0).data(ChatListModel::BadgeRole).toString(), QStringLiteral("1"));

        // Ama's row drops to the bottom in one move.
        log.clear();
        conversations[0].lastMessageAt = noon().addDays(-30);
        model.setLists(conversations, groups);
        QCOMPARE(names(model), (QStringList{"Yaw", "Book club", "Kofi", "Ama"}));
        QCOMPARE(log.moves.count(), 1);

        // Pills and the query only add and remove rows.
        log.clear();
        model.setFilterKey(QStringLiteral("channels"));
        QCOMPARE(names(model), (QStringList{"Daily news"}));
        model.setFilterKey(QStringLiteral("all"));
        model.setQuery(QStringLiteral("k"));
        QCOMPARE(names(model), (QStringList{"Book club", "Kofi"}));
        QCOMPARE(log.resets.count(), 0);

        // A removed conversation and a new group.
        log.clear();
        model.setQuery({});
        conversations.removeAt(1);
        groups.append(group(13, "Family", 0));
        model.setLists(conversations, groups);
        QCOMPARE(names(model), (QStringList{"Yaw", "Family", "Book club", "Ama"}));
        QCOMPARE(log.resets.count(), 0);
    }

    // One chat's record changes (a push, a receipt, a new chat, a pin, a read, archiving): its row
    // alone is moved, repainted, inserted or removed; pinned rows stay above; the filter decides.
    void oneChatsChangeTouchesItsRowAlone_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("change");
        QTest::addColumn<qint64>("chat");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QList<int>>("counts"); // moves, repaints, inserts, removes
        const QList<int> oneMove{1, 1, 0, 0}, oneRepaint{0, 1, 0, 0}, oneInsert{0, 0, 1, 0}, oneRemove{0, 0, 0, 1};
        // Before: Ama (pinned, 30 min), Book club (2), Kofi (3, unread), Yaw (5), Esi (8); the channel is not listed.
        QTest::newRow("a push goes to the top, under the pinned row")
            << "all" << "message" << qint64(5) << QStringList{"Ama", "Esi", "Book club", "Kofi", "Yaw"} << oneMove;
        QTest::newRow("a push into a group") << "all" << "message" << qint64(11) << QStringList{"Ama", "Book club", "Kofi", "Yaw", "Esi"}
                                            << oneRepaint;
        QTest::newRow("a receipt repaints its row") << "all" << "receipt" << qint64(3) << QStringList{"Ama", "Book club", "Kofi", "Yaw", "Esi"}
                                                   << oneRepaint;
        QTest::newRow("a new chat inserts its row") << "all" << "new" << qint64(6) << QStringList{"Ama", "Abena", "Book club", "Kofi", "Yaw", "Esi"}
                                                   << oneInsert;
        QTest::newRow("a pinned row goes among the pinned") << "all" << "pin" << qint64(4) << QStringList{"Yaw", "Ama", "Book club", "Kofi", "Esi"}
                                                           << oneMove;
        QTest::newRow("an archived chat leaves") << "all" << "archive" << qint64(4) << QStringList{"Ama", "Book club", "Kofi", "Esi"} << oneRemove;
        QTest::newRow("unread: a push brings its row in") << "unread" << "message" << qint64(5) << QStringList{"Esi", "Kofi"} << oneInsert;
        QTest::newRow("unread: a read takes its row out") << "unread" << "read" << qint64(3) << QStringList{} << oneRemove;
        QTest::newRow("unread: a receipt on a row left out") << "unread" << "receipt" << qint64(4) << QStringList{"Kofi"} << QList<int>{0, 0, 0, 0};
        QTest::newRow("channels: a push into the channel") << "channels" << "message" << qint64(12) << QStringList{"Daily news"} << oneRepaint;
    }
    void oneChatsChangeTouchesItsRowAlone()
    {
        QFETCH(QString, filter);
        QFETCH(QString, change);
        QFETCH(qint64, chat);
        QFETCH(QStringList, rows);
        QFETCH(QList<int>, counts);
        FakeClock clock(noon());
        ChatListModel model(clock);
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QList<ConversationSummary> conversations{conversation(1, "Ama", 30), conversation(3, "Kofi", 3, 2), conversation(4, "Yaw", 5),
                                                 conversation(5, "Esi", 8)};
        conversations[0].isPinned = true;
        const QList<GroupSummary> groups{group(11, "Book club", 2), group(12, "Daily news", 4, 0, true)};
        model.setLists(conversations, groups);
        model.setFilterKey(filter);
        ChangeLog log(model);
        QPersistentModelIndex top = model.index(0);

        const auto changed = [&](auto record) {
            if (change == QLatin1String("message")) {
                record.lastMessageAt = noon();
                record.lastMessagePreview = QStringLiteral("Just now");
                record.unreadCount += 1;
            } else if (change == QLatin1String("receipt")) {
                record.lastMessageOutgoingStatus = QStringLiteral("read");
            } else if (change == QLatin1String("read")) {
                record.unreadCount = 0;
            } else if (change == QLatin1String("pin")) {
                record.isPinned = true;
            }
            return record;
        };
        if (change == QLatin1String("new")) {
            model.updateChat(conversation(chat, "Abena", 0, 1));
        } else if (change == QLatin1String("archive")) {
            ConversationSummary archived = conversations.at(2);
            archived.archivedAt = noon();
            model.updateChat(archived);
        } else if (chat >= 11) {
            model.updateChat(changed(groups.at(int(chat - 11))));
        } else {
            model.updateChat(changed(*std::find_if(conversations.cbegin(), conversations.cend(),
                                                   [chat](const ConversationSummary &c) { return c.id == chat; })));
        }

        QCOMPARE(names(model), rows);
        QCOMPARE(log.resets.count(), 0);
        QCOMPARE((QList<int>{int(log.moves.count()), int(log.changes.count()), int(log.inserts.count()), int(log.removes.count())}), counts);
        for (const QList<QVariant> &repaint : std::as_const(log.changes))
            QCOMPARE(repaint.at(0).toModelIndex(), repaint.at(1).toModelIndex()); // one row, never a range
        for (const QList<QVariant> &moved : std::as_const(log.moves))
            QCOMPARE(moved.at(1).toInt(), moved.at(2).toInt()); // one row at a time
        if (filter == QLatin1String("all") && change != QLatin1String("pin"))
            QCOMPARE(top.data().toString(), QStringLiteral("Ama"));
        // The same records given whole show the same rows: placing one row and sorting agree.
        ChatListModel fresh(clock);
        fresh.setLists(model.conversations(), model.groups());
        fresh.setFilterKey(filter);
        QCOMPARE(names(fresh), rows);
    }

    void theModelFollowsTheFilterWhateverTheChanges()
    {
        FakeClock clock(noon());
        ChatListModel model(clock);
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QList<ConversationSummary> conversations;
        QList<GroupSummary> groups;
        for (int i = 0; i < 40; ++i)
            conversations.append(conversation(i + 1, QStringLiteral("Person %1").arg(i), (i * 7) % 50, i % 3));
        for (int i = 0; i < 12; ++i)
            groups.append(group(100 + i, QStringLiteral("Group %1").arg(i), (i * 11) % 60, i % 2, i % 4 == 0));
        // Shuffles times and flags in a fixed pattern; after each step the rows must equal a
        // fresh filtering of the same lists.
        for (int step = 0; step < 25; ++step) {
            for (int i = step % 5; i < conversations.size(); i += 5) {
                conversations[i].lastMessageAt = noon().addSecs(-60LL * ((i * 13 + step * 17) % 90));
                conversations[i].isPinned = (i + step) % 9 == 0;
                conversations[i].unreadCount = (i + step) % 4;
            }
            groups[step % groups.size()].lastMessageAt = noon().addSecs(-60LL * step);
            if (step % 6 == 3)
                conversations.removeAt(step);
            if (step % 6 == 5)
                conversations.append(conversation(1000 + step, QStringLiteral("New %1").arg(step), step));
            model.setLists(conversations, groups);
            model.setFilterKey(step % 3 == 0 ? QStringLiteral("unread") : QStringLiteral("all"));
            model.setMarkers({{conversations.at(step % conversations.size()).id}, {}});

            const QList<ChatListRef> refs = ChatListFilter::apply({conversations, groups, {}, {}, model.filterKey(),
                                                                   {{conversations.at(step % conversations.size()).id}, {}}});
            QCOMPARE(model.rowCount(), refs.size());
            for (int r = 0; r < refs.size(); ++r) {
                const qint64 id = refs[r].isGroup ? groups[refs[r].index].id : conversations[refs[r].index].id;
                QCOMPARE(model.row(r).id, id);
                QCOMPARE(model.row(r).isGroup, refs[r].isGroup);
            }
        }
    }

    // Typing and recording replace a row's last message in place; recording wins.
    void activityShowsInPlaceOfTheLastMessage()
    {
        FakeClock clock(noon());
        ChatListModel model(clock);
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setLists({conversation(1, "Ama", 1), conversation(2, "Kofi", 3)}, {group(11, "Book club", 2)});
        ChangeLog log(model);
        ChatActivity activity;
        activity.typingConversations = {1, 2};
        activity.recordingConversations = {2};
        activity.typingGroups = {11};
        model.setActivity(activity);
        QCOMPARE(log.changes.size(), 3);
        QCOMPARE(log.resets.size() + log.moves.size(), 0);
        QCOMPARE(model.row(*model.rowOfChat(false, 1)).activityText(), QStringLiteral("typing..."));
        QCOMPARE(model.row(*model.rowOfChat(false, 2)).activityText(), QStringLiteral("recording audio..."));
        QCOMPARE(model.row(*model.rowOfChat(true, 11)).activityText(), QStringLiteral("typing..."));
        log.clear();
        model.setActivity(activity); // the same activity: nothing moves
        QCOMPARE(log.changes.size(), 0);
        model.setActivity({});
        QCOMPARE(log.changes.size(), 3);
        QVERIFY(model.row(*model.rowOfChat(false, 2)).activityText().isEmpty());
        QVERIFY(!model.row(*model.rowOfChat(false, 2)).fadingFrom); // no cross-fade for an indicator
    }

    void marksSelectionAndBadges()
    {
        FakeClock clock(noon());
        ChatListModel model(clock);
        QList<ConversationSummary> conversations{conversation(1, "   ", 1), conversation(2, "Kofi", 3, 999), conversation(3, "Yaw", 5, 1000)};
        conversations[0].lastMessagePreview.reset();
        model.setLists(conversations, {});
        model.setMarkers({{1}, {}});
        model.setSelection(2, std::nullopt);
        QCOMPARE(model.row(0).name, QStringLiteral("Unknown"));
        QCOMPARE(model.row(0).preview, QStringLiteral("No messages yet"));
        QCOMPARE(model.index(0).data(ChatListRowRoles::unread).toBool(), true);
        QCOMPARE(model.index(0).data(ChatListModel::BadgeRole).toString(), QStringLiteral("0"));
        QCOMPARE(model.index(1).data(ChatListModel::BadgeRole).toString(), QStringLiteral("999"));
        QCOMPARE(model.index(2).data(ChatListModel::BadgeRole).toString(), QStringLiteral("999+"));
        QCOMPARE(model.index(1).data(ChatListRowRoles::selected).toBool(), true);
        QCOMPARE(model.index(0).data(ChatListRowRoles::selected).toBool(), false);
        model.setMarkers({});
        QCOMPARE(model.index(0).data(ChatListRowRoles::unread).toBool(), false);
        QCOMPARE(model.index(0).data(ChatListModel::BadgeRole).toString(), QString());
    }

    void aNewPreviewFadesInOverTheOldOne()
    {
        FakeClock clock(noon());
        ChatListModel model(clock);
        QList<ConversationSummary> conversations{conversation(1, "Ama", 1), conversation(2, "Kofi", 3)};
        model.setLists(conversations, {});
        QSignalSpy fades(&model, &ChatListModel::previewFadeStarted);
        conversations[1].lastMessagePreview = QStringLiteral("On my way");
        conversations[1].lastMessageFromMe = true;
        conversations[1].lastMessageOutgoingStatus = QStringLiteral("sent");
        model.setLists(conversations, {});
        QCOMPARE(fades.count(), 1);
        const ChatListRow &row = model.row(1);
        QCOMPARE(row.fadingFrom->text, QStringLiteral("Hello from Kofi"));
        QCOMPARE(model.fadeProgress(row), 0.0);
        clock.advance(90);
        QCOMPARE(model.fadeProgress(model.row(1)), 0.5);
        clock.advance(90);
        QCOMPARE(model.fadeProgress(model.row(1)), 1.0);
        // Only the status changes: a new key, a new fade.
        conversations[1].lastMessageOutgoingStatus = QStringLiteral("read");
        model.setLists(conversations, {});
        QCOMPARE(fades.count(), 2);
        // Nothing about the preview changes: no fade.
        conversations[1].unreadCount = 3;
        model.setLists(conversations, {});
        QCOMPARE(fades.count(), 2);
    }
};

CORVESSA_TEST(ChatListModelTest)
#include "tst_chat_list_model.moc"
