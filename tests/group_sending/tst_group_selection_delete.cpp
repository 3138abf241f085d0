// Deleting a selection of group messages: one dialog for all of them, "Delete for everyone" only
// when it fits each one, one request per message and one toast at the end.
#include "group_send_fixture.h"

#include "features/chats/ui/message_actions/chat_message_actions.h"
#include "test_registry.h"
#include "theme_rows.h"
#include "widgets/centred_modal.h"

#include <QAbstractButton>
#include <QTest>

namespace {

// A message of the group, `minutesAgo` old, written by `sender`.
qint64 addMessage(GroupSendFixture &g, qint64 sender, const QString &body, int minutesAgo)
{
    // The age is turned into a UTC time in the past, so 58 becomes 3480 seconds before now. Only
    // the id is kept, which is what the selection and the request paths need.
    return g.f.server.world().chats().addMessage(g.chat, sender, body, QDateTime::currentDateTimeUtc().addSecs(-60 * minutesAgo)).id;
}

// The delete dialogs standing over the window.
QList<CentredModal *> deleteDialogs(QWidget &window)
{
    QList<CentredModal *> found;
    // A modal counts while it is visible and holds the delete dialog's widget, so a hidden one
    // still in the object tree is not taken for an open dialog.
    for (CentredModal *modal : window.findChildren<CentredModal *>())
        if (modal->isVisible() && modal->findChild<QWidget *>(QStringLiteral("deleteMessageDialog")))
            found.append(modal);
    return found;
}

// The DELETE requests for one message, matched by its id in the path, so the size of the list
// tells whether a message was asked for twice or not at all.
QList<StandRequest> deletions(GroupSendFixture &g, qint64 id)
{
    return g.f.requests(QStringLiteral("DELETE"), QStringLiteral("/group-messages/%1").arg(id));
}

struct Sender {
    qint64 who;
    int minutesAgo;
};

} // namespace

