#include "core/async/fake_clock.h"
#include "features/chats/ui/message_info/message_info_dialog.h"
#include "group_admin_fixture.h"
#include "test_registry.h"

#include <QListView>

namespace {

// The receipt dialog of one message over the stand-in, loading through the program's client.
struct MessageInfoFixture : GroupAdminFixture {
    // Messages are stamped from the real time, while the dialog measures ages by the sandbox
    // clock; setting the one from the other makes a message sent 630 seconds ago read as ten
    // minutes old.
    explicit MessageInfoFixture(bool dark = false) : GroupAdminFixture(dark) { sandbox.clock().setNow(QDateTime::currentDateTimeUtc()); }

    // Builds what the dialog needs to load: isGroup picks one of two paths, and only the data of
    // the answer is handed on. The client is captured by reference, so the container has to
    // outlive the dialog's loading.
    MessageInfoDeps infoDeps()
    {
        ApiService &api = container.read(apiServiceProvider);
        return {.load = [&api](qint64 messageId, bool isGroup) -> QCoro::Task<QJsonValue> {
                    const QString path = (isGroup ? QStringLiteral("/group-messages/%1/info") : QStringLiteral("/messages/%1/info")).arg(messageId);
                    co_return (co_await api.get(path)).data;
                },
                .clock = sandbox.clock()};
    }

    MessageInfoDialog *open(qint64 messageId, bool isGroup)
    {
        window.resize(700, 760);
        auto *dialog = show(new MessageInfoDialog(infoDeps(), messageId, isGroup));
        // QTRY_VERIFY contains a plain return, which is not allowed in a function that returns a
        // pointer, so it runs inside a void lambda. If the wait fails, the test is marked as
        // failed but open() still returns the dialog.
        [&] { QTRY_VERIFY(dialog->view() != MessageInfoDialog::View::loading); }();
        return dialog;
    }

    // Ada's message in a group where Ben has read it, Chidi has opened the group since an earlier
    // one, and Efua never opened it; sent 10½ minutes ago.
    qint64 groupMessage()
    {
        const qint64 efua = server.world().addUser(QString(), QStringLiteral("Efua Mensah")).id;
        StandChatWorld::Chat &group = server.world().chats().createGroup(kMe, QStringLiteral("Kente Circle"), "group", {}, {kMe, 2, 3, efua});
        // 630 seconds lies halfway between ten and eleven minutes, so a test that runs up to half
        // a minute slow still reads "10m ago".
        const QDateTime sent = QDateTime::currentDateTimeUtc().addSecs(-630);
        const qint64 earlier = server.world().chats().addMessage(group, 2, QStringLiteral("Morning"), sent.addSecs(-60)).id;
        const qint64 mine = server.world().chats().addMessage(group, kMe, QStringLiteral("Meeting at 5"), sent).id;
        // The last read id decides the state: Ben's is this message, so he has read it; Chidi's is
        // the earlier one, so it was only delivered to him; Efua has none, so it stays at sent.
        group.state[2].lastReadId = mine;
        group.state[3].lastReadId = earlier;
        return mine;
    }

    // Turns each row into one string, the text followed by " | " and the detail. A row without a
    // detail gives the text alone, as with "Efua Mensah".
    [[nodiscard]] static QStringList shown(MessageInfoDialog *dialog)
    {
        QStringList lines;
        for (int i = 0; i < dialog->rows()->rowCount(); ++i) {
            const QModelIndex row = dialog->rows()->index(i);
            const QString detail = row.data(MessageReceiptRows::DetailRole).toString();
            lines.append(row.data().toString() + (detail.isEmpty() ? QString() : QStringLiteral(" | ") + detail));
        }
        return lines;
    }
};

} // namespace

