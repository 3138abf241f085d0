/*
 * Tests the attachment menu, from its tiles and placement to the closing before an action, and the
 * thumbs that stand for chosen files. A menu test sets up FakeFlags, starts the menu as a pending
 * task, waits until the popup is on top of the root navigator, acts on it and waits for the task
 * to end. Calls records what the menu's callbacks did and FakeFlags counts the refreshes, so the
 * tests can check order as well as outcome. Both are reached by reference or pointer from the
 * running menu and have to outlive it.
 */
#include "chat_attach_fixture.h"
#include "core/async/exceptions.h"
#include "core/media/image_loader.h"
#include "features/chats/ui/attach/chat_attachment_menu_sheet.h"
#include "features/chats/ui/attach/chat_attachment_thumb.h"
#include "test_registry.h"
#include "theme_rows.h"
#include "widgets/navigator_surface.h"

#include <QCoroTimer>
#include <QHBoxLayout>
#include <QTest>
#include <QToolButton>

namespace {

// Which action ran, and whether the menu was still open when it did.
struct Calls {
    // Action names in the order they ran; it stays empty when the menu is dismissed without a
    // choice.
    QStringList ran;
    // Starts as true, so a contact action that never ran cannot pass for one that found the menu
    // closed.
    bool menuOpenWhenContactRan = true;
};

// Fills the callbacks with recorders. The two empty entries in the list are left for contact and
// poll, which are set by name afterwards.
ChatAttachmentMenuCallbacks callbacks(Calls &calls, bool withPoll, QWidget *window)
{
    // Holds calls by reference, so the caller's Calls must live until the menu's task is done. The
    // name is a bare pointer, which is fine for the string literals passed here.
    auto record = [&calls](const char *name) { return [&calls, name] { calls.ran.append(QString::fromLatin1(name)); }; };
    ChatAttachmentMenuCallbacks c{record("gallery"), record("camera"), record("document"), record("audio"), record("location"), {}, {},
                                  record("task"), record("wallet")};
    // Looks at the navigator at the moment the action runs. The cast gives null both when nothing
    // is on top and when something other than the menu is.
    c.onContact = [&calls, window] {
        calls.ran.append(QStringLiteral("contact"));
        calls.menuOpenWhenContactRan = qobject_cast<ChatAttachmentMenuPopup *>(RootNavigator::top(window)) != nullptr;
    };
    // Without this the poll callback stays empty, and the menu is expected to leave out the Poll
    // tile.
    if (withPoll)
        c.onPoll = record("poll");
    return c;
}

// The feature flags the service answers: a refresh takes `answer` as the known flags, or fails
// and leaves them as they were when there is none.
struct FakeFlags {
    // The wallet is on by default; a test resets this to make the refresh fail.
    std::optional<FeatureFlags> answer = FeatureFlags{{QStringLiteral("veko_wallet"), true}};
    // What the last successful refresh brought. It starts empty, so after a failed first refresh
    // the wallet flag reads as false and its tile is missing.
    FeatureFlags known;
    int refreshes = 0;
    std::chrono::milliseconds delay{0}; // how long the service takes to answer

    // Counts the attempt first, so a failing refresh is counted too. With no delay the coroutine
    // never suspends and has its answer, or its exception, by the time the call returns.
    QCoro::Task<FeatureFlags> refresh()
    {
        ++refreshes;
        if (delay.count() > 0)
            co_await QCoro::sleepFor(delay);
        if (!answer)
            throw CorvessaException(QStringLiteral("Failed to load feature flags"));
        known = *answer;
        co_return *answer;
    }
    // Both functions keep this, so the object must stay in place while a menu uses them. A key
    // that is not known counts as off.
    ChatAttachmentMenuFlags flags()
    {
        return {.refresh = [this] { return refresh(); }, .enabled = [this](const QString &key) { return known.value(key, false); }};
    }
};

// Returns null unless a menu is on top, so the tests use it both to wait for the opening and to
// check that the menu has gone.
ChatAttachmentMenuPopup *openMenu(QWidget &window)
{
    return qobject_cast<ChatAttachmentMenuPopup *>(RootNavigator::top(&window));
}

} // namespace