// The tests seed messages before reopen(), wait for the view to hold them, select them by id and
// then work the dialog as a user would. Each test or data row has a fixture of its own.
class GroupSelectionDeleteTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test runs this after every row too, so a toast left standing cannot pass for the next
    // row's.
    void cleanup() { SnackbarHelper::removeCurrent(); }

    void oneDialogForTheSelection_data()
    {
        QTest::addColumn<QList<int>>("minutesAgo"); // Ada's own messages
        QTest::addColumn<bool>("withOthers");       // and one of Ben's
        QTest::addColumn<bool>("everyoneOffered");
        QTest::addColumn<QString>("toast");
        // 58 minutes leaves two minutes of room below the hour, so a slow run does not change the
        // outcome.
        QTest::newRow("all own, under an hour") << QList<int>{58, 2} << false << true << QStringLiteral("2 messages deleted for everyone");
        // The message of 58 minutes would qualify alone; the one of 61 takes the offer away from
        // both.
        QTest::newRow("one over an hour old") << QList<int>{58, 61} << false << false << QStringLiteral("2 messages deleted");
        // Both messages are a minute old, so the sender alone decides here. Ben's message counts
        // in the toast as well.
        QTest::newRow("somebody else's") << QList<int>{1} << true << false << QStringLiteral("2 messages deleted");
    }
    void oneDialogForTheSelection()
    {
        QFETCH(QList<int>, minutesAgo);
        QFETCH(bool, withOthers);
        QFETCH(bool, everyoneOffered);
        QFETCH(QString, toast);
        GroupSendFixture g;
        QList<qint64> ids;
        for (const int minutes : minutesAgo)
            ids.append(addMessage(g, GroupViewFixture::kMe, QStringLiteral("mine %1").arg(minutes), minutes));
        if (withOthers)
            ids.append(addMessage(g, 2, QStringLiteral("Ben's"), 1));
        ChatView &view = g.reopen();
        QTRY_COMPARE(view.state().messages.size(), ids.size());
        ChatMessageActions &actions = view.messageActions();
        actions.applyMessageSelection(ids);
        QVERIFY(actions.isSelectionMode());
        actions.deleteSelectedMessages();
        QTRY_COMPARE(deleteDialogs(g.f.window).size(), 1);
        // The wait above passes as soon as one dialog stands; this pause gives a second one time
        // to appear before the count is checked again.
        QTest::qWait(50);
        QCOMPARE(deleteDialogs(g.f.window).size(), 1);
        CentredModal *dialog = deleteDialogs(g.f.window).first();
        // findChild gives null when the button does not exist, and the click below then falls back
        // to "deleteForMe".
        auto *everyone = dialog->findChild<QAbstractButton *>(QStringLiteral("deleteForEveryone"));
        QCOMPARE(everyone != nullptr, everyoneOffered);
        (everyone ? everyone : dialog->findChild<QAbstractButton *>(QStringLiteral("deleteForMe")))->click();
        QTRY_COMPARE(g.toast(), toast);
        // The toast has come by now, so the requests are compared without further waiting.
        for (const qint64 id : ids) {
            QCOMPARE(deletions(g, id).size(), 1);
            QCOMPARE(deletions(g, id).first().query.queryItemValue(QStringLiteral("delete_for")),
                     everyoneOffered ? QStringLiteral("everyone") : QStringLiteral("me"));
        }
        // Deleting for everyone keeps the messages in the list, marked deleted; deleting for me
        // takes them out.
        if (everyoneOffered) {
            QCOMPARE(view.state().messages.size(), ids.size());
            for (const Message &m : view.state().messages)
                QVERIFY(m.isDeleted);
        } else {
            QVERIFY(view.state().messages.isEmpty());
        }
        QVERIFY(!actions.isSelectionMode());
    }

    // A message the service does not delete stays, the others go, and the one toast says why.
    void aFailureIsToldOnce()
    {
        GroupSendFixture g;
        const qint64 first = addMessage(g, GroupViewFixture::kMe, QStringLiteral("first"), 3);
        const qint64 second = addMessage(g, GroupViewFixture::kMe, QStringLiteral("second"), 2);
        ChatView &view = g.reopen();
        QTRY_COMPARE(view.state().messages.size(), 2);
        // The override names the first message's path alone, so the second is still answered as
        // usual.
        g.f.server.overrideRoute(QStringLiteral("DELETE"), QStringLiteral("/api/v1/group-messages/%1").arg(first),
                                 [](const StandRequest &) { return StandResponse::error(500, QStringLiteral("Deletes are paused")); });
        view.messageActions().applyMessageSelection({first, second});
        view.messageActions().deleteSelectedMessages();
        QTRY_COMPARE(deleteDialogs(g.f.window).size(), 1);
        // "Delete for me" removes what was deleted from the list, so the one message left below
        // must be the refused one.
        deleteDialogs(g.f.window).first()->findChild<QAbstractButton *>(QStringLiteral("deleteForMe"))->click();
        QTRY_VERIFY2(g.toast().startsWith(QStringLiteral("Failed to delete message: ")) && g.toast().contains(u"Deletes are paused"), qPrintable(g.toast()));
        QCOMPARE(deletions(g, second).size(), 1);
        QCOMPARE(view.state().messages.size(), 1);
        QCOMPARE(view.state().messages.first().id, first);
    }

    // The dialog over the group chat in both themes.
    void dialogOverTheChat_data() { addThemeRows(); }
    void dialogOverTheChat()
    {
        const ThemeRow theme = useThemeRow();
        GroupSendFixture g;
        const qint64 a = addMessage(g, GroupViewFixture::kMe, QStringLiteral("Bring the blue thread"), 5);
        const qint64 b = addMessage(g, GroupViewFixture::kMe, QStringLiteral("And the small loom"), 4);
        ChatView &view = g.reopen();
        QTRY_COMPARE(view.state().messages.size(), 2);
        view.messageActions().applyMessageSelection({a, b});
        view.messageActions().deleteSelectedMessages();
        QTRY_COMPARE(deleteDialogs(g.f.window).size(), 1);
        QTest::qWait(300);
        saveScreenshot(&g.f.window, theme.picture(QStringLiteral("group_selection_delete")));
        QTest::keyClick(deleteDialogs(g.f.window).first(), Qt::Key_Escape);
        QTRY_VERIFY(deleteDialogs(g.f.window).isEmpty());
        // An empty list would pass at once, so a request sent in spite of Escape gets time to
        // arrive first.
        QTest::qWait(50);
        QVERIFY(deletions(g, a).isEmpty() && deletions(g, b).isEmpty());
    }
};

CORVESSA_TEST(GroupSelectionDeleteTest)
#include "tst_group_selection_delete.moc"
