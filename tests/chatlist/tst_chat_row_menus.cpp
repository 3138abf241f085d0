// The chat-list row menus and their flows against the stand-in: what each entry reads and sends,
// the manual-unread mark kept only after the service took it, add to label, export and report.
#include "../chats/chat_fixture.h"
#include "core/async/launch.h"
#include "fake_chat_list_source.h"
#include "data/chats/chat_repository.h"
#include "features/chats/conversation_exporter.h"
#include "data/chats/hidden/hidden_chat_service.h"
#include "features/chats/hidden/hidden_chat_vault_source.h"
#include "features/chats/hidden/ui/hidden_chat_setup_flow.h"
#include "features/chats/manual_unread_marker_store.h"
#include "features/chats/ui/chat_row_menus.h"
#include "features/labels/labels_repository.h"
#include "shell/chat_row_menus_deps.h"
#include "test_registry.h"
#include "theme_rows.h"
#include "widgets/centred_modal.h"
#include "widgets/desktop_theme.h"
#include "widgets/snackbar_helper.h"
#include "widgets/toast_pill.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>

namespace {

// The menus over a window, as user 1 of the stand-in, with the labels feature's own dialogs,
// exporting into a temporary documents folder.
struct MenuFixture : ChatFixture {
    // The members declared below are already built when this body runs, so the menus can take
    // references to the source, the marks and the label objects. The window is declared after
    // those objects and is therefore destroyed before them.
    MenuFixture()
    {
        // Marks are filed per account: storedMarks() and the group check in the mark test read the
        // keys of account 1, so this id and those keys have to agree.
        sandbox.prefs().setInt(SessionKeys::currentAccountId, 1);
        window.resize(900, 640);
        window.show();
        menus = new ChatRowMenus({.repository = *repository,
                                  .unreadMarkers = markers,
                                  .lists = source,
                                  .exporter = exporter,
                                  .api = *api,
                                  .labels = labels,
                                  .hiddenChats = hiddenFlow,
                                  .updateBadge = [this] { ++badgeUpdates; }},
                                 &window);
    }
    // Waits until what the last step posted has run, no request is under way and the stand-in
    // holds no answer back.
    void settled()
    {
        // What a click has posted may not have sent its request yet, and at that moment both sides
        // would look idle. Running the posted events first closes that gap. A timeout in the next
        // line marks the test failed but returns from this helper alone; the caller carries on.
        QCoreApplication::processEvents();
        QTRY_VERIFY_WITH_TIMEOUT(api->isSettled() && server.isIdle(), kSettleMs);
    }
    ConversationSummary conversation(qint64 id, bool pinned = false, bool archived = false)
    {
        ConversationSummary c;
        c.id = id;
        c.otherUser.id = 2;
        c.otherUser.name = QStringLiteral("Ben Sample");
        c.isPinned = pinned;
        // The summary has no archived flag: a time being present is what makes the chat archived.
        // The value itself comes from the real clock, and no test here reads it.
        if (archived)
            c.archivedAt = QDateTime::currentDateTimeUtc();
        return c;
    }
    // Runs the first entry whose label matches exactly and stops there. Callers pass a temporary
    // list, which lives until the tap returns, so work that goes on after the tap cannot lean on
    // it. QFAIL leaves this helper, not the test that called it.
    static void tap(const QList<DesktopGlassMenuItem> &items, const QString &label)
    {
        for (const DesktopGlassMenuItem &item : items)
            if (item.label == label)
                return item.onTap();
        QFAIL(qPrintable(QStringLiteral("no entry ") + label));
    }
    // Null while no modal is up. Flows open theirs after some asynchronous work, so tests wait
    // with QTRY_VERIFY(f.modal()) before they reach into it.
    CentredModal *modal() { return CentredModal::topOf(&window); }
    // Needs an open modal, as modal() is dereferenced unchecked. Spaces around a caption are
    // ignored in the match, and a caption that is not there gives null.
    QPushButton *button(const QString &text)
    {
        for (QPushButton *b : modal()->content()->findChildren<QPushButton *>())
            if (b->text().trimmed() == text)
                return b;
        return nullptr;
    }
    // An empty string means no toast is up. The active toast belongs to the process and not to
    // this fixture, so one left by an earlier test would be seen here.
    static QString toast() { return SnackbarHelper::activeToast() ? SnackbarHelper::activeToast()->message() : QString(); }
    // Reads the preferences directly and not through the store, so a mark counts once it is really
    // written down. A missing key and an empty list both come out as an empty list.
    QStringList storedMarks() { return sandbox.prefs().getStringList(ManualUnreadMarkerStore::conversationKey(1)).value_or(QStringList()); }