// A test that needs other flags must change _flags before it starts the menu, because the refresh
// reads them from there. init() puts the defaults back for the next test or row.
class TestAttachmentMenu : public QObject {
    Q_OBJECT

    std::unique_ptr<ChatAttachFixture> _fixture;
    FakeFlags _flags;
    // Owned by the window, so the pointer is good only until cleanup() destroys the fixture.
    QToolButton *_attach = nullptr;

    void placeAttachButton(QPoint at)
    {
        _attach = new QToolButton(&_fixture->window);
        _attach->setGeometry(QRect(at, QSize(40, 40)));
        _attach->show();
    }

    // Starts the menu without waiting for it. Tests wait for done on the returned task before
    // their local Calls goes out of scope.
    std::shared_ptr<PendingTask> startMenu(Calls &calls, bool withPoll)
    {
        return startPending(ChatAttachmentMenuSheet::show(&_fixture->window, _flags.flags(), callbacks(calls, withPoll, &_fixture->window), _attach));
    }

private Q_SLOTS:
    void init()
    {
        _fixture = std::make_unique<ChatAttachFixture>();
        _flags = FakeFlags();
        placeAttachButton({60, 640});
    }
    void cleanup() { _fixture.reset(); }

    void tilesFollowTheFlagsAndThePollAction_data()
    {
        QTest::addColumn<QString>("flags"); // "on", "off" or "failing"
        QTest::addColumn<bool>("withPoll");
        QTest::addColumn<QStringList>("labels");
        const QStringList base{"Gallery", "Camera", "Document", "Audio", "Location", "Contact"};
        // Poll comes between Contact and Tarnvik, and Tarnvik does not depend on the flag. A
        // failed refresh gives the same tiles as a wallet that is off.
        QTest::newRow("one to one, wallet on") << "on" << false << base + QStringList{"Tarnvik", "Veko"};
        QTest::newRow("group, wallet on") << "on" << true << base + QStringList{"Poll", "Tarnvik", "Veko"};
        QTest::newRow("wallet off") << "off" << false << base + QStringList{"Tarnvik"};
        QTest::newRow("flags failing") << "failing" << false << base + QStringList{"Tarnvik"};
    }
    void tilesFollowTheFlagsAndThePollAction()
    {
        QFETCH(QString, flags);
        QFETCH(bool, withPoll);
        QFETCH(QStringList, labels);
        // "on" needs no branch, since init() has restored the default answer.
        if (flags == QStringLiteral("off"))
            _flags.answer = FeatureFlags{{QStringLiteral("veko_wallet"), false}};
        else if (flags == QStringLiteral("failing"))
            _flags.answer.reset();
        Calls calls;
        auto run = startMenu(calls, withPoll);
        QTRY_VERIFY(openMenu(_fixture->window));
        // The menu asks for the flags again before it opens, and opens when that fails.
        QCOMPARE(_flags.refreshes, 1);
        ChatAttachmentMenuPopup *menu = openMenu(_fixture->window);
        QCOMPARE(menu->sheet()->labels(), labels);
        QTRY_VERIFY(menu->sheet()->isVisible());
        // Four a row: eight tiles make two rows, nine make three.
        const int rows = int((labels.size() + 3) / 4);
        // The rows are rounded up: 8 labels give (8 + 3) / 4 = 2 rows and 10 + 128 + 6 + 12 = 156,
        // the height used in the placement rows below. 9 labels give 3 rows and 10 + 192 + 12 + 12
        // = 226.
        QCOMPARE(menu->sheet()->height(), 10 + rows * 64 + (rows - 1) * 6 + 12);
        // The button is near the left edge, so this point is well clear of the panel. Clicking
        // there must end the task without running an action.
        QTest::mouseClick(menu, Qt::LeftButton, {}, QPoint(900, 100));
        QTRY_VERIFY(run->done);
        QVERIFY(calls.ran.isEmpty());
    }

