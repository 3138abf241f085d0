#include "chat_view_fixture.h"
#include "core/async/launch.h"
#include "features/chats/ui/chat_pane_views.h"
#include "features/chats/ui/chat_view/chat_peer_card_item.h"
#include "features/chats/ui/chat_view/chat_peer_safety.h"
#include "features/chats/ui/chat_view/peer_safety_sheet.h"
#include "test_registry.h"
#include "theme_rows.h"
#include "widgets/centred_modal.h"
#include "widgets/history/history_list_widget.h"
#include "widgets/snackbar_helper.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

namespace {


// The open modal's button with that text.
QPushButton *modalButton(QWidget *window, const QString &text)
{
    // Looked up anew on every call, so the function can be polled while a modal is still opening.
    CentredModal *modal = CentredModal::topOf(window);
    if (!modal)
        return nullptr;
    // The text has to match exactly: "Clear" does not find a button "Clear chat". Without a match
    // the result is null, so wait for the modal before clicking what this returns.
    for (QPushButton *button : modal->content()->findChildren<QPushButton *>())
        if (button->text() == text)
            return button;
    return nullptr;
}

// Empty without a modal or without a title label, so a test can poll it until the expected
// question stands on top.
QString modalTitle(QWidget *window)
{
    CentredModal *modal = CentredModal::topOf(window);
    if (!modal)
        return {};
    const auto *title = modal->content()->findChild<QLabel *>(QStringLiteral("alertTitle"));
    return title ? title->text() : QString();
}

// Null when the list is empty and also when its first row is something else, which is how a hidden
// card shows itself. Ask again after each change rather than keep the pointer, as the row may have
// been replaced.
ChatPeerCardItem *card(ChatView &view)
{
    return view.historyList()->count() ? dynamic_cast<ChatPeerCardItem *>(view.historyList()->itemAt(0)) : nullptr;
}

// A chat with Chidi holding two messages, open and loaded.
ChatView &openLoadedChat(ChatViewFixture &f)
{
    StandChatWorld::Chat &chat = f.emptyConversation(ChatViewFixture::kPeer);
    // Ten minutes ago; the answer follows a minute later, so the order of the two messages is
    // fixed.
    const QDateTime at = QDateTime::currentDateTime().addSecs(-600);
    f.server.world().chats().addMessage(chat, ChatViewFixture::kPeer, QStringLiteral("Hi Ada"), at);
    f.server.world().chats().addMessage(chat, ChatViewFixture::kMe, QStringLiteral("Hi Chidi"), at.addSecs(60));
    ChatView &view = f.open(chat, ChatViewFixture::kPeer);
    view.show(); // a second view in the same window is not shown by the window's show()
    (void)QTest::qWaitFor([&] { return !view.state().isLoading && !view.state().peerProfileLoading && view.state().messages.size() == 2; });
    // QVERIFY returns without a value and so cannot be used in a function with a result. A timeout
    // is therefore not reported here, and a test that depends on the two messages checks their
    // number itself.
    return view;
}

} // namespace