    FakeChatListSource source;
    ManualUnreadMarkerStore markers{sandbox.prefs()};
    // With the sandbox's clock and a folder inside the sandbox, both the name and the place of an
    // exported file can be foretold by the tests.
    ConversationExporter exporter{*api, sandbox.clock(), sandbox.path(QStringLiteral("Documents"))};
    LabelsRepository labelsRepository{*api};
    // Holds on to labelsRepository, so it has to stay declared after it. The same goes for
    // hiddenFlow and the service, vault and theme it is given.
    LabelsForChatRows labels{labelsRepository};
    HiddenChatService hidden{sandbox.prefs()};
    HiddenChatVaultSource vault{*api, StorageUrlResolver()};
    DesktopTheme theme;
    // openConversation stays empty because no test here goes through the lock flow; the "Chat
    // lock" entry is listed but not tapped.
    HiddenChatSetupFlow hiddenFlow{{.service = hidden, .vaultSource = vault, .theme = theme, .openConversation = {}}};
    int badgeUpdates = 0;
    QWidget window;
    ChatRowMenus *menus = nullptr;
};

// Keeps the menu's order, so comparing the result pins the order of the entries as well as their
// wording.
QStringList labelsOf(const QList<DesktopGlassMenuItem> &items)
{
    QStringList labels;
    for (const DesktopGlassMenuItem &item : items)
        labels.append(item.label);
    return labels;
}

} // namespace

class ChatRowMenusTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test runs this after every test function and data row. Without it a toast left over could
    // satisfy the next test's wait before its own flow has said anything.
    void cleanup() { SnackbarHelper::removeCurrent(); }

    void entriesFollowTheRowsState()
    {
        MenuFixture f;
        QCOMPARE(labelsOf(f.menus->conversationItems(f.conversation(11))),
                 (QStringList{"Pin", "Archive", "Mark as unread", "Add to Label", "Chat lock", "Export chat", "Report"}));
        // Only the first two entries change their wording with the state, so the comparison stops
        // after them.
        QCOMPARE(labelsOf(f.menus->conversationItems(f.conversation(11, true, true))).mid(0, 2), (QStringList{"Unpin", "Unarchive"}));
        // The last entry is "Report", and it is the one checked for a colour of its own.
        QVERIFY(f.menus->conversationItems(f.conversation(11)).last().color.has_value());
        GroupSummary group;
        group.id = 31;
        QCOMPARE(labelsOf(f.menus->groupItems(group)), (QStringList{"Pin", "Mute", "Mark as unread"}));
        group.isPinned = true;
        group.isMuted = true;
        QCOMPARE(labelsOf(f.menus->groupItems(group)), (QStringList{"Unpin", "Unmute", "Mark as unread"}));
    }

    // Each entry's request, then one refresh of its own list.
    void entriesSendTheirRequests_data()
    {
        QTest::addColumn<bool>("group");
        QTest::addColumn<bool>("on"); // pinned, archived or muted already
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("pin") << false << false << "Pin" << "POST" << "/conversations/11/pin" << QByteArray();
        QTest::newRow("unpin") << false << true << "Unpin" << "DELETE" << "/conversations/11/pin" << QByteArray();
        QTest::newRow("archive") << false << false << "Archive" << "POST" << "/conversations/11/archive" << QByteArray();
        QTest::newRow("unarchive") << false << true << "Unarchive" << "DELETE" << "/conversations/11/archive" << QByteArray();
        QTest::newRow("group pin") << true << false << "Pin" << "POST" << "/groups/31/pin" << QByteArray();
        // A mute is sent with its length: 1440 minutes, which is 24 hours. The other rows expect
        // an empty body.
        QTest::newRow("mute") << true << false << "Mute" << "POST" << "/groups/31/mute" << QByteArray(R"({"minutes":1440})");
        QTest::newRow("unmute") << true << true << "Unmute" << "DELETE" << "/groups/31/mute" << QByteArray();
    }
    void entriesSendTheirRequests()
    {
        QFETCH(bool, group);
        QFETCH(bool, on);
        QFETCH(QString, entry);
        QFETCH(QString, method);
        QFETCH(QString, path);
        QFETCH(QByteArray, body);
        MenuFixture f;
        if (group) {
            GroupSummary g;
            g.id = 31;
            // One flag drives both states, as a row taps just one entry: "Unmute" looks at the
            // mute and is not disturbed by the group being pinned too. The conversation branch
            // does the same with pinned and archived.
            g.isPinned = g.isMuted = on;
            MenuFixture::tap(f.menus->groupItems(g), entry);
            QTRY_COMPARE(f.source.groupRefreshes, 1);
        } else {
            MenuFixture::tap(f.menus->conversationItems(f.conversation(11, on, on)), entry);
            QTRY_COMPARE(f.source.conversationRefreshes, 1);
        }
        // The refresh has been seen by now, so the request must already be on record. The badge is
        // compared without a wait as well, which means its update may not lag behind the refresh.
        const QList<StandRequest> sent = f.requests(method, path);
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.first().body, body);
        QCOMPARE(f.badgeUpdates, 1);
    }

    void markAsUnreadStoresOnlyAfterTheServiceTookIt()
    {
        MenuFixture f;
        f.server.failWith("POST", "/api/v1/conversations/42/mark-unread", 500);
        MenuFixture::tap(f.menus->conversationItems(f.conversation(42)), QStringLiteral("Mark as unread"));
        // The failure toast shows that the flow has come to its answer; only after it do the three
        // checks for "nothing stored, nothing refreshed" mean anything.
        QTRY_VERIFY(MenuFixture::toast().startsWith(QStringLiteral("Failed: ")));
        QVERIFY(f.storedMarks().isEmpty());
        QCOMPARE(f.source.conversationRefreshes, 0);
        QCOMPARE(f.badgeUpdates, 0);

        f.server.clearOverrides();
        MenuFixture::tap(f.menus->conversationItems(f.conversation(11)), QStringLiteral("Mark as unread"));
        QTRY_COMPARE(f.storedMarks(), QStringList{"11"});
        QCOMPARE(f.requests("POST", "/conversations/11/mark-unread").size(), 1);
        QTRY_COMPARE(f.source.conversationRefreshes, 1);
        GroupSummary g;
        g.id = 31;
        MenuFixture::tap(f.menus->groupItems(g), QStringLiteral("Mark as unread"));
        // Groups have a key of their own, so conversation 31 and group 31 could both be marked
        // without clashing. Ids are stored as text.
        QTRY_COMPARE(f.sandbox.prefs().getStringList(ManualUnreadMarkerStore::groupKey(1)).value_or(QStringList()), QStringList{"31"});
    }

    void addToLabelAttachesTheChosenLabel()
    {
        MenuFixture f;
        // The flow waits for the user's choice in its dialog, so it is started and left running
        // while the test plays the user. Awaiting it here would block before the click.
        launchGuarded(f.menus->addToLabel(11), QStringLiteral("test"));
        QTRY_VERIFY(f.modal());
        // The row's object name carries the label id, and the request below puts that id before
        // the chat's: label 2, chat 11 gives /labels/2/attach/11.
        f.modal()->content()->findChild<QPushButton *>(QStringLiteral("labelRow:2"))->click();
        QTRY_COMPARE(f.requests("POST", "/labels/2/attach/11").size(), 1);
        QTRY_COMPARE(MenuFixture::toast(), QStringLiteral("Added to Family"));
        // Compared without a wait, so the list has to be refreshed no later than the toast
        // appears.
        QCOMPARE(f.source.conversationRefreshes, 1);
    }

    void addToLabelWithoutLabels()
    {
        MenuFixture f;
        f.server.overrideRoute("GET", "/api/v1/labels", [](const StandRequest &) { return StandResponse::json(QJsonObject{{"data", QJsonArray{}}}); });
        launchGuarded(f.menus->addToLabel(11), QStringLiteral("test"));
        QTRY_COMPARE(MenuFixture::toast(), QStringLiteral("No labels available. Create one first."));
        QVERIFY(!f.modal());
        // Here "data" is an object where a list is expected, which has to count as a failure and
        // not as "no labels". The earlier toast begins differently, so it cannot satisfy the wait
        // below.
        f.server.overrideRoute("GET", "/api/v1/labels", [](const StandRequest &) { return StandResponse::json(QJsonObject{{"data", QJsonObject{{"id", 7}}}}); });
        launchGuarded(f.menus->addToLabel(11), QStringLiteral("test"));
        QTRY_VERIFY(MenuFixture::toast().startsWith(QStringLiteral("Failed to load labels: Failed to load labels: ")));
    }

    void createLabelRefusesBlankAndReloadsPills()
    {
        MenuFixture f;
        // The spy is attached before the flow starts so that no signal can slip past it.
        QSignalSpy reloads(f.menus, &ChatRowMenus::labelsChanged);
        launchGuarded(f.menus->createLabel(), QStringLiteral("test"));
        QTRY_VERIFY(f.modal());
        auto *field = f.modal()->content()->findChild<QLineEdit *>(QStringLiteral("labelNameField"));
        field->setText(QStringLiteral("   "));
        f.button(QStringLiteral("Create"))->click();
        // The blank name is refused within the click itself, and the dialog stays open. That is
        // also why `field` can be used again below.
        QVERIFY(f.modal());
        field->setText(QStringLiteral(" Gym "));
        f.button(QStringLiteral("Create"))->click();
        QTRY_COMPARE(reloads.size(), 1);
        // Had the blank try been sent, it would be the first request on record; comparing the
        // first one therefore covers the refusal too. The spaces around "Gym" are cut off before
        // sending.
        QCOMPARE(f.requests("POST", "/labels").first().json(), (QJsonObject{{"name", "Gym"}}));
        QCOMPARE(MenuFixture::toast(), QStringLiteral("Label created successfully"));
    }

    // The file holds the chat's text, named by the export's local time, in Documents/Downloads.
    void exportWritesTheChatText()
    {
        MenuFixture f;
        // A local time, which the file name repeats with hyphens for the colons: 18:51:01 becomes
        // 18-51-01.
        f.sandbox.clock().setNow(QDateTime(QDate(2026, 12, 13), QTime(18, 51, 1)));
        launchGuarded(f.menus->exportConversation(11), QStringLiteral("test"));
        const QString name = QStringLiteral("corvessa_export_11_2026-12-13T18-51-01.txt");
        QTRY_COMPARE(MenuFixture::toast(), QStringLiteral("Chat exported to Downloads/") + name);
        QFile file(f.sandbox.path(QStringLiteral("Documents/Downloads/")) + name);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(file.readAll());
        QVERIFY(text.contains(QStringLiteral("Ada Demo: ")));
        // The quoted key would be there if the raw JSON answer had been written instead of the
        // text inside it.
        QVERIFY(!text.contains(QStringLiteral("\"content\"")));
    }

    // The answer is read as the chat's own export dialog reads it: without content the chat is
    // empty and so is the file; without data it is a failure and nothing is written.
    void exportReadsTheAnswerAsTheChatDoes_data()
    {
        QTest::addColumn<QJsonObject>("answer");
        QTest::addColumn<bool>("written");
        QTest::newRow("no content") << QJsonObject{{"data", QJsonObject{{"format", "txt"}}}} << true;
        QTest::newRow("null content") << QJsonObject{{"data", QJsonObject{{"content", QJsonValue::Null}}}} << true;
        QTest::newRow("no data") << QJsonObject{{"format", "txt"}} << false;
        QTest::newRow("content not text") << QJsonObject{{"data", QJsonObject{{"content", 5}}}} << false;
    }
    void exportReadsTheAnswerAsTheChatDoes()
    {
        QFETCH(QJsonObject, answer);
        QFETCH(bool, written);
        MenuFixture f;
        f.sandbox.clock().setNow(QDateTime(QDate(2026, 12, 13), QTime(18, 51, 1)));
        // The handler runs later, from the server, so it keeps its own copy of the answer. The
        // {id} in the route matches whichever chat is exported.
        f.server.overrideRoute("GET", "/api/v1/conversations/{id}/export", [answer](const StandRequest &) { return StandResponse::json(answer); });
        launchGuarded(f.menus->exportConversation(11), QStringLiteral("test"));
        const QString name = QStringLiteral("corvessa_export_11_2026-12-13T18-51-01.txt");
        const QString path = f.sandbox.path(QStringLiteral("Documents/Downloads/")) + name;
        if (written) {
            QTRY_COMPARE(MenuFixture::toast(), QStringLiteral("Chat exported to Downloads/") + name);
            QVERIFY(QFile::exists(path));
            // QFileInfo gives size 0 for a missing file too, so the existence check before it is
            // what proves that an empty file was written.
            QCOMPARE(QFileInfo(path).size(), 0);
        } else {
            QTRY_VERIFY(MenuFixture::toast().startsWith(QStringLiteral("Failed to export chat: ")));
            QVERIFY(!QFile::exists(path));
        }
    }

    void reportSendsTheChosenReason_data()
    {
        QTest::addColumn<QString>("details");
        QTest::addColumn<bool>("block");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("toast");
        // Details of nothing but spaces are left out of the body altogether; in the next row they
        // are trimmed and sent.
        QTest::newRow("blank details, blocked") << "   " << true << QByteArray(R"({"block":true,"reason":"Other"})")
                                                << "Report submitted and user blocked";
        QTest::newRow("details, not blocked") << " spam links " << false << QByteArray(R"({"block":false,"details":"spam links","reason":"Other"})")
                                              << "Report submitted";
    }
    void reportSendsTheChosenReason()
    {
        QFETCH(QString, details);
        QFETCH(bool, block);
        QFETCH(QByteArray, body);
        QFETCH(QString, toast);
        MenuFixture f;
        launchGuarded(f.menus->reportUser(2, QStringLiteral("Ben Sample")), QStringLiteral("test"));
        QTRY_VERIFY(f.modal());
        QPushButton *report = f.button(QStringLiteral("Report"));
        // No reason is preselected, so the button starts disabled, and choosing one has to enable
        // it at once.
        QVERIFY(!report->isEnabled());
        for (QRadioButton *radio : f.modal()->content()->findChildren<QRadioButton *>())
            if (radio->text() == QStringLiteral("Other"))
                radio->setChecked(true);
        QVERIFY(report->isEnabled());
        f.modal()->content()->findChild<QPlainTextEdit *>(QStringLiteral("reportDetails"))->setPlainText(details);
        // Found by type alone, so a second check box in this dialog would make it unclear which
        // one is set.
        f.modal()->content()->findChild<QCheckBox *>()->setChecked(block);
        report->click();
        QTRY_COMPARE(f.requests("POST", "/reports/2").size(), 1);
        // Parsed and written again before comparing: QJsonObject sorts its keys and Compact drops
        // the spaces, so the expected bodies are in alphabetical order whatever the order sent.
        QCOMPARE(QJsonDocument::fromJson(f.requests("POST", "/reports/2").first().body).toJson(QJsonDocument::Compact), body);
        QTRY_COMPARE(MenuFixture::toast(), toast);
    }

    void cancelledReportSendsNothing()
    {
        MenuFixture f;
        launchGuarded(f.menus->reportUser(2, QStringLiteral("Ben Sample")), QStringLiteral("test"));
        QTRY_VERIFY(f.modal());
        f.button(QStringLiteral("Cancel"))->click();
        QTRY_VERIFY(!f.modal());
        // A request sent by mistake could still be on its way when the dialog has gone. Waiting
        // for quiet first makes the empty record below mean something.
        f.settled();
        QVERIFY(f.requests("POST", "/reports/2").isEmpty());
    }

    void pictures_data()
    {
        addThemeRows();
    }
    void pictures()
    {
        const ThemeRow theme = useThemeRow();
        {
            // Each picture has its own scope, so one fixture's window is destroyed before the next
            // one opens.
            MenuFixture f;
            f.menus->showConversationMenu(f.conversation(11, true), f.window.mapToGlobal(QPoint(200, 80)));
            QTest::qWait(300);
            saveScreenshot(&f.window, theme.picture(QStringLiteral("row_menu_conversation")));
        }
        {
            MenuFixture f;
            GroupSummary g;
            g.id = 31;
            g.isMuted = true;
            f.menus->showGroupMenu(g, f.window.mapToGlobal(QPoint(200, 80)));
            QTest::qWait(300);
            saveScreenshot(&f.window, theme.picture(QStringLiteral("row_menu_group")));
        }
        {
            MenuFixture f;
            launchGuarded(f.menus->addToLabel(11), QStringLiteral("test"));
            QTRY_VERIFY(f.modal());
            QTest::qWait(300);
            saveScreenshot(&f.window, theme.picture(QStringLiteral("add_to_label_dialog")));
            // The flow is still waiting on this dialog and refers to the fixture. Dismissing it
            // and settling lets the flow end before the scope takes the fixture away.
            f.modal()->dismiss();
            QTRY_VERIFY(!f.modal());
            f.settled();
        }
        {
            MenuFixture f;
            launchGuarded(f.menus->reportUser(2, QStringLiteral("Ben Sample")), QStringLiteral("test"));
            QTRY_VERIFY(f.modal());
            QTest::qWait(300);
            saveScreenshot(&f.window, theme.picture(QStringLiteral("report_dialog")));
            f.modal()->dismiss();
            QTRY_VERIFY(!f.modal());
            f.settled();
        }
    }
};

// The include below brings in the meta-object code of the Q_OBJECT class declared in this .cpp,
// and it has to stay after the class.
CORVESSA_TEST(ChatRowMenusTest)
#include "tst_chat_row_menus.moc"