    void placementKeepsThePanelInsideTheView_data()
    {
        QTest::addColumn<QRect>("anchor");
        QTest::addColumn<QRect>("view");
        QTest::addColumn<QRect>("panel");
        const QRect window(0, 0, 1280, 720);
        // The chat pane right of a 380-px list: the attach button sits at its left edge.
        const QRect chatPane(380, 0, 900, 720);
        // The button's centre is at 520, and half of the 300 px width takes the left edge to 370.
        // The panel ends 8 px above the button, at 652.
        QTest::newRow("centred over the button") << QRect(500, 660, 40, 40) << window << QRect(370, 652 - 156, 300, 156);
        // Centring would put the left edge at 1265 - 150 = 1115 and run past the window, so it is
        // pulled back to 972, 8 px short of the right edge.
        QTest::newRow("near the right edge") << QRect(1250, 660, 30, 40) << window << QRect(1280 - 300 - 8, 652 - 156, 300, 156);
        // Centring gives 20 - 150 = -130, which is raised to the 8 px margin.
        QTest::newRow("near the left edge") << QRect(0, 660, 40, 40) << window << QRect(8, 652 - 156, 300, 156);
        // With no button to go by, the panel sits 12 px from the left and 76 px above the bottom,
        // so its top is at 488.
        QTest::newRow("not laid out") << QRect() << window << QRect(12, 720 - 76 - 156, 300, 156);
        // Centring gives 412 - 150 = 262, which would cover the list. The limit counts from the
        // view's own left edge, so the result is 388.
        QTest::newRow("chat pane beside the list") << QRect(392, 660, 40, 40) << chatPane << QRect(380 + 8, 652 - 156, 300, 156);
        QTest::newRow("chat pane, not laid out") << QRect() << chatPane << QRect(380 + 12, 720 - 76 - 156, 300, 156);
    }
    void placementKeepsThePanelInsideTheView()
    {
        QFETCH(QRect, anchor);
        QFETCH(QRect, view);
        QFETCH(QRect, panel);
        // A default QRect is null and stands for a button that has no place yet; placement() takes
        // that as an absent anchor.
        const std::optional<QRect> box = anchor.isNull() ? std::nullopt : std::optional<QRect>(anchor);
        QCOMPARE(ChatAttachmentMenuSheet::placement(box, view, 156), panel);
    }

    void menuOpensAboveTheButton()
    {
        Calls calls;
        // Centring on 1260 would end at 1410, past the window, so the right margin decides.
        // QRect::right() and bottom() give the last pixel inside, hence the + 1 in the checks.
        _attach->move(1240, 670);
        auto run = startMenu(calls, false);
        QTRY_VERIFY(openMenu(_fixture->window));
        const QRect panel = openMenu(_fixture->window)->panelRect();
        QCOMPARE(panel.right() + 1, 1280 - 8);
        QCOMPARE(panel.bottom() + 1, 670 - 8);
        QTest::keyClick(openMenu(_fixture->window), Qt::Key_Escape);
        QTRY_VERIFY(run->done);
    }

    // Opened from a chat pane right of the chat list, with the attach button at the pane's left
    // edge: the menu stays over the pane and leaves the list uncovered.
    void menuStaysOverTheChatPane()
    {
        Calls calls;
        auto *pane = new QWidget(&_fixture->window);
        pane->setGeometry(380, 0, _fixture->window.width() - 380, _fixture->window.height());
        pane->show();
        // Changing the parent hides the widget and makes its position relative to the pane, so it
        // needs a new geometry and another show().
        _attach->setParent(pane);
        _attach->setGeometry(12, pane->height() - 52, 40, 40);
        _attach->show();
        // The pane, not the window, is passed as the context here, and that is what keeps the
        // panel off the list. The popup is still found through the window.
        auto run = startPending(ChatAttachmentMenuSheet::show(pane, _flags.flags(), callbacks(calls, false, &_fixture->window), _attach));
        QTRY_VERIFY(openMenu(_fixture->window));
        const QRect panel = openMenu(_fixture->window)->panelRect();
        QCOMPARE(panel.left(), 380 + 8);
        // The pane starts at the window's top, so heights agree in both: 720 - 52 - 8 = 660.
        QCOMPARE(panel.bottom() + 1, pane->height() - 52 - 8);
        QTest::keyClick(openMenu(_fixture->window), Qt::Key_Escape);
        QTRY_VERIFY(run->done);
    }

