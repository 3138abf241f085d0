#include "chat_view_fixture.h"
#include "core/async/launch.h"
#include "core/prefs/preferences.h"
#include "features/chats/ui/chat_view/chat_message_field.h"
#include "features/chats/ui/chat_view/chat_outside_openers.h"
#include "features/chats/ui/chat_view/chat_quick_replies.h"
#include "features/embedded_apps/embedded_app_launcher.h"
#include "data/navigation/group_navigation.h"
#include "utils/quick_reply_matching.h"
#include "widgets/quick_reply_suggestion_list.h"
#include "features/status/ui/status_viewer_opener.h"
#include "features/wallet/ui/wallet_sheet_opener.h"
#include "platform/files/fake_url_opener.h"
#include "test_registry.h"
#include "theme_rows.h"
#include "utils/platform_file_providers.h"
#include "widgets/centred_modal.h"
#include "widgets/snackbar_helper.h"

#include <QUrlQuery>

namespace {


// Chosen so that a query meets one entry at most: "tha" fits just the first, "ring ro" just the
// address. The first title has a slash of its own, which must not disturb the search.
QList<QuickReply> replies()
{
    return {{1, QStringLiteral("/thanks"), QStringLiteral("Thank you!"), 0},
            {2, QStringLiteral("Address"), QStringLiteral("12 Ring Road, Accra"), 0},
            {3, QStringLiteral("Later"), QStringLiteral("Talk later, I'm driving"), 0}};
}

// Keeps the order of the list, so comparing the result checks the order as well.
QStringList titles(const QList<QuickReply> &list)
{
    QStringList out;
    for (const QuickReply &r : list)
        out.append(r.title);
    return out;
}

// Records the status and the ownership flag of a call instead of opening a viewer.
class FakeStatusViewerOpener final : public StatusViewerOpener {
public:
    void showDesktopStatusViewer(QWidget *, const StatusSummary &summary, bool isOwnStatus) override
    {
        shown.append(summary);
        own = isOwnStatus;
    }
    QList<StatusSummary> shown;
    // Starts as true, the opposite of what the test expects, so that a false can only come from a
    // call.
    bool own = true;
};

// Keeps the recipient of each call and opens no sheet.
class FakeWalletSheetOpener final : public WalletSheetOpener {
public:
    void openVekoWallet(QWidget *, std::optional<qint64> recipientUserId, const QString &recipientName) override
    {
        opened.append({recipientUserId, recipientName});
    }
    // The id stays optional, so a wallet opened without a recipient could be told from one opened
    // for a person.
    QList<std::pair<std::optional<qint64>, QString>> opened;
};

// Stores `count` quick replies for Ada on the stand-in, "Reply 1" … with "Message n".
void storeReplies(StandServer &server, int count)
{
    QJsonArray stored;
    // Ids start at 101, so "Reply 2" has the id 102 and index 1 in the stored array. Its message
    // alone contains "Thank", which lets a search find it by message and not by title.
    for (int i = 1; i <= count; ++i)
        stored.append(QJsonObject{{"id", 100 + i},
                                  {"title", QStringLiteral("Reply %1").arg(i)},
                                  {"message", i == 2 ? QStringLiteral("Thank you so much") : QStringLiteral("Message %1").arg(i)},
                                  {"order", i},
                                  {"usage_count", 0},
                                  {"last_used_at", QJsonValue::Null},
                                  {"created_at", QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs)}});
    // A count of 0 stores an empty list, which is the case of a person without quick replies.
    server.world().messageTools.quickReplies.insert(ChatViewFixture::kMe, stored);
}

// Sends real key presses, so text and caret change as they do for a user. What the field already
// holds stays; clear it first for a fresh start.
void typeInto(ChatMessageField *field, const QString &text)
{
    field->setFocus();
    QTest::keyClicks(field, text);
}

} // namespace

