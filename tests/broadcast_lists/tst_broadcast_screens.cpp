// The lists body in its modal and page, and the composer: what each shows, the delete dialog,
// the chips, the uploads a send makes and what reaches the recipients' chats.
#include "broadcast_ui_fixture.h"
#include "features/broadcast_lists/ui/broadcast_list_cards.h"
#include "features/broadcast_lists/ui/broadcast_list_form.h"
#include "features/broadcast_lists/ui/broadcast_lists_body.h"
#include "features/broadcast_lists/ui/chip_flow.h"
#include "features/broadcast_lists/ui/recipient_picker.h"
#include "features/broadcast_lists/ui/send_broadcast_screen.h"
#include "test_registry.h"
#include "widgets/desktop_glass_menu_surface.h"
#include "widgets/desktop_glass_panel.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>

namespace {

// The count and the number of people are separate, so an answer can claim more recipients than it
// carries. cannedList(77, 25, 3) says recipient_count 25 but holds only "Person 1" to "Person 3",
// with ids 100 to 102 and no avatar.
QJsonObject cannedList(qint64 id, qint64 count, int recipients)
{
    QJsonArray people;
    for (int i = 0; i < recipients; ++i)
        people.append(QJsonObject{{"id", 100 + i}, {"name", QStringLiteral("Person %1").arg(i + 1)}, {"avatar_url", QJsonValue()}});
    return {{"id", id},           {"name", "Canned"}, {"recipient_count", count}, {"recipients", people}, {"created_at", "2026-12-01T10:00:00Z"},
            {"updated_at", "2026-12-01T10:00:00Z"}};
}

// Returns once the composer has settled either way, with its list shown or with Retry offered, so
// the same helper serves tests of a failed load. Callers that expect the failure check the retry
// button themselves.
SendBroadcastScreen *openComposer(BroadcastUiFixture &f, qint64 listId, bool embedded = true, std::function<void()> onSent = {})
{
    auto *screen = f.show(new SendBroadcastScreen(f.deps(), listId, embedded, std::move(onSent)));
    // QTRY_VERIFY leaves its function with a bare return, which a function returning a pointer
    // cannot contain, hence the void lambda. A timeout therefore records a failure but does not
    // stop the caller, which still gets the screen.
    [&] { QTRY_VERIFY(screen->isShowingList() || screen->retryButton()->isVisibleTo(screen)); }();
    return screen;
}

} // namespace

class BroadcastScreensTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void countsReadAsPeopleDo_data()
    {
        QTest::addColumn<qint64>("count");
        QTest::addColumn<QString>("text");
        // The casts matter: Qt Test wants each value to have its column's exact type, and a plain
        // 0 would be an int.
        QTest::newRow("none") << qint64(0) << "0 recipients";
        QTest::newRow("one") << qint64(1) << "1 recipient";
        QTest::newRow("two") << qint64(2) << "2 recipients";
    }
    void countsReadAsPeopleDo()
    {
        QFETCH(qint64, count);
        QFETCH(QString, text);
        QCOMPARE(BroadcastListModel::countText(count), text);
    }

    void theModalShowsTheListsAndCreatesOverThem_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void theModalShowsTheListsAndCreatesOverThem()
    {
        QFETCH(bool, dark);
        BroadcastUiFixture f(dark);
        f.window.show();
        (void)startPending(showBroadcastListsModal(&f.window, f.deps()));
        // Looked up inside the modal's content, so it is the body the modal itself built, and the
        // checks below follow that one object through the create form and back.
        auto *body = f.modal()->content()->findChild<BroadcastListsBody *>();
        QVERIFY(body);
        QTRY_COMPARE(body->view(), BroadcastListsBody::View::empty);
        // The theme goes into the picture names so that the light and dark rows do not overwrite
        // each other's screenshots.
        const QString theme = dark ? QStringLiteral("dark") : QStringLiteral("light");
        QVERIFY(!saveScreenshot(&f.window, QStringLiteral("broadcast_modal_empty_") + theme).isNull());

        // The header's plus opens the create form stacked over the lists.
        CentredModal *lists = f.modal();
        qobject_cast<QToolButton *>(lists->findChild<QToolButton *>(QStringLiteral("Create broadcast list")))->click();
        // f.modal() answers the topmost modal, so a different pointer means the form was stacked
        // on the lists and did not replace them. The kept `lists` pointer is compared again after
        // saving, to show the form closed and uncovered the same modal.
        QVERIFY(f.modal() != lists);
        auto *form = f.modal()->content()->findChild<CreateBroadcastScreen *>();
        // The people must have arrived before rows 0 and 1 can be toggled; toggling a picker that
        // is still loading would choose nobody.
        QTRY_VERIFY(!form->picker()->isLoading());
        form->nameField()->setText("Neighbours");
        form->picker()->rows()->toggle(0);
        form->picker()->rows()->toggle(1);
        form->saveButton()->click();
        QTRY_COMPARE(f.modal(), lists);
        QTRY_COMPARE(body->view(), BroadcastListsBody::View::lists);
        QCOMPARE(body->listView()->listModel()->lists().first().name, QStringLiteral("Neighbours"));
        // This list is made through the fixture and not through the form, so the body is told to
        // refresh before a second row is expected.
        f.makeList("Church", {2}, QStringLiteral("Sunday notices"));
        body->refresh();
        QTRY_COMPARE(body->listView()->listModel()->rowCount(), 2);
        QVERIFY(!saveScreenshot(&f.window, QStringLiteral("broadcast_modal_lists_") + theme).isNull());
    }

    // A list the client cannot read fails the load; nothing half-read is kept, and Retry loads
    // again once the service answers properly.
    void anUnreadableListFailsTheLoad()
    {
        BroadcastUiFixture f;
        f.makeList("Friends", {2});
        // Set after the list is made and before the body exists, so the body's very first load
        // meets the fault.
        f.server.world().broadcastLists.fault = StandBroadcastLists::Fault::textId;
        auto *body = f.show(new BroadcastListsBody(f.deps(), false));
        QTRY_COMPARE(body->view(), BroadcastListsBody::View::failed);
        QVERIFY(textsOf(body).contains(QStringLiteral("Error loading broadcast lists")));
        // Reads the provider as well as the screen: an error view alone would not show that no
        // partly parsed list stayed behind in the shared state.
        QVERIFY(!f.container.read(broadcastListsProvider).value().hasValue());
        f.server.world().broadcastLists.fault = StandBroadcastLists::Fault::none;
        body->retryButton()->click();
        QTRY_COMPARE(body->view(), BroadcastListsBody::View::lists);
    }

    void deletingAsksFirst_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("failing");
        QTest::addColumn<QString>("toast");
        QTest::addColumn<int>("listsLeft");
        // An empty answer means the dialog is dismissed without pressing a button, and an empty
        // toast means none is waited for. The toast column is only a beginning, because the
        // failure text goes on with the cause.
        QTest::newRow("cancel") << "Cancel" << false << "" << 1;
        QTest::newRow("closed beside the card") << "" << false << "" << 1;
        QTest::newRow("delete") << "Delete" << false << "Broadcast list deleted" << 0;
        QTest::newRow("delete fails") << "Delete" << true << "Failed to delete: Exception: Failed to delete broadcast list: " << 1;
    }
    void deletingAsksFirst()
    {
        QFETCH(QString, answer);
        QFETCH(bool, failing);
        QFETCH(QString, toast);
        QFETCH(int, listsLeft);
        BroadcastUiFixture f;
        const BroadcastList list = f.makeList("Old friends", {2, 3});
        auto *body = f.show(new BroadcastListsBody(f.deps(), false));
        QTRY_COMPARE(body->view(), BroadcastListsBody::View::lists);
        // Only the DELETE route fails, so the lists still load normally and any extra GET would be
        // counted below.
        if (failing)
            f.server.failWith("DELETE", "/api/v1/broadcast-lists/{id}", 500, {{"message", "Try later"}});
        body->confirmDelete(list);
        QTRY_VERIFY(f.modal());
        QCOMPARE(textsOf(f.modal()), (QStringList{"Delete Broadcast List", "Are you sure you want to delete \"Old friends\"?"}));
        if (answer.isEmpty()) {
            f.modal()->dismiss();
        } else {
            QVERIFY(!saveScreenshot(&f.window, QStringLiteral("broadcast_delete_dialog_light")).isNull());
            f.pressInModal(answer);
        }
        // Taken before the waits below, so a reload started while the dialog closes or the toast
        // appears makes the final count differ. The row that really deletes does not use it, since
        // there a reload is expected.
        const int loads = int(f.sent("GET", "/api/v1/broadcast-lists").size());
        QTRY_VERIFY(!f.modal());
        if (!toast.isEmpty())
            QTRY_VERIFY2(f.toast().startsWith(toast), qPrintable(f.toast()));
        // The failing row also expects one request: the delete was sent and refused, whereas
        // Cancel and dismissing must send nothing at all.
        QCOMPARE(f.sent("DELETE", QStringLiteral("/api/v1/broadcast-lists/%1").arg(list.id)).size(), answer == u"Delete" ? 1 : 0);
        QCOMPARE(f.server.world().broadcastLists.lists.value(1).size(), listsLeft);
        // Only a delete that worked loads the lists again.
        if (listsLeft == 0)
            QTRY_COMPARE(body->view(), BroadcastListsBody::View::empty);
        else
            QCOMPARE(int(f.sent("GET", "/api/v1/broadcast-lists").size()), loads);
    }

    void theMenuOffersSendEditDelete()
    {
        BroadcastUiFixture f;
        f.makeList("Friends", {2});
        auto *body = f.show(new BroadcastListsBody(f.deps(), true));
        QTRY_COMPARE(body->view(), BroadcastListsBody::View::lists);
        // The menu button is reached by position within the row, and the click goes to the
        // viewport because that is the widget in which an item view receives its mouse events.
        const QPoint menu = body->listView()->menuButtonCentre(0);
        QTest::mouseClick(body->listView()->viewport(), Qt::LeftButton, {}, menu);
        // Read straight after the click with no wait, so the menu has to be on top of the
        // navigator by the time the click returns.
        auto *surface = qobject_cast<DesktopGlassMenuSurface *>(RootNavigator::top(&f.window));
        QVERIFY(surface);
        QStringList labels;
        DesktopGlassMenuRow *edit = nullptr;
        // findChildren follows the order of the child widgets, so the comparison below checks the
        // order of the entries as well as their names.
        for (DesktopGlassMenuRow *row : surface->menuPanel()->findChildren<DesktopGlassMenuRow *>()) {
            labels.append(row->accessibleName());
            if (row->accessibleName() == u"Edit")
                edit = row;
        }
        QCOMPARE(labels, (QStringList{"Send Message", "Edit", "Delete"}));
        // "Edit" opens the edit form stacked over the lists.
        QTest::mouseClick(edit, Qt::LeftButton);
        QTRY_VERIFY(f.modal() && f.modal()->content()->findChild<EditBroadcastScreen *>());
    }

    void recipientChipsStopAtTen_data()
    {
        QTest::addColumn<qint64>("count");
        QTest::addColumn<int>("recipients");
        QTest::addColumn<int>("chips");
        QTest::addColumn<QString>("more");
        QTest::newRow("ten") << qint64(10) << 10 << 10 << "";
        QTest::newRow("eleven") << qint64(11) << 11 << 10 << "and 1 more...";
        // The remainder is counted from the limit of ten and not from the chips on screen: 25
        // recipients with only 3 people in the answer give 25 - 10 = 15, not 22.
        QTest::newRow("25 with 3 sent") << qint64(25) << 3 << 3 << "and 15 more...";
    }
    void recipientChipsStopAtTen()
    {
        QFETCH(qint64, count);
        QFETCH(int, recipients);
        QFETCH(int, chips);
        QFETCH(QString, more);
        BroadcastUiFixture f;
        const QJsonObject list = cannedList(77, count, recipients);
        // The list is captured by value because the handler runs later, when the composer asks for
        // it. The people are nested under "data", as the composer reads them.
        f.server.overrideRoute("GET", "/api/v1/broadcast-lists/{id}", [list](const StandRequest &) { return StandResponse::json(QJsonObject{{"data", list}}); });
        SendBroadcastScreen *screen = openComposer(f, 77, false);
        QCOMPARE(screen->title(), QStringLiteral("Canned"));
        QCOMPARE(screen->recipientsHeading()->text(), QStringLiteral("Recipients (%1)").arg(count));
        QCOMPARE(screen->recipientChips()->chips().size(), chips);
        // A hidden line is read as empty text, so the row with exactly ten recipients passes only
        // if the line is not shown, whatever text it may hold.
        QCOMPARE(screen->moreLine()->isVisibleTo(screen) ? screen->moreLine()->text() : QString(), more);
    }

    void theSameFileTwiceUploadsTwice()
    {
        BroadcastUiFixture f;
        const BroadcastList list = f.makeList("Friends", {2, 3});
        SendBroadcastScreen *screen = openComposer(f, list.id);
        const QString photo = f.file("photo.png");
        // The same path appears twice within one choice, at the first and third place, so dropping
        // duplicates anywhere between picker and chips would show at once.
        f.picker.addChoice({photo, f.file("notes.txt"), photo});
        screen->pickFiles();
        QTRY_COMPARE(screen->attachmentChips()->labels(), (QStringList{"photo.png", "notes.txt", "photo.png"}));
        f.picker.addChoice({f.file("report.pdf")});
        screen->pickFiles();
        // A second pick adds to the first: 3 files and then 1 make 4.
        QTRY_COMPARE(screen->attachments().size(), 4);
        // The close mark of the second chip removes only that one.
        QTest::mouseClick(screen->attachmentChips(), Qt::LeftButton, {}, screen->attachmentChips()->closeRect(1).center());
        QCOMPARE(screen->attachmentChips()->labels(), (QStringList{"photo.png", "photo.png", "report.pdf"}));
        QVERIFY(!saveScreenshot(screen, QStringLiteral("broadcast_composer_light")).isNull());
        screen->sendMessage();
        QTRY_VERIFY(!f.toast().isEmpty());
        QCOMPARE(f.toast(), QStringLiteral("Message sent to 2 recipients"));
        // One upload for each chip left after the removal, so photo.png goes up twice and
        // notes.txt not at all. The uploads happen at sending; a file removed earlier costs no
        // request.
        QCOMPARE(f.sent("POST", "/api/v1/attachments").size(), 3);
        const QJsonObject body = f.lastBody("POST", QStringLiteral("/api/v1/broadcast-lists/%1/send").arg(list.id));
        // Nothing was typed, so the key is left out altogether and not sent as an empty string.
        QVERIFY(!body.contains("body"));
        const QList<qint64> ids = idsOf(body.value("attachments"));
        QCOMPARE(ids.size(), 3);
        // The first two ids belong to the two copies of photo.png. Different ids show that the
        // second copy had its own upload and did not reuse the first one's id.
        QVERIFY(ids.at(0) != ids.at(1));
    }

    void aFileChipShowsTheBaseName()
    {
        BroadcastUiFixture f;
        const BroadcastList list = f.makeList("Friends", {2});
        SendBroadcastScreen *screen = openComposer(f, list.id);
        // One path with backslashes and one with slashes: both kinds must be cut at the last
        // separator, whichever system runs the test. Nothing is sent here, so only the names
        // matter.
        f.picker.addChoice({QStringLiteral("C:\\Docs\\report.pdf"), QStringLiteral("/home/ada/notes.txt")});
        screen->pickFiles();
        QTRY_COMPARE(screen->attachmentChips()->labels(), (QStringList{"report.pdf", "notes.txt"}));
    }

    void nothingToSendIsRefused()
    {
        BroadcastUiFixture f;
        const BroadcastList list = f.makeList("Friends", {2});
        SendBroadcastScreen *screen = openComposer(f, list.id);
        // Spaces and line breaks alone count as no message, because the text is trimmed before it
        // is judged. With no files attached either, there is nothing to send.
        screen->messageField()->setPlainText("  \n \n  ");
        screen->sendButton()->click();
        // Checked without waiting: the refusal comes from the click itself, before any request
        // could be made.
        QCOMPARE(f.toast(), QStringLiteral("Please enter a message or select files"));
        QVERIFY(f.sent("POST", QStringLiteral("/api/v1/broadcast-lists/%1/send").arg(list.id)).isEmpty());
    }

    // Each recipient gets the message in their own chat with the sender; the toast counts the
    // messages the service sent.
    void aSendReachesEveryRecipient()
    {
        BroadcastUiFixture f(true);
        const BroadcastList list = f.makeList("Four", {2, 3, 4, 5});
        bool sent = false;
        // The callback marks the end of a successful send. The toast is read right after it
        // without a wait, so it must already be up when onSent runs.
        SendBroadcastScreen *screen = openComposer(f, list.id, true, [&sent] { sent = true; });
        screen->messageField()->setPlainText("  Meeting at six  ");
        QVERIFY(!saveScreenshot(screen, QStringLiteral("broadcast_composer_dark")).isNull());
        screen->sendButton()->click();
        QTRY_VERIFY(sent);
        QCOMPARE(f.toast(), QStringLiteral("Message sent to 4 recipients"));
        // Comparing the whole object shows two things: the spaces around the text are trimmed, and
        // no "attachments" key is sent when there are no files.
        QCOMPARE(f.lastBody("POST", QStringLiteral("/api/v1/broadcast-lists/%1/send").arg(list.id)), (QJsonObject{{"body", "Meeting at six"}}));
        for (qint64 recipient : {2, 3, 4, 5}) {
            StandChatWorld::Chat &chat = f.server.world().chats().conversationBetween(1, recipient);
            QCOMPARE(chat.messages.last().body, QStringLiteral("Meeting at six"));
            QCOMPARE(chat.messages.last().senderId, qint64(1));
        }
    }

    void aFailedUploadKeepsTheMessage_data()
    {
        QTest::addColumn<QJsonValue>("secondAnswer");
        QTest::addColumn<int>("status");
        // A success status is not enough: an answer whose id is a string has to stop the send just
        // as the 413 does.
        QTest::newRow("id as text") << QJsonValue(QJsonObject{{"id", "31"}}) << 201;
        QTest::newRow("refused") << QJsonValue(QJsonObject{{"message", "Too large"}}) << 413;
    }
    void aFailedUploadKeepsTheMessage()
    {
        QFETCH(QJsonValue, secondAnswer);
        QFETCH(int, status);
        BroadcastUiFixture f;
        const BroadcastList list = f.makeList("Friends", {2});
        int uploads = 0;
        // Only the second upload gets the bad answer. The counter is captured by reference so that
        // the test can read afterwards how far the uploads got.
        f.server.overrideRoute("POST", "/api/v1/attachments", [&uploads, secondAnswer, status](const StandRequest &) {
            ++uploads;
            return uploads == 2 ? StandResponse::json(secondAnswer, status) : StandResponse::json(QJsonObject{{"data", QJsonObject{{"id", 31}}}}, 201);
        });
        SendBroadcastScreen *screen = openComposer(f, list.id);
        f.picker.addChoice({f.file("a.png"), f.file("b.png"), f.file("c.png")});
        screen->pickFiles();
        QTRY_COMPARE(screen->attachments().size(), 3);
        screen->messageField()->setPlainText("Photos");
        screen->sendButton()->click();
        QTRY_VERIFY(!f.toast().isEmpty());
        QVERIFY2(f.toast().startsWith(QStringLiteral("Failed to send message: ")), qPrintable(f.toast()));
        // Uploads go one after another and stop at the first failure: a.png gets id 31, b.png
        // fails, and c.png is never asked for.
        QCOMPARE(uploads, 2);
        QVERIFY(f.sent("POST", QStringLiteral("/api/v1/broadcast-lists/%1/send").arg(list.id)).isEmpty());
        // Text, files and button are all left as they were, so the user can press Send again
        // without writing or picking anything anew.
        QCOMPARE(screen->messageField()->toPlainText(), QStringLiteral("Photos"));
        QCOMPARE(screen->attachments().size(), 3);
        QVERIFY(screen->sendButton()->isEnabled());
    }

    // A send that got no answer may have gone out: the next one asks first.
    void aTimedOutSendAsksBeforeSendingAgain()
    {
        BroadcastUiFixture f;
        const BroadcastList list = f.makeList("Friends", {2});
        const QString path = QStringLiteral("/api/v1/broadcast-lists/%1/send").arg(list.id);
        f.server.overrideRoute("POST", "/api/v1/broadcast-lists/{id}/send", [](const StandRequest &) { return StandResponse::hang(); });
        SendBroadcastScreen *screen = openComposer(f, list.id);
        screen->messageField()->setPlainText("Are you there?");
        screen->sendButton()->click();
        // The request has to be on its way before the clock moves; otherwise there would be no
        // waiting send for the advance to time out.
        QTRY_COMPARE(f.sent("POST", path).size(), 1);
        // Moves the sandbox's clock by 31 seconds, enough to pass the send's time limit without
        // the test really waiting.
        f.sandbox.clock().advance(31'000);
        QTRY_VERIFY(f.toast().startsWith(QStringLiteral("Failed to send message: ")));
        f.server.clearOverrides();
        screen->sendButton()->click();
        QTRY_VERIFY(f.modal());
        f.pressInModal(QStringLiteral("Cancel"));
        QTRY_VERIFY(!f.modal());
        QCOMPARE(f.sent("POST", path).size(), 1);
        // Cancelling does not settle the doubt about the first send, so the next press must ask
        // again. Only "Send again" lets a second request out.
        screen->sendButton()->click();
        QTRY_VERIFY(f.modal());
        f.pressInModal(QStringLiteral("Send again"));
        QTRY_COMPARE(f.sent("POST", path).size(), 2);
    }

    // Saving an edit reloads the kept copy of the list: the composer opened next shows the new
    // recipients, and its send reaches only them.
    void theComposerFollowsAnEdit()
    {
        BroadcastUiFixture f;
        const BroadcastList list = f.makeList("Three", {2, 3, 4});
        SendBroadcastScreen *first = openComposer(f, list.id);
        QCOMPARE(first->recipientChips()->chips().size(), 3);
        // The first composer goes before the edit, so what the second one shows comes from its own
        // opening and not from a screen that was updated while open.
        delete first;
        auto *form = f.show(new EditBroadcastScreen(f.deps(), list, true, [] {}));
        QTRY_VERIFY(!form->picker()->isLoading());
        // Unticks the first person in the picker, who is user 2 as the chat checks at the end
        // show, leaving 3 and 4.
        form->picker()->rows()->toggle(0);
        form->saveButton()->click();
        QTRY_COMPARE(f.toast(), QStringLiteral("Broadcast list updated successfully"));
        delete form;
        SendBroadcastScreen *again = openComposer(f, list.id);
        // Waits although the composer already shows a list, which leaves room for the reloaded
        // copy to arrive after the first one.
        QTRY_COMPARE(again->recipientChips()->labels().size(), 2);
        QCOMPARE(again->recipientsHeading()->text(), QStringLiteral("Recipients (2)"));
        again->messageField()->setPlainText("Two of you now");
        again->sendButton()->click();
        QTRY_COMPARE(f.toast(), QStringLiteral("Message sent to 2 recipients"));
        QVERIFY(f.server.world().chats().conversationBetween(1, 2).messages.last().body != QStringLiteral("Two of you now"));
        QCOMPARE(f.server.world().chats().conversationBetween(1, 3).messages.last().body, QStringLiteral("Two of you now"));
    }

    void aListThatCannotLoadOffersRetry()
    {
        BroadcastUiFixture f;
        SendBroadcastScreen *screen = openComposer(f, 4242, false);
        QVERIFY(screen->retryButton()->isVisibleTo(screen));
        QVERIFY2(screen->errorLabel()->text().startsWith(QStringLiteral("Error loading broadcast list: Exception: Failed to load broadcast list: ")),
                 qPrintable(screen->errorLabel()->text()));
        // With no list loaded there is no name to show, so the title falls back to the general
        // one.
        QCOMPARE(screen->title(), QStringLiteral("Send Message"));
    }
};

CORVESSA_TEST(BroadcastScreensTest)
#include "tst_broadcast_screens.moc"