    void viewClosedDuringTheRefreshOpensNothing()
    {
        // Keeps the refresh unanswered for 300 ms, so the window is hidden before the menu could
        // open.
        _flags.delay = std::chrono::milliseconds(300);
        Calls calls;
        auto run = startMenu(calls, false);
        _fixture->window.hide();
        // The task must still end, or a caller would wait for ever. The limit is far longer than
        // the delay.
        QTRY_VERIFY_WITH_TIMEOUT(run->done, 3000);
        QVERIFY(!RootNavigator::top(&_fixture->window));
    }

    void aTileClosesTheMenuBeforeItsAction_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("action");
        QTest::newRow("gallery") << "Gallery" << "gallery";
        QTest::newRow("poll") << "Poll" << "poll";
        QTest::newRow("wallet") << "Veko" << "wallet";
        QTest::newRow("contact") << "Contact" << "contact";
    }
    void aTileClosesTheMenuBeforeItsAction()
    {
        QFETCH(QString, label);
        QFETCH(QString, action);
        Calls calls;
        // The poll action is given in all rows, since one of them needs its tile.
        auto run = startMenu(calls, true);
        QTRY_VERIFY(openMenu(_fixture->window));
        ChatAttachmentMenuPopup *menu = openMenu(_fixture->window);
        // Lets the opening transition finish, with 50 ms to spare, before the click.
        QTest::qWait(ChatAttachmentMenuPopup::kTransitionMs + 50);
        ChatAttachmentTile *tile = menu->sheet()->tile(label);
        QVERIFY(tile);
        QTest::mouseClick(tile, Qt::LeftButton);
        if (action == QStringLiteral("contact")) {
            // It runs only after the next frame, when the menu is gone.
            QVERIFY(calls.ran.isEmpty());
            QTRY_COMPARE(calls.ran, QStringList{action});
            QVERIFY(!calls.menuOpenWhenContactRan);
        } else {
            // The other actions run within the click itself, so there is no waiting here.
            QCOMPARE(calls.ran, QStringList{action});
        }
        QTRY_VERIFY(run->done);
        QVERIFY(!openMenu(_fixture->window));
    }

    void thumbsTellTheFileKinds_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("label");
        // The extension decides, in upper or lower case. Opus counts as a plain file although aac
        // and m4a are audio, and only videos and pictures have a label.
        QTest::newRow("clip.MOV") << "clip.MOV" << int(ChatAttachmentThumb::Kind::video) << "Video";
        QTest::newRow("photo.HEIC") << "photo.HEIC" << int(ChatAttachmentThumb::Kind::image) << "Photo";
        QTest::newRow("song.aac") << "song.aac" << int(ChatAttachmentThumb::Kind::audio) << "";
        QTest::newRow("voice.opus") << "voice.opus" << int(ChatAttachmentThumb::Kind::file) << "";
        QTest::newRow("notes.pdf") << "notes.pdf" << int(ChatAttachmentThumb::Kind::file) << "";
        QTest::newRow("take.M4A") << "take.M4A" << int(ChatAttachmentThumb::Kind::audio) << "";
    }
    void thumbsTellTheFileKinds()
    {
        QFETCH(QString, name);
        QFETCH(int, kind);
        QFETCH(QString, label);
        // No such file exists and no loader is given: the kind and label come from the name alone.
        ChatAttachmentThumb thumb(name, false, nullptr);
        QCOMPARE(int(thumb.kind()), kind);
        QCOMPARE(thumb.label(), label);
    }

    void thumbsDecodePicturesOffTheUiThreadAndShowBrokenOnes()
    {
        QImage picture(200, 120, QImage::Format_RGB32);
        picture.fill(QColor(0xFF2196F3));
        const QString good = _fixture->sandbox.path("photo.png");
        picture.save(good);
        const QString damaged = _fixture->sandbox.path("damaged.png");
        QFile file(damaged);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The name says png and the bytes do not, so the thumb takes it for a picture and finds
        // out only when it tries to decode it.
        file.write("not a png at all");
        file.close();
        ImageLoader &images = *_fixture->images;
        ChatAttachmentThumb ok(good, false, &images);
        ChatAttachmentThumb broken(damaged, false, &images);
        // Decoding finishes later, through the event loop, so both outcomes have to be waited for.
        QTRY_VERIFY(ok.hasPicture());
        QTRY_VERIFY(broken.isBroken());
        // A picture that cannot be decoded keeps the label its name gave it.
        QCOMPARE(broken.label(), QStringLiteral("Photo"));
        QCOMPARE(ok.sizeHint(), QSize(64 + 4 + 8, 64 + 4));
        int removed = 0;
        connect(&ok, &ChatAttachmentThumb::removeRequested, this, [&removed] { ++removed; });
        ok.removeButton()->click();
        QCOMPARE(removed, 1);
    }

    void looksInBothThemes_data()
    {
        addThemeRows();
    }
    void looksInBothThemes()
    {
        const ThemeRow theme = themeRow();
        _fixture->setDark(theme.dark);

        // The pending-file strip above the composer.
        QImage picture(200, 120, QImage::Format_RGB32);
        picture.fill(QColor(0xFFFF7043));
        picture.save(_fixture->sandbox.path("photo.png"));
        QFile damaged(_fixture->sandbox.path("damaged.png"));
        QVERIFY(damaged.open(QIODevice::WriteOnly));
        damaged.write("broken");
        damaged.close();
        // A child of the window but made on the stack: it is destroyed at the end of the test,
        // before the window, and takes its thumbs with it.
        QWidget strip(&_fixture->window);
        strip.setGeometry(420, 560, 600, 80);
        auto *row = new QHBoxLayout(&strip);
        row->setContentsMargins(8, 4, 8, 4);
        row->setSpacing(0);
        ImageLoader &images = *_fixture->images;
        QList<ChatAttachmentThumb *> thumbs;
        // Only the first two files exist on disk; the others are drawn from their names.
        for (const char *name : {"photo.png", "damaged.png", "clip.MOV", "song.aac", "voice.opus", "notes.pdf"}) {
            auto *thumb = new ChatAttachmentThumb(_fixture->sandbox.path(QString::fromLatin1(name)), theme.dark, &images, &strip);
            row->addWidget(thumb);
            thumbs.append(thumb);
        }
        row->addStretch();
        strip.show();
        // Both pictures must have settled, or the screenshot could show them still loading.
        QTRY_VERIFY(thumbs[0]->hasPicture());
        QTRY_VERIFY(thumbs[1]->isBroken());

        Calls calls;
        // Moves the button left, so the panel ends at about 308 px and leaves the strip, which
        // starts at 420, uncovered.
        _attach->move(40, 650);
        auto run = startMenu(calls, true);
        QTRY_VERIFY(openMenu(_fixture->window));
        QTest::qWait(ChatAttachmentMenuPopup::kTransitionMs + 80);
        saveScreenshot(&_fixture->window, theme.picture(QStringLiteral("attachment_menu")));
        saveScreenshot(&strip, theme.picture(QStringLiteral("attachment_thumbs")));
        QTest::keyClick(openMenu(_fixture->window), Qt::Key_Escape);
        QTRY_VERIFY(run->done);
    }
};

CORVESSA_TEST(TestAttachmentMenu)
#include "tst_attachment_menu.moc"