// Tests of the plain functions come first and need no chat view.
class QuickRepliesAndOpenersTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Removes the toast of the finished test, because noRepliesNoList checks that there is none.
    void cleanup() { SnackbarHelper::removeCurrent(); }

    // The text between the last slash before the caret and the caret itself is the query. "shown"
    // tells whether there is a query at all, "found" what it meets.
    void suggestions_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("caret");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<QStringList>("found");
        const QStringList all{"/thanks", "Address", "Later"};
        QTest::newRow("a lone slash: all") << "/" << 1 << true << all;
        // The caret stands right after the last slash, so the query is empty and every reply is
        // offered, even though the slash belongs to a web address.
        QTest::newRow("slash after a web address: all") << "see http://" << 11 << true << all;
        QTest::newRow("title match") << "Hi /tha" << 7 << true << QStringList{"/thanks"};
        // The query "RING ro" meets "12 Ring Road, Accra": case does not count, and a blank does
        // not end the query.
        QTest::newRow("message only, any case, with a blank") << "/RING ro" << 8 << true << QStringList{"Address"};
        // A query without a match gives an empty list, which is not the same as no query in the
        // rows below.
        QTest::newRow("nothing matches") << "/zzz" << 4 << true << QStringList{};
        // Before the caret there is just "Hi", so the later slash does not count.
        QTest::newRow("caret before the slash") << "Hi /tha" << 2 << false << QStringList{};
        QTest::newRow("caret at the start") << "/tha" << 0 << false << QStringList{};
        // A caret outside the text, 9 in a text of 4 here or -1 in the next row, gives no
        // suggestions.
        QTest::newRow("caret beyond the end") << "/tha" << 9 << false << QStringList{};
        QTest::newRow("caret below 0") << "/tha" << -1 << false << QStringList{};
        QTest::newRow("empty text") << "" << 0 << false << QStringList{};
        QTest::newRow("no slash") << "Hello" << 5 << false << QStringList{};
    }
    void suggestions()
    {
        QFETCH(QString, text);
        QFETCH(int, caret);
        QFETCH(bool, shown);
        QFETCH(QStringList, found);
        const std::optional<QList<QuickReply>> result = QuickReplyMatching::suggestionsFor(text, caret, replies());
        // An empty optional means no query, an empty list means no match; both turn into an empty
        // list in the next line, so this check has to tell them apart.
        QCOMPARE(result.has_value(), shown);
        QCOMPARE(titles(result.value_or(QList<QuickReply>())), found);
    }

    void insertion_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("caret");
        QTest::addColumn<QString>("result");
        QTest::addColumn<int>("newCaret");
        QTest::addColumn<bool>("usage");
        // "Hi " keeps its 3 characters and "Thank you!" adds 10, so the caret lands at 13. The
        // slash goes together with the query.
        QTest::newRow("greeting, blank, slash and query") << "Hi /tha" << 7 << "Hi Thank you!" << 13 << true;
        QTest::newRow("text after the caret stays") << "Hi /tha, bye" << 7 << "Hi Thank you!, bye" << 13 << true;
        // Without a slash there is nothing to replace in part: the reply takes the place of the
        // whole text, the caret goes to its end at 10, and no use is recorded.
        QTest::newRow("no slash: the whole text") << "Hello" << 5 << "Thank you!" << 10 << false;
        // The text has a slash, but a caret below 0 cannot point to it, so this behaves like the
        // row above.
        QTest::newRow("caret below 0: the whole text") << "Hi /tha" << -1 << "Thank you!" << 10 << false;
    }
    void insertion()
    {
        QFETCH(QString, text);
        QFETCH(int, caret);
        QFETCH(QString, result);
        QFETCH(int, newCaret);
        QFETCH(bool, usage);
        const QuickReplyMatching::Insertion done = QuickReplyMatching::insert(text, caret, replies().first());
        QCOMPARE(done.text, result);
        QCOMPARE(done.caret, newCaret);
        QCOMPARE(done.recordsUsage, usage);
    }

    void previewCutsAtFifty()
    {
        // Exactly 50 characters stay as they are. With 51 the first 50 are kept and three dots
        // added, so the preview gets 53 characters long.
        QCOMPARE(QuickReplySuggestionList::previewOf(QString(50, u'a')), QString(50, u'a'));
        QCOMPARE(QuickReplySuggestionList::previewOf(QString(51, u'a')), QString(50, u'a') + QStringLiteral("..."));
    }

    // "/" offers the first five of seven in their order; "Hi /tha" then a tap puts the reply in,
    // the caret after it, and counts one use on the service.
    void composerOffersAndInserts()
    {
        ChatViewFixture f;
        storeReplies(f.server, 7);
        StandChatWorld::Chat &chat = f.emptyConversation(ChatViewFixture::kPeer);
        ChatView &view = f.open(chat, ChatViewFixture::kPeer);
        // The replies arrive after the view has opened; typing earlier would find none to offer.
        QTRY_COMPARE(view.quickReplies()->quickReplies().size(), 7);
        QCOMPARE(f.requests(QStringLiteral("GET"), QStringLiteral("/quick-replies")).size(), 1);

        typeInto(view.messageField(), QStringLiteral("/"));
        QVERIFY(view.quickReplies()->isShowing());
        QuickReplySuggestionList *list = view.quickReplies()->suggestionList();
        QVERIFY(list->isVisible());
        QCOMPARE(titles(list->shownReplies()), (QStringList{"Reply 1", "Reply 2", "Reply 3", "Reply 4", "Reply 5"}));
        // 16 px from the sides, its panel ending 70 px above the bottom (the list keeps an 8-px
        // shadow margin around the panel).
        QCOMPARE(list->geometry().left() + 8, 16);
        // right() and bottom() are the last pixels inside, hence the - 1. In a view 1000 wide the
        // panel ends at 983 and the list, with its margin, at 991.
        QCOMPARE(list->geometry().right() - 8, view.width() - 1 - 16);
        QCOMPARE(list->geometry().bottom() - 8, view.height() - 1 - 70);
        // The limit applies to the panel, so the margins above and below, 8 px each, are taken
        // off.
        QVERIFY(list->height() - 16 <= QuickReplySuggestionList::kMaxHeight);

        // Otherwise the slash typed before would stay in front of the new text.
        view.messageField()->clear();
        typeInto(view.messageField(), QStringLiteral("Hi /thank"));
        QCOMPARE(titles(list->shownReplies()), QStringList{"Reply 2"}); // its message, not its title
        QTest::mouseClick(list, Qt::LeftButton, {}, list->rowRect(0).center());
        QCOMPARE(view.messageField()->toPlainText(), QStringLiteral("Hi Thank you so much"));
        // "Hi " has 3 characters and the reply 17, so the caret stands at 20, behind the inserted
        // text.
        QCOMPARE(view.messageField()->textCursor().position(), 20);
        QVERIFY(!view.quickReplies()->isShowing());
        QVERIFY(!list->isVisible());
        // The use is reported apart from the insertion, which is already complete here, so the
        // request has to be waited for.
        QTRY_COMPARE(f.requests(QStringLiteral("POST"), QStringLiteral("/quick-replies/102/usage")).size(), 1);
        QTRY_COMPARE(f.server.world().messageTools.quickReplies.value(ChatViewFixture::kMe).at(1).toObject().value("usage_count").toInt(), 1);
    }

    void noRepliesNoList_data()
    {
        QTest::addColumn<bool>("loadFails");
        QTest::newRow("none saved") << false;
        QTest::newRow("load fails") << true;
    }
    void noRepliesNoList()
    {
        QFETCH(bool, loadFails);
        ChatViewFixture f;
        storeReplies(f.server, 0);
        if (loadFails)
            f.server.failWith(QStringLiteral("GET"), QStringLiteral("/api/v1/quick-replies"), 500);
        ChatView &view = f.open(f.emptyConversation(ChatViewFixture::kPeer), ChatViewFixture::kPeer);
        // Neither case has a visible result to wait for, so the test waits for the request and
        // then lets the view settle.
        QTRY_COMPARE(f.requests(QStringLiteral("GET"), QStringLiteral("/quick-replies")).size(), 1);
        f.settled();
        typeInto(view.messageField(), QStringLiteral("/"));
        QVERIFY(!view.quickReplies()->isShowing());
        QVERIFY(!view.quickReplies()->suggestionList()->isVisible());
        // A failed load stays silent: the user did not ask for the replies and gets no error.
        QVERIFY(!SnackbarHelper::activeToast());
    }

    // The status opens as a story of one, expiring a day from now when the message has no expiry.
    void referencedStatus_data()
    {
        // An invalid date in "expires" stands for a day after the fixture's present time, which is
        // not known while the rows are made.
        QTest::addColumn<QJsonObject>("status");
        QTest::addColumn<QDateTime>("expires");
        QTest::addColumn<int>("type");
        const QDateTime later = QDateTime::fromString(QStringLiteral("2030-01-02T03:04:05Z"), Qt::ISODate);
        QTest::newRow("no expiry: a day from now") << QJsonObject{{"user_id", 3}, {"type", "video"}} << QDateTime() << int(StatusType::video);
        // The type "sticker" is expected to open as a text status.
        QTest::newRow("its own expiry") << QJsonObject{{"user_id", 3}, {"expires_at", "2030-01-02T03:04:05Z"}, {"type", "sticker"}} << later
                                        << int(StatusType::text);
    }
    void referencedStatus()
    {
        QFETCH(QJsonObject, status);
        QFETCH(QDateTime, expires);
        QFETCH(int, type);
        ChatViewFixture f;
        FakeStatusViewerOpener viewer;
        // Set before the view is opened, so that the view's openers find the fake.
        f.container.overrideWithValue(statusViewerOpenerProvider, static_cast<StatusViewerOpener &>(viewer));
        ChatView &view = f.open(f.emptyConversation(ChatViewFixture::kPeer), ChatViewFixture::kPeer);
        Message message;
        view.outsideOpeners()->openReferencedStatus(message); // no status: nothing
        QVERIFY(viewer.shown.isEmpty());
        // The status id comes from the message itself, while owner, type and expiry come from the
        // attached part.
        message.referencedStatusId = 77;
        message.parts.set(StatusRef::fromJson(status));
        view.outsideOpeners()->openReferencedStatus(message);
        QCOMPARE(viewer.shown.size(), 1);
        const StatusSummary &story = viewer.shown.first();
        QVERIFY(!viewer.own);
        QCOMPARE(story.userId, 3);
        // The status holds just a user id; the name is that of the chat's other person.
        QCOMPARE(story.userName, QStringLiteral("Chidi Test"));
        QCOMPARE(story.updates.size(), 1);
        QCOMPARE(story.updates.first().id, 77);
        QCOMPARE(int(story.updates.first().type), type);
        // Read from the sandbox's clock and not the system's, so the expiry can be compared
        // exactly, at 86400 seconds later.
        const QDateTime now = f.sandbox.clock().now();
        QCOMPARE(story.updates.first().expiresAt, expires.isValid() ? expires : now.addSecs(24 * 60 * 60));
        QCOMPARE(story.lastUpdated, now);
    }

    void referencedGroup()
    {
        ChatViewFixture f;
        ChatView &view = f.open(f.emptyConversation(ChatViewFixture::kPeer), ChatViewFixture::kPeer);
        // A reference to the live value, so the calls below show up in it without reading the
        // provider again.
        auto &pending = f.container.read(pendingDesktopGroupDeepLinkProvider);
        Message message;
        message.referencedGroupId = 5;
        view.outsideOpeners()->openReferencedGroup(message);
        // The group alone is not enough: without a message in it there is no target, and nothing
        // is set.
        QVERIFY(!pending.value());
        message.referencedGroupMessageId = 9;
        view.outsideOpeners()->openReferencedGroup(message);
        QCOMPARE(pending.value(), GroupMessageTarget(5, 9));
    }

    void walletGetsThePeer()
    {
        ChatViewFixture f;
        FakeWalletSheetOpener wallet;
        f.container.overrideWithValue(walletSheetOpenerProvider, static_cast<WalletSheetOpener &>(wallet));
        ChatView &view = f.open(f.emptyConversation(ChatViewFixture::kPeer), ChatViewFixture::kPeer);
        // Called without arguments: the recipient has to come from the chat itself.
        view.outsideOpeners()->openVekoWallet();
        QCOMPARE(wallet.opened.size(), 1);
        QCOMPARE(wallet.opened.first().first, ChatViewFixture::kPeer);
        QCOMPARE(wallet.opened.first().second, QStringLiteral("Chidi Test"));
    }

    // Empty values stand for things not given: no phone in the preferences, no name, and 0 for no
    // recipient id. The link then leaves out the matching parameters.
    void tarnvikLink_data()
    {
        QTest::addColumn<QString>("configured");
        QTest::addColumn<QString>("phone");
        QTest::addColumn<QString>("name");
        QTest::addColumn<qint64>("recipient");
        QTest::addColumn<QString>("link");
        // With a phone the link leads to the sign-in path. The plus sign has to be written as %2B,
        // since a bare + in a query may be read as a blank; the blank in the name becomes %20.
        QTest::newRow("phone, name and id")
            << "https://tasks.example.org" << "+233201234567" << "Ama K" << qint64(15)
            << "https://tasks.example.org/auth/corvessa-sso?source=corvessa&auto_login=true&phone=%2B233201234567&recipient_id=15&recipient_name=Ama%20K";
        // The base keeps its port and path, but loses its own query and fragment. Without a phone
        // the sign-in path is not added.
        QTest::newRow("no phone keeps the base's path and port") << "http://127.0.0.1:8080/app?x=1#top" << "" << "" << qint64(0)
                                                                 << "http://127.0.0.1:8080/app?source=corvessa&auto_login=true";
        // A name is passed on even when there is no id to go with it.
        QTest::newRow("empty setting: the built-in address") << "" << "" << "Team" << qint64(0)
                                                             << "https://tarnvik.corvessa.app?source=corvessa&auto_login=true&recipient_name=Team";
    }
    void tarnvikLink()
    {
        QFETCH(QString, configured);
        QFETCH(QString, phone);
        QFETCH(QString, name);
        QFETCH(qint64, recipient);
        QFETCH(QString, link);
        TestSandbox sandbox;
        EnvConfig env;
        env.loadFromText(QStringLiteral("TARNVIK_URL=") + configured);
        // Left unset rather than stored empty, as for someone whose phone was never saved.
        if (!phone.isEmpty())
            sandbox.prefs().setString(SessionKeys::userPhone, phone);
        FakeUrlOpener opener;
        EmbeddedAppLauncher launcher(env, sandbox.prefs(), opener);
        await(launcher.openTarnvik(name, recipient > 0 ? std::optional<qint64>(recipient) : std::nullopt));
        QCOMPARE(opener.opened().size(), 1);
        // Fully encoded, because the default form of toString() may decode parts such as %20 and
        // hide a difference.
        QCOMPARE(opener.opened().first().toString(QUrl::FullyEncoded), link);
        QCOMPARE(toString(EmbeddedAppType::tarnvik), QStringLiteral("EmbeddedAppType.tarnvik"));
    }

    void tarnvikFailureIsToasted()
    {
        ChatViewFixture f;
        FakeUrlOpener opener;
        // Makes the opener turn the address down, as a system without a fitting program would.
        opener.setRefuse(true);
        f.container.overrideWithValue(urlOpenerProvider, static_cast<UrlOpener &>(opener));
        ChatView &view = f.open(f.emptyConversation(ChatViewFixture::kPeer), ChatViewFixture::kPeer);
        await(view.outsideOpeners()->openTarnvik());
        // The words come twice: once as the view's own beginning and once as the text of the
        // error.
        QCOMPARE(SnackbarHelper::activeToast()->message(), QStringLiteral("Could not open Tarnvik: Could not open Tarnvik"));
        // The same view is used again, so this also shows that a failure does not block a later
        // attempt.
        opener.setRefuse(false);
        await(view.outsideOpeners()->openTarnvik());
        const QUrlQuery query(opener.opened().first());
        QCOMPARE(query.queryItemValue(QStringLiteral("recipient_id")), QStringLiteral("3"));
        QCOMPARE(query.queryItemValue(QStringLiteral("recipient_name")), QStringLiteral("Chidi Test"));
    }

    void pictures_data()
    {
        addThemeRows();
    }
    void pictures()
    {
        const ThemeRow theme = useThemeRow();
        {
            ChatViewFixture f;
            // Seven replies, though the list offers five, so the picture shows it at its fullest.
            storeReplies(f.server, 7);
            ChatView &view = f.open(f.emptyConversation(ChatViewFixture::kPeer), ChatViewFixture::kPeer);
            QTRY_COMPARE(view.quickReplies()->quickReplies().size(), 7);
            typeInto(view.messageField(), QStringLiteral("/"));
            f.settled();
            saveScreenshot(&f.window, theme.picture(QStringLiteral("quick_reply_list")));
            // Without the slash the list has nothing to offer and does not get into the next
            // picture.
            view.messageField()->clear();
            // Goes through the provider, which is not overridden in this test, so the real sheet
            // is drawn.
            f.container.read(walletSheetOpenerProvider).openVekoWallet(&view, ChatViewFixture::kPeer, QStringLiteral("Chidi Test"));
            f.settled();
            saveScreenshot(&f.window, theme.picture(QStringLiteral("wallet_sheet_from_chat")));
            CentredModal::topOf(&f.window)->dismiss();
        }
    }
};

// The .moc comes after the class, whose Q_OBJECT is in this .cpp file and not in a header.
CORVESSA_TEST(QuickRepliesAndOpenersTest)
#include "tst_quick_replies_and_openers.moc"