// The receipt dialog: its times, what it shows of the service's answer, and its failures.
class TestMessageInfo : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void timesReadRelativeToNow_data()
    {
        QTest::addColumn<QString>("time");
        QTest::addColumn<QString>("shown");
        // A fixed moment keeps the ages exact. The test function passes the same moment to
        // receiptTimeText, so the two must be changed together.
        const QDateTime now(QDate(2026, 12, 16), QTime(15, 0), Qt::UTC);
        const auto before = [now](qint64 seconds) { return now.addSecs(-seconds).toString(Qt::ISODateWithMs); };
        QTest::newRow("30 s") << before(30) << "Just now";
        QTest::newRow("5 min") << before(5 * 60) << "5m ago";
        QTest::newRow("3 h") << before(3 * 3600) << "3h ago";
        // 26 hours before 15:00 on 16 December is 13:00 on the 15th, which reads as "Yesterday"
        // and not as a number of days.
        QTest::newRow("26 h") << before(26 * 3600) << "Yesterday";
        QTest::newRow("3 d") << before(3 * 86400) << "3d ago";
        // Older times are shown as a date, here ten days back. The expected text is built from the
        // local date and the default locale, so the row holds in any time zone or language.
        QTest::newRow("10 d") << before(10 * 86400) << QLocale().toString(now.addDays(-10).toLocalTime().date(), QStringLiteral("MMM d, yyyy"));
        // A sender's clock may run ahead; two minutes in the future must not turn into a negative
        // age.
        QTest::newRow("ahead of our clock") << now.addSecs(2 * 60).toString(Qt::ISODate) << "Just now";
        // Text that does not parse as a time is shown unchanged.
        QTest::newRow("not a time") << "soon" << "soon";
    }
    void timesReadRelativeToNow()
    {
        QFETCH(QString, time);
        QFETCH(QString, shown);
        QCOMPARE(receiptTimeText(time, QDateTime(QDate(2026, 12, 16), QTime(15, 0), Qt::UTC)), shown);
    }

    void groupMessageShowsEachState()
    {
        MessageInfoFixture f;
        const qint64 message = f.groupMessage();
        MessageInfoDialog *dialog = f.open(message, true);
        QCOMPARE(dialog->view(), MessageInfoDialog::View::receipts);
        QCOMPARE(f.sent("GET", QStringLiteral("/api/v1/group-messages/%1/info").arg(message)).size(), 1);
        const QString ben = f.server.world().userById(2)->name;
        const QString chidi = f.server.world().userById(3)->name;
        // The group has four members, but the sender is not a recipient, so each heading counts
        // out of 3. One person falls under each heading, and Efua has no time because nothing has
        // reached her.
        QCOMPARE(MessageInfoFixture::shown(dialog), (QStringList{"Sent: 10m ago", "Read | 1 of 3", ben + " | 10m ago", "Delivered | 1 of 3",
                                                                  chidi + " | 10m ago", "Sent | 1 of 3", "Efua Mensah"}));
    }

    void conversationMessageIsAskedUnderMessages()
    {
        MessageInfoFixture f;
        StandChatWorld::Chat &chat = f.server.world().chats().conversationBetween(GroupAdminFixture::kMe, 2);
        const qint64 message = f.server.world().chats().addMessage(chat, GroupAdminFixture::kMe, QStringLiteral("Hi")).id;
        MessageInfoDialog *dialog = f.open(message, false);
        QCOMPARE(dialog->view(), MessageInfoDialog::View::receipts);
        // The conversation is asked for under /messages/, not /group-messages/, which shows that
        // the isGroup flag reaches the path.
        QCOMPARE(f.sent("GET", QStringLiteral("/api/v1/messages/%1/info").arg(message)).size(), 1);
    }

    void answersTheDialogCannotShow_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QJsonValue>("body");
        QTest::addColumn<int>("view");
        QTest::addColumn<QString>("error"); // a part of the error text
        QTest::addColumn<QStringList>("rows");
        // An answer without any fields still gives all three headings, each with zero counts and a
        // placeholder line.
        const QStringList empty{"Read | 0 of 0", "No users yet", "Delivered | 0 of 0", "No users yet", "Sent | 0 of 0", "No users yet"};
        QTest::newRow("empty object") << 200 << QJsonValue(QJsonObject()) << int(MessageInfoDialog::View::receipts) << "" << empty;
        // Only "read" is present, with one user who has no name: the user appears as "Unknown",
        // and the two absent parts count 0 out of the given total of 1.
        QTest::newRow("a user without a name") << 200
                                               << QJsonValue(QJsonObject{{"total_recipients", 1}, {"read", QJsonObject{{"count", 1}, {"users", QJsonArray{QJsonObject()}}}}})
                                               << int(MessageInfoDialog::View::receipts) << ""
                                               << QStringList{"Read | 1 of 1", "Unknown", "Delivered | 0 of 1", "No users yet", "Sent | 0 of 1", "No users yet"};
        // The request itself succeeds with status 200, so the dialog has to reject the array by
        // its type and show the failed view.
        QTest::newRow("not an object") << 200 << QJsonValue(QJsonArray{1, 2}) << int(MessageInfoDialog::View::failed) << "not an object" << QStringList{};
        QTest::newRow("refused") << 403 << QJsonValue(QJsonObject{{"message", "Only the sender sees a message's receipts."}})
                                 << int(MessageInfoDialog::View::failed) << "Only the sender" << QStringList{};
    }
    void answersTheDialogCannotShow()
    {
        QFETCH(int, status);
        QFETCH(QJsonValue, body);
        QFETCH(int, view);
        QFETCH(QString, error);
        QFETCH(QStringList, rows);
        MessageInfoFixture f;
        // The handler runs later, when the request arrives, so it holds its own copies of the
        // status and body. It answers for any id, which is why 77 needs no message behind it.
        f.server.overrideRoute("GET", "/api/v1/group-messages/{id}/info", [status, body](const StandRequest &) {
            return StandResponse::json(body, status);
        });
        MessageInfoDialog *dialog = f.open(77, true);
        QCOMPARE(int(dialog->view()), view);
        // For the rows that show receipts the expected part is empty and matches any text; there
        // the view and the rows carry the check.
        QVERIFY2(dialog->errorText().contains(error), qPrintable(dialog->errorText()));
        QCOMPARE(MessageInfoFixture::shown(dialog), rows);
    }

    void looksRight_data() { addThemeRows(); }
    void looksRight()
    {
        const ThemeRow theme = themeRow();
        MessageInfoFixture f(theme.dark);
        const qint64 message = f.groupMessage();
        f.window.resize(900, 760);
        // Opened through the dialog's own static open(), so the picture shows it as a modal over
        // the window and not placed in the window as in the other tests.
        MessageInfoDialog::open(&f.window, f.infoDeps(), message, true);
        QTRY_VERIFY(f.modal());
        auto *dialog = f.modal()->findChild<MessageInfoDialog *>();
        // The modal is already there while the receipts are still loading, so its view is awaited
        // before the picture is taken.
        QTRY_COMPARE(dialog->view(), MessageInfoDialog::View::receipts);
        QTest::qWait(30);
        saveScreenshot(&f.window, theme.picture(QStringLiteral("group_admin_message_info")));
    }
};

CORVESSA_TEST(TestMessageInfo)
#include "tst_message_info.moc"