// Apart from the picture test, the tests look at behaviour and run under one fixed theme.
class PeerSafetyTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls this before each test and each data row, so a theme left by the pictures does
    // not carry over.
    void init() { useClassicTheme(false); }
    // Runs after a failed test too. A toast left standing could be taken by the next test for its
    // own.
    void cleanup() { SnackbarHelper::removeCurrent(); }

    // The sheet is gone before the block question opens; "Cancel" leaves everything as it was.
    void sheetClosesBeforeTheBlockQuestion()
    {
        ChatViewFixture f;
        ChatView &view = openLoadedChat(f);
        // The signal the card sends for its safety entry; sending it directly spares the test from
        // finding the spot to click.
        Q_EMIT view.peerCardActionRequested(QStringLiteral("safety"));
        QTRY_VERIFY(CentredModal::topOf(&f.window));
        auto *sheet = qobject_cast<PeerSafetySheet *>(CentredModal::topOf(&f.window)->content());
        QVERIFY(sheet);
        // bottom() is the last row of pixels inside, hence height - 1 for a sheet that touches the
        // window's lower edge.
        QCOMPARE(sheet->geometry().bottom(), f.window.height() - 1); // a bottom sheet
        QTest::mouseClick(sheet->blockEntry(), Qt::LeftButton);
        QTRY_COMPARE(modalTitle(&f.window), QStringLiteral("Block this person?"));
        // One entry means that the question stands alone; with the sheet still open below it there
        // would be two.
        QCOMPARE(RootNavigator::stack(&f.window).size(), 1);
        QTest::mouseClick(modalButton(&f.window, QStringLiteral("Cancel")), Qt::LeftButton);
        QTRY_VERIFY(!CentredModal::topOf(&f.window));
        // The question has closed by now, so a block sent by "Cancel" would have been noticed.
        QVERIFY(f.requests(QStringLiteral("POST"), QStringLiteral("/blocks/%1").arg(ChatViewFixture::kPeer)).isEmpty());
        QVERIFY(card(view));
    }

    // Blocking asks the service and hides the card; the chat and its messages stay.
    void blockHidesTheCard()
    {
        ChatViewFixture f;
        ChatView &view = openLoadedChat(f);
        Q_EMIT view.peerCardActionRequested(QStringLiteral("block"));
        QTRY_VERIFY(modalButton(&f.window, QStringLiteral("Block")));
        QTest::mouseClick(modalButton(&f.window, QStringLiteral("Block")), Qt::LeftButton);
        // The toast comes after the service's answer, so the checks below see the finished state.
        QTRY_COMPARE(shownToast(), QStringLiteral("Blocked Chidi Test"));
        const QList<StandRequest> blocks = f.requests(QStringLiteral("POST"), QStringLiteral("/blocks/%1").arg(ChatViewFixture::kPeer));
        QCOMPARE(blocks.size(), 1);
        // The person is named by the path alone; nothing is sent in the body.
        QVERIFY(blocks.first().body.isEmpty());
        QVERIFY(view.state().peerCardHidden);
        // The card's row is gone from the list, not just marked as hidden in the state.
        QVERIFY(!card(view));
        QCOMPARE(view.state().messages.size(), 2);
    }

    void blockFailureKeepsTheCard()
    {
        ChatViewFixture f;
        ChatView &view = openLoadedChat(f);
        // Failures are set by the route's pattern, with {userId}, while requests() is asked with
        // the real path.
        f.server.failWith(QStringLiteral("POST"), QStringLiteral("/api/v1/blocks/{userId}"), 500, QJsonObject{{"message", "Server Error"}});
        Q_EMIT view.peerCardActionRequested(QStringLiteral("block"));
        QTRY_VERIFY(modalButton(&f.window, QStringLiteral("Block")));
        QTest::mouseClick(modalButton(&f.window, QStringLiteral("Block")), Qt::LeftButton);
        // Only the beginning is compared, as the text of the error follows it.
        QTRY_VERIFY(shownToast().startsWith(QStringLiteral("Could not block: ")));
        // The card may go only once the service has agreed to the block.
        QVERIFY(card(view));
    }

    void hideThisCardLastsUntilTheChatOpensAgain()
    {
        ChatViewFixture f;
        ChatView &view = openLoadedChat(f);
        // Started and not awaited: the sheet waits for a choice, and the test itself has to make
        // that choice below.
        launchGuarded(view.peerSafety()->showPeerSafetyTools(), QStringLiteral("test"));
        QTRY_VERIFY(CentredModal::topOf(&f.window));
        QTest::mouseClick(qobject_cast<PeerSafetySheet *>(CentredModal::topOf(&f.window)->content())->hideEntry(), Qt::LeftButton);
        QTRY_VERIFY(!card(view));
        // The server and its world live on in the fixture, so the next view opens the same
        // conversation.
        delete f.view;
        ChatView &again = f.open(f.server.world().chats().conversationBetween(ChatViewFixture::kMe, ChatViewFixture::kPeer), ChatViewFixture::kPeer);
        QTRY_VERIFY(!again.state().isLoading);
        // Hiding belongs to the one view and is not stored, so a new view starts with the card
        // again.
        QVERIFY(card(again));
    }

    // Saved once: the card then reads "In your contacts" without the button. A second contact
    // with the same number is refused by the service, and the button stays.
    void addToContacts()
    {
        ChatViewFixture f;
        ChatView &view = openLoadedChat(f);
        // The helper cannot fail the test when its wait runs out, so the loaded state is confirmed
        // here.
        QCOMPARE(view.state().messages.size(), 2);
        QVERIFY(card(view)->showsAddToContacts());
        Q_EMIT view.peerCardActionRequested(QStringLiteral("add"));
        QTRY_COMPARE(shownToast(), QStringLiteral("Added to contacts"));
        const QJsonObject sent = f.requests(QStringLiteral("POST"), QStringLiteral("/contacts")).first().json();
        // Compared as a whole, so a field added to the request by mistake fails as well.
        QCOMPARE(sent, (QJsonObject{{"display_name", "Chidi Test"}, {"phone", "0201234567"}, {"contact_user_id", ChatViewFixture::kPeer}}));
        // The card is asked for twice because it may be absent for a moment while the list is
        // rebuilt.
        QTRY_VERIFY(card(view) && !card(view)->showsAddToContacts());
        QVERIFY(card(view)->infoText().contains(QStringLiteral("In your contacts")));

        // Someone else saved under Chidi's number: the service answers 409.
        f.server.world().savedContacts[ChatViewFixture::kMe] = {QJsonObject{{"phone", "+233 20 123 4567"}, {"contact_user_id", 99}}};
        delete f.view;
        ChatView &again = openLoadedChat(f);
        QVERIFY(card(again)->showsAddToContacts());
        Q_EMIT again.peerCardActionRequested(QStringLiteral("add"));
        // The view's own beginning followed by the service's message, which reaches the user
        // unchanged.
        QTRY_COMPARE(shownToast(), QStringLiteral("Could not add contact: Contact with this phone number already exists"));
        QVERIFY(card(again)->showsAddToContacts());
        QVERIFY(!again.state().peerIsContact);
    }

    // A cleared chat stays empty when it opens again without a network: the cache forgot it.
    void clearEmptiesTheChatForGood()
    {
        ChatViewFixture f;
        ChatView &view = openLoadedChat(f);
        const qint64 id = view.inputs().chat.id;
        // Waits until both messages are in the local store. Without this, the check for an empty
        // store below could pass because nothing had been written yet.
        QTRY_COMPARE(await(f.container.read(localStorageServiceProvider).loadMessages(ChatRef::conversation(id))).size(), 2);
        Q_EMIT view.headerMenuChosen(QStringLiteral("Clear chat"));
        QTRY_COMPARE(modalTitle(&f.window), QStringLiteral("Clear Chat"));
        QTest::mouseClick(modalButton(&f.window, QStringLiteral("Clear")), Qt::LeftButton);
        QTRY_COMPARE(shownToast(), QStringLiteral("Chat cleared"));
        QVERIFY(view.state().messages.isEmpty());
        QCOMPARE(f.requests(QStringLiteral("POST"), QStringLiteral("/conversations/%1/clear").arg(id)).size(), 1);
        // Clearing on the service is not enough: whatever stayed in the store would come back when
        // the chat is opened offline.
        QVERIFY(await(f.container.read(localStorageServiceProvider).loadMessages(ChatRef::conversation(id))).isEmpty());

        delete f.view;
        // No network from here on, so the new view can draw on the local store alone.
        f.network.setCurrent({});
        ChatView &offline = f.open(f.server.world().chats().conversationBetween(ChatViewFixture::kMe, ChatViewFixture::kPeer), ChatViewFixture::kPeer);
        QTRY_VERIFY(!offline.state().isLoading);
        QVERIFY(offline.state().messages.isEmpty());
    }

    void failedClearKeepsEveryMessage()
    {
        ChatViewFixture f;
        ChatView &view = openLoadedChat(f);
        f.server.failWith(QStringLiteral("POST"), QStringLiteral("/api/v1/conversations/{id}/clear"), 500, QJsonObject{{"message", "Nope"}});
        Q_EMIT view.headerMenuChosen(QStringLiteral("Clear chat"));
        QTRY_VERIFY(modalButton(&f.window, QStringLiteral("Clear")));
        QTest::mouseClick(modalButton(&f.window, QStringLiteral("Clear")), Qt::LeftButton);
        QTRY_VERIFY(shownToast().startsWith(QStringLiteral("Failed to clear chat: ")));
        // The view and the local store both keep their messages, so neither may be emptied before
        // the service has agreed.
        QCOMPARE(view.state().messages.size(), 2);
        QCOMPARE(await(f.container.read(localStorageServiceProvider).loadMessages(ChatRef::conversation(view.inputs().chat.id))).size(), 2);
    }

    void exportShowsTheText_data()
    {
        QTest::addColumn<bool>("empty");
        QTest::newRow("two messages") << false;
        QTest::newRow("empty conversation") << true;
    }
    void exportShowsTheText()
    {
        QFETCH(bool, empty);
        ChatViewFixture f;
        ChatView &view = openLoadedChat(f);
        // Emptied on the server after the view has loaded. The view still holds its two messages,
        // so an empty export proves that the text comes from the service and not from the view.
        if (empty)
            f.server.world().chats().conversationBetween(ChatViewFixture::kMe, ChatViewFixture::kPeer).messages.clear();
        Q_EMIT view.headerMenuChosen(QStringLiteral("Export chat"));
        QTRY_COMPARE(modalTitle(&f.window), QStringLiteral("Chat Export"));
        const auto *text = CentredModal::topOf(&f.window)->content()->findChild<QPlainTextEdit *>(QStringLiteral("ChatExportText"));
        QVERIFY(text->isReadOnly());
        QCOMPARE(text->toPlainText().isEmpty(), empty);
        // A message is written as the sender's name, a colon and the text.
        if (!empty)
            QVERIFY(text->toPlainText().contains(QStringLiteral("Chidi Test: Hi Ada")));
        QTest::mouseClick(modalButton(&f.window, QStringLiteral("Close")), Qt::LeftButton);
        QTRY_VERIFY(!CentredModal::topOf(&f.window));
    }

    // The same answers as the row menu's export: without content the dialog shows an empty chat;
    // without data it is a failure and no dialog opens.
    void exportReadsTheAnswerAsTheRowMenuDoes_data()
    {
        // A missing or null content counts as an empty chat. An answer without the data object, or
        // with a content that is not text, counts as a failure.
        QTest::addColumn<QJsonObject>("answer");
        QTest::addColumn<bool>("shown");
        QTest::newRow("no content") << QJsonObject{{"data", QJsonObject{{"format", "txt"}}}} << true;
        QTest::newRow("null content") << QJsonObject{{"data", QJsonObject{{"content", QJsonValue::Null}}}} << true;
        QTest::newRow("no data") << QJsonObject{{"format", "txt"}} << false;
        QTest::newRow("content not text") << QJsonObject{{"data", QJsonObject{{"content", 5}}}} << false;
    }
    void exportReadsTheAnswerAsTheRowMenuDoes()
    {
        QFETCH(QJsonObject, answer);
        QFETCH(bool, shown);
        ChatViewFixture f;
        ChatView &view = openLoadedChat(f);
        // The answer is captured by value, so the handler does not depend on the test's local
        // variable.
        f.server.overrideRoute("GET", "/api/v1/conversations/{id}/export", [answer](const StandRequest &) { return StandResponse::json(answer); });
        Q_EMIT view.headerMenuChosen(QStringLiteral("Export chat"));
        if (shown) {
            QTRY_COMPARE(modalTitle(&f.window), QStringLiteral("Chat Export"));
            QVERIFY(CentredModal::topOf(&f.window)->content()->findChild<QPlainTextEdit *>(QStringLiteral("ChatExportText"))->toPlainText().isEmpty());
            QTest::mouseClick(modalButton(&f.window, QStringLiteral("Close")), Qt::LeftButton);
            QTRY_VERIFY(!CentredModal::topOf(&f.window));
        } else {
            QTRY_VERIFY(shownToast().startsWith(QStringLiteral("Failed to export chat: ")));
            // Checked after the toast has come; earlier it would hold simply because the answer
            // was still on its way.
            QVERIFY(!CentredModal::topOf(&f.window));
        }
    }

    // An error status ends in the same toast as an answer that cannot be read, and likewise opens
    // no dialog.
    void exportFailure()
    {
        ChatViewFixture f;
        ChatView &view = openLoadedChat(f);
        f.server.failWith(QStringLiteral("GET"), QStringLiteral("/api/v1/conversations/{id}/export"), 500, QJsonObject{{"message", "Nope"}});
        Q_EMIT view.headerMenuChosen(QStringLiteral("Export chat"));
        QTRY_VERIFY(shownToast().startsWith(QStringLiteral("Failed to export chat: ")));
        QVERIFY(!CentredModal::topOf(&f.window));
    }

    // The host made by the pane's factory hears of the deletion; cancelling asks nothing.
    void deleteLeavesTheHost()
    {
        ChatViewFixture f;
        StandChatWorld::Chat &chat = f.emptyConversation(ChatViewFixture::kPeer);
        // Declared before the factory and the view, because the callback keeps a reference to it.
        int deleted = 0;
        ConversationViewInputs inputs;
        inputs.conversationId = chat.id;
        inputs.title = QStringLiteral("Chidi Test");
        User peer;
        peer.id = ChatViewFixture::kPeer;
        peer.name = QStringLiteral("Chidi Test");
        inputs.peer = peer;
        inputs.onChatDeleted = [&deleted] { ++deleted; };
        LiveChatPaneViews views({.chatView = [&f](const ChatViewInputs &chat, QWidget *parent) { return new ChatView(f.deps(), chat, parent); }});
        f.view = qobject_cast<ChatView *>(views.conversationView(inputs, false, nullptr));
        // Done before the window is shown: Qt does not show a child by itself when it joins a
        // window that is already visible.
        f.view->setParent(&f.window);
        f.view->resize(f.window.size());
        f.window.show();
        QTRY_VERIFY(!f.view->state().isLoading);

        // First round: the question is refused, and nothing is counted or reset in between, so the
        // totals at the end cover both rounds.
        Q_EMIT f.view->headerMenuChosen(QStringLiteral("Delete chat"));
        QTRY_COMPARE(modalTitle(&f.window), QStringLiteral("Delete Chat"));
        QTest::mouseClick(modalButton(&f.window, QStringLiteral("Cancel")), Qt::LeftButton);
        QTRY_VERIFY(!CentredModal::topOf(&f.window));

        Q_EMIT f.view->headerMenuChosen(QStringLiteral("Delete chat"));
        QTRY_VERIFY(modalButton(&f.window, QStringLiteral("Delete")));
        QTest::mouseClick(modalButton(&f.window, QStringLiteral("Delete")), Qt::LeftButton);
        // One call after two rounds: the cancelled one did not reach the callback.
        QTRY_COMPARE(deleted, 1);
        QCOMPARE(shownToast(), QStringLiteral("Chat deleted"));
        // Likewise a single request, which belongs to the confirmed round.
        QCOMPARE(f.requests(QStringLiteral("DELETE"), QStringLiteral("/conversations/%1").arg(chat.id)).size(), 1);
    }

    void pictures_data()
    {
        addThemeRows();
    }
    void pictures()
    {
        const ThemeRow theme = useThemeRow();
        ChatViewFixture f;
        ChatView &view = openLoadedChat(f);
        launchGuarded(view.peerSafety()->showPeerSafetyTools(), QStringLiteral("test"));
        QTRY_VERIFY(CentredModal::topOf(&f.window));
        f.settled();
        saveScreenshot(&f.window, theme.picture(QStringLiteral("peer_safety_sheet")));
        // Every modal is dismissed, and its end awaited, before the next opens; otherwise topOf()
        // could still return the old one and the picture would show it.
        CentredModal::topOf(&f.window)->dismiss();
        QTRY_VERIFY(!CentredModal::topOf(&f.window));
        Q_EMIT view.peerCardActionRequested(QStringLiteral("block"));
        QTRY_VERIFY(CentredModal::topOf(&f.window));
        f.settled();
        saveScreenshot(&f.window, theme.picture(QStringLiteral("peer_block_dialog")));
        CentredModal::topOf(&f.window)->dismiss();
        QTRY_VERIFY(!CentredModal::topOf(&f.window));
        Q_EMIT view.headerMenuChosen(QStringLiteral("Export chat"));
        QTRY_VERIFY(CentredModal::topOf(&f.window));
        f.settled();
        saveScreenshot(&f.window, theme.picture(QStringLiteral("peer_chat_export")));
        CentredModal::topOf(&f.window)->dismiss();
        QTRY_VERIFY(!CentredModal::topOf(&f.window));
    }
};

// As the class is declared in a .cpp file, its .moc has to follow it here.
CORVESSA_TEST(PeerSafetyTest)
#include "tst_peer_safety.moc"
