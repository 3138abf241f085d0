// Birthdays on screen: the banner's title and faces, the celebrants panel, the gift and wish
// actions, the sticker picker and the stickers it draws, and the stand-in's summary.
#include "core/async/launch.h"
#include "core/providers/core_providers.h"
#include "core/session/session_keys.h"
#include "features/birthdays/birthday_repository.h"
#include "features/birthdays/ui/birthday_celebrants_panel.h"
#include "features/birthdays/ui/birthday_chat_banner.h"
#include "features/birthdays/ui/birthday_hooks.h"
#include "features/birthdays/ui/birthday_sticker_picker.h"
#include "features/birthdays/ui/birthday_surfaces.h"
#include "stand_api_fixture.h"
#include "test_registry.h"
#include "theme_rows.h"
#include "widgets/centred_modal.h"
#include "widgets/snackbar_helper.h"
#include "widgets/toast_pill.h"

#include <QAbstractButton>
#include <QImageReader>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Without a conversation id the celebrant counts as someone with no known chat. Fields not set
// here keep their defaults, and tests add a label or the self mark afterwards.
BirthdayCelebrant person(qint64 id, const QString &name, std::optional<qint64> conversation = std::nullopt)
{
    BirthdayCelebrant c;
    c.userId = id;
    c.name = name;
    c.conversationId = conversation;
    return c;
}

// An empty string means that no toast is showing, so a test can compare against an empty text to
// prove there was none.
QString currentToast()
{
    return SnackbarHelper::activeToast() ? SnackbarHelper::activeToast()->message() : QString();
}

// Records which action a panel asks for as one line of text with the name, so order and target can
// be compared in a single list.
struct PanelActions {
    QStringList calls;
    // The closures hold this, so the recorder must still exist whenever a button is pressed. Gifts
    // are missing here because the panel takes them through a separate callback.
    BirthdayCelebrantActions actions()
    {
        return {[this] { calls.append(QStringLiteral("setting")); },
                [this](const BirthdayCelebrant &c) { calls.append(QStringLiteral("sticker ") + c.name); },
                [this](const BirthdayCelebrant &c) { calls.append(QStringLiteral("wish ") + c.name); }};
    }
};

} // namespace

class BirthdayPanelsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test runs this after every test function and every data row. The active toast is static
    // state, and one left over would turn up in the next row's currentToast().
    void cleanup() { SnackbarHelper::removeCurrent(); }

    void bannerTitle_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("emphasised"); // empty: plain
        QTest::addColumn<QString>("after");
        QTest::newRow("capital") << QStringLiteral("Happy Birthday to Ann!") << QStringLiteral("Birthday") << QStringLiteral(" to Ann!");
        // Only the eight letters of "birthday" are emphasised, so the plural s stays outside the
        // bold part.
        QTest::newRow("plural") << QStringLiteral("Two birthdays today") << QStringLiteral("birthday") << QStringLiteral("s today");
        QTest::newRow("shouted") << QStringLiteral("BIRTHDAY BASH") << QStringLiteral("BIRTHDAY") << QStringLiteral(" BASH");
        QTest::newRow("dotted capital I first") << QStringLiteral("İlkay's birthday") << QStringLiteral("birthday") << QString();
        QTest::newRow("none") << QStringLiteral("Celebrate Ann") << QString() << QString();
    }
    void bannerTitle()
    {
        QFETCH(QString, title);
        QFETCH(QString, emphasised);
        QFETCH(QString, after);
        const std::optional<qsizetype> at = BirthdayChatBanner::emphasisAt(title);
        // An empty second column means that no emphasis is expected, and then the title must come
        // back merely escaped.
        QCOMPARE(at.has_value(), !emphasised.isEmpty());
        const QString html = BirthdayChatBanner::titleHtml(title);
        if (!at) {
            QCOMPARE(html, title.toHtmlEscaped());
            return;
        }
        // Eight is the length of "birthday". The text is cut from the original title, so its
        // capitals must survive: "BIRTHDAY" stays as it was typed.
        QCOMPARE(title.mid(*at, 8), emphasised);
        // The text after the word is matched directly behind the closing tag, which proves that
        // nothing is lost or doubled at the seam.
        QVERIFY(html.contains(QStringLiteral("font-weight:700;\">") + emphasised.toHtmlEscaped() + QStringLiteral("</span>") + after.toHtmlEscaped()));
        QVERIFY(html.contains(QStringLiteral("#008069")));
    }

    void bannerFaces_data()
    {
        QTest::addColumn<int>("today");
        QTest::addColumn<int>("previews");
        QTest::addColumn<int>("width");
        // The widths fit 36 for the first face and 22 for each further one, up to three faces: 36
        // + 2 x 22 = 80 for five celebrants and 36 + 22 = 58 for two previews.
        QTest::newRow("five today") << 5 << 0 << 80;
        // With someone celebrating today the two previews are ignored, so the stack is one face
        // wide and not two or three.
        QTest::newRow("one today") << 1 << 2 << 36;
        QTest::newRow("two previews") << 0 << 2 << 58;
        // With neither celebrants nor previews the cake takes the place of the faces and has a
        // width of its own.
        QTest::newRow("cake") << 0 << 0 << 44;
    }
    void bannerFaces()
    {
        QFETCH(int, today);
        QFETCH(int, previews);
        QFETCH(int, width);
        BirthdayChatBanner banner(false);
        BirthdaySummary summary;
        summary.showBanner = true;
        summary.bannerTitle = QStringLiteral("Happy birthday");
        // The first celebrant has no name, so these rows also cover a face that has no letters to
        // show.
        for (int i = 0; i < today; ++i)
            summary.today.append(person(10 + i, i == 0 ? QString() : QStringLiteral("Friend %1").arg(i)));
        for (int i = 0; i < previews; ++i)
            summary.previewAvatars.append(QStringLiteral("http://127.0.0.1:9/broken%1.png").arg(i));
        // setSummary() also decides whether the banner is shown, so its hidden state can be
        // checked right after the call.
        banner.setSummary(summary);
        QVERIFY(!banner.isHidden());
        QCOMPARE(banner.avatarStack()->width(), width);
        QVERIFY(banner.subtitleLabel()->isHidden());
        summary.bannerSubtitle = QStringLiteral("Send a wish");
        // showBanner stays true and a subtitle is present, yet an empty title alone is enough to
        // hide the banner.
        summary.bannerTitle.clear();
        banner.setSummary(summary);
        QVERIFY(banner.isHidden());
    }

    void panelSections_data()
    {
        QTest::addColumn<bool>("birthdaySet");
        QTest::addColumn<bool>("friends");
        QTest::addColumn<bool>("self");
        QTest::addColumn<QStringList>("texts");
        // The list holds all texts from top to bottom. With no birthday stored the panel opens
        // with the prompt to add one, followed by the line for an empty list.
        QTest::newRow("nothing, no birthday") << false << false << false
                                              << QStringList{QStringLiteral("Add your birthday"), QStringLiteral("No birthdays to show right now.")};
        // Ann has a last-seen label and gets a second line; Kofi has none, so only his name
        // appears.
        QTest::newRow("friends") << true << true << false
                                 << QStringList{QStringLiteral("BIRTHDAY TODAY"), QStringLiteral("Ann"), QStringLiteral("Online"),
                                                QStringLiteral("BIRTHDAY YESTERDAY"), QStringLiteral("Kofi")};
        QTest::newRow("only me") << true << false << true << QStringList{QStringLiteral("THIS IS YOU"), QStringLiteral("Ada"), QStringLiteral("Treat yourself today")};
    }
    void panelSections()
    {
        QFETCH(bool, birthdaySet);
        QFETCH(bool, friends);
        QFETCH(bool, self);
        QFETCH(QStringList, texts);
        BirthdaySummary summary;
        summary.hasBirthdaySet = birthdaySet;
        if (friends) {
            BirthdayCelebrant ann = person(2, QStringLiteral("Ann"), 11);
            ann.lastSeenLabel = QStringLiteral("Online");
            summary.today = {ann};
            summary.yesterday = {person(3, QStringLiteral("Kofi"))};
        }
        if (self) {
            BirthdayCelebrant me = person(1, QStringLiteral("Ada"));
            me.isSelf = true;
            // This label must not appear: the expected texts show "Treat yourself today" in its
            // place on the user's own tile.
            me.lastSeenLabel = QStringLiteral("Online");
            summary.selfToday = me;
        }
        PanelActions actions;
        QList<BirthdayCelebrant> gifts;
        BirthdayCelebrantsPanel panel(summary, actions.actions(), [&](const BirthdayCelebrant &c) { gifts.append(c); }, false);
        QCOMPARE(panel.texts(), texts);
        if (friends) {
            QStringList tips;
            for (QAbstractButton *button : panel.tileButtons(0))
                tips.append(button->toolTip());
            QCOMPARE(tips, (QStringList{QStringLiteral("Send sticker"), QStringLiteral("Send gift"), QStringLiteral("Send wish")}));
            // Clicks Ann's sticker button, then her gift button. The first is recorded in actions
            // and the second goes to the gift callback, so calls gets no entry for it.
            panel.tileButtons(0).at(0)->click();
            panel.tileButtons(0).at(1)->click();
            // Tiles are counted across the sections, so index 1 is Kofi under yesterday. The point
            // lies near the left edge, off the buttons, and a click on the tile itself means a
            // wish.
            QTest::mouseClick(panel.tiles().at(1), Qt::LeftButton, {}, QPoint(30, 20));
            QCOMPARE(actions.calls, (QStringList{QStringLiteral("sticker Ann"), QStringLiteral("wish Kofi")}));
            QCOMPARE(gifts.size(), 1);
            QCOMPARE(gifts.first().userId, 2);
        }
        if (self) {
            // The user's own tile offers a gift only, and a click on the tile body then means that
            // gift instead of a wish.
            QCOMPARE(panel.tileButtons(0).size(), 1);
            QCOMPARE(panel.tileButtons(0).first()->toolTip(), QStringLiteral("Send gift"));
            QTest::mouseClick(panel.tiles().at(0), Qt::LeftButton, {}, QPoint(30, 20));
            QCOMPARE(gifts.size(), 1);
            QVERIFY(gifts.first().isSelf);
        }
    }

    // The gift opens the send sheet in gift mode for a friend; not for oneself, and never for a
    // celebrant without a user id.
    void giftSheet_data()
    {
        QTest::addColumn<qint64>("userId");
        QTest::addColumn<bool>("self");
        QTest::addColumn<bool>("opens");
        QTest::addColumn<QString>("toast");
        QTest::newRow("friend") << qint64(2) << false << true << QString();
        // The id is valid here, so it is the self mark alone that keeps the sheet closed and
        // brings up the hint.
        QTest::newRow("self") << qint64(1) << true << false << QStringLiteral("Treat yourself from your Veko wallet");
        // An id of 0 stands for a celebrant whose user is not known.
        QTest::newRow("no user id") << qint64(0) << false << false << QStringLiteral("Could not find who to send the gift to");
    }
    void giftSheet()
    {
        QFETCH(qint64, userId);
        QFETCH(bool, self);
        QFETCH(bool, opens);
        QFETCH(QString, toast);
        QWidget window;
        window.resize(600, 500);
        window.show();
        BirthdayCelebrant celebrant = person(userId, QStringLiteral("Ann"));
        celebrant.isSelf = self;
        QList<QPair<qint64, QString>> opened;
        // The opener only notes whom it was called for, so no real send sheet is needed.
        showBirthdayGiftSheet(&window, celebrant, [&](QWidget *, qint64 id, const QString &name) { opened.append({id, name}); });
        QCOMPARE(opened.size(), opens ? 1 : 0);
        if (opens)
            QCOMPARE(opened.first(), (QPair<qint64, QString>{2, QStringLiteral("Ann")}));
        // In the friend row the expected text is empty, so opening the sheet must not raise a
        // toast as well.
        QCOMPARE(currentToast(), toast);
    }

    void stickerSet()
    {
        const QStringList &stickers = BirthdayStickerGrid::stickers();
        QCOMPARE(stickers.size(), 24);
        QCOMPARE(stickers.first(), QStringLiteral("🎂"));
        // Written as code points because the second one, the variation selector that asks for the
        // coloured emoji form, cannot be seen in source text. Losing it would change the string
        // without any visible sign.
        QCOMPARE(stickers.at(17), QString::fromUtf16(u"\u2764\uFE0F"));
        QCOMPARE(stickers.last(), QStringLiteral("💯"));
        BirthdayStickerGrid grid(false);
        // The height comes from the grid itself, so the cells are laid out at the size the widget
        // asks for at this width.
        grid.resize(380, grid.heightForWidth(380));
        // Cells 0 to 3 share a row and cell 4 starts the next one. With 24 stickers that makes six
        // rows, the last running from index 20 to 23.
        QCOMPARE(grid.cellRect(3).top(), grid.cellRect(0).top());
        QVERIFY(grid.cellRect(4).top() > grid.cellRect(0).bottom());
        QCOMPARE(grid.cellRect(20).top(), grid.cellRect(23).top()); // six rows of four
        QCOMPARE(grid.cellRect(0).width(), grid.cellRect(0).height());
    }

    void stickerFile()
    {
        QTemporaryDir dir;
        // The temporary folder starts out empty, so the renderer has to create the "stickers"
        // subfolder itself. A second call for the same emoji must give the same path.
        const QString first = BirthdayEmojiRenderer::renderToFile(QStringLiteral("🎂"), dir.path() + QStringLiteral("/stickers"));
        const QString again = BirthdayEmojiRenderer::renderToFile(QStringLiteral("🎂"), dir.path() + QStringLiteral("/stickers"));
        QCOMPARE(first, again);
        QCOMPARE(QFileInfo(first).fileName(), BirthdayEmojiRenderer::fileNameFor(QStringLiteral("🎂")));
        QVERIFY(QFileInfo(first).fileName().startsWith(QStringLiteral("birthday_sticker_")));
        // A different emoji needs a different file name, or one sticker would be taken for the
        // other.
        QVERIFY(BirthdayEmojiRenderer::fileNameFor(QStringLiteral("🎉")) != QFileInfo(first).fileName());
        const QImage image(first);
        QCOMPARE(image.size(), QSize(160, 160));
        // The corners must be fully transparent, so the sticker has no solid background.
        for (const QPoint corner : {QPoint(0, 0), QPoint(159, 0), QPoint(0, 159), QPoint(159, 159)})
            QCOMPARE(qAlpha(image.pixel(corner)), 0);
        // Counts the pixels with any ink in the middle 80 x 80 square, 6400 in all. Requiring more
        // than 2000 catches an image that was written with the right size but left nearly empty.
        int drawn = 0;
        for (int y = 40; y < 120; ++y)
            for (int x = 40; x < 120; ++x)
                drawn += qAlpha(image.pixel(x, y)) > 0 ? 1 : 0;
        QVERIFY2(drawn > 2000, qPrintable(QString::number(drawn)));
        saveScreenshot(image, QStringLiteral("birthday_sticker_cake"));
    }

    // The stand-in knows the user's own birthday: the summary says so and puts them in it.
    void standSummaryHasTheStoredBirthday()
    {
        StandApiFixture f;
        QVERIFY(f.start());
        await(f.api->saveToken(f.server.world().issueToken(1)));
        ServiceBirthdayRepository repository(*f.api, f.sandbox.prefs());
        BirthdaySummary summary = await(repository.fetchSummary());
        QVERIFY(!summary.hasBirthdaySet);
        QVERIFY(!summary.selfToday);
        // Uses the current date, because the summary fills in selfToday only when the stored day
        // is today.
        const QDate today = QDate::currentDate();
        f.server.world().settings.profiles[1].insert(QStringLiteral("dob_month"), today.month());
        f.server.world().settings.profiles[1].insert(QStringLiteral("dob_day"), today.day());
        summary = await(repository.fetchSummary());
        QVERIFY(summary.hasBirthdaySet);
        // The optional is tested first, so a missing value fails the check and is not
        // dereferenced.
        QVERIFY(summary.selfToday && summary.selfToday->isSelf);
        QCOMPARE(summary.selfToday->name, QStringLiteral("Ada Demo"));
        // A stored dismissal that is not JSON hides nothing.
        f.sandbox.prefs().setString(QStringLiteral("birthday_banner_dismissed_1"), QStringLiteral("{not json"));
        QVERIFY(await(repository.fetchSummary()).showBanner);
        // No chat is started with a celebrant the service sent without an id.
        QCOMPARE(await(repository.resolveConversationId(person(0, QStringLiteral("Ann")))), std::nullopt);
        QVERIFY(f.server.requestsTo(QStringLiteral("POST"), QStringLiteral("/api/v1/conversations/start")).isEmpty());
    }

    // Banner, panel, wish: the greeting waits in the chat's composer and nothing is sent; a
    // sticker picked in the picker goes out as one image.
    void bannerToWishAndSticker()
    {
        StandApiFixture f;
        QVERIFY(f.start());
        await(f.api->saveToken(f.server.world().issueToken(1)));
        QTemporaryDir stickers;
        ServiceBirthdayRepository repository(*f.api, f.sandbox.prefs());
        QList<QPair<qint64, QString>> opened;
        // The surfaces get the send-sheet opener and the folder in which picked stickers are
        // drawn; the temporary folder must outlive the files read below.
        DesktopBirthdaySurfaces surfaces({[&](QWidget *, qint64 id, const QString &name) { opened.append({id, name}); }, stickers.path()});
        QWidget window;
        window.resize(900, 700);
        window.show();
        QList<QPair<qint64, QString>> drafts;
        QList<QPair<qint64, QString>> sent;
        QString section;
        // The hooks belong to window, which is declared after the fixture, the repository and the
        // surfaces and is therefore destroyed before them.
        auto *hooks = new BirthdayHooks({repository, surfaces, *f.api, [&](const QString &s) { section = s; },
                                         [&](qint64 id, const QString &file) { sent.append({id, file}); },
                                         [&](qint64 id, const QString &text) { drafts.append({id, text}); }, [](qint64) {}},
                                        &window);
        // A local variable with a parent: it is destroyed before window and takes itself off the
        // parent's list, so it is not deleted twice.
        BirthdayChatBanner banner(false, &window);
        banner.resize(420, 80);
        // Connected before the summary is loaded, because the banner gets its content only through
        // this signal.
        QObject::connect(hooks, &BirthdayHooks::summaryChanged, &banner, [&] { banner.setSummary(hooks->summary()); });
        QObject::connect(&banner, &BirthdayChatBanner::opened, hooks, [&] { launchGuarded(hooks->openBirthdayCelebrants(), QStringLiteral("test")); });
        await(hooks->loadBirthdaySummary());
        QVERIFY(!banner.isHidden());
        QCOMPARE(banner.titleLabel()->text(), BirthdayChatBanner::titleHtml(QStringLiteral("Ben Sample has a birthday today")));
        QTest::mouseClick(&banner, Qt::LeftButton, {}, QPoint(100, 20));
        BirthdayCelebrantsPanel *panel = nullptr;
        // The panel is opened by a coroutine, so the lookup is repeated until it is found. The
        // inner parentheses mark the assignment inside the condition as intended.
        QTRY_VERIFY((panel = window.findChild<BirthdayCelebrantsPanel *>()));
        // Index 2 is the wish button, following the order sticker, gift, wish checked in
        // panelSections().
        panel->tileButtons(0).at(2)->click(); // "Send wish"
        QTRY_COMPARE(drafts.size(), 1);
        QCOMPARE(drafts.first().second, QStringLiteral("Happy birthday, Ben Sample! 🎂"));
        QVERIFY(f.server.requestsTo(QStringLiteral("POST"), QStringLiteral("/api/v1/conversations/%1/messages").arg(drafts.first().first)).isEmpty());

        // Started without waiting for it, since it can finish only after a sticker is picked, and
        // the test makes that click itself further down.
        launchGuarded(hooks->sendBirthdaySticker(hooks->summary().today.first()), QStringLiteral("test"));
        BirthdayStickerGrid *grid = nullptr;
        QTRY_VERIFY((grid = window.findChild<BirthdayStickerGrid *>()));
        QCOMPARE(window.findChild<QLabel *>(QStringLiteral("stickerRecipient"))->text(), QStringLiteral("Send to Ben Sample"));
        // Cell 1 holds the second sticker of the set, whose file name is expected below.
        QTest::mouseClick(grid, Qt::LeftButton, {}, grid->cellRect(1).center());
        QTRY_COMPARE(sent.size(), 1);
        QCOMPARE(QFileInfo(sent.first().second).fileName(), BirthdayEmojiRenderer::fileNameFor(QStringLiteral("🎉")));
        // Checks that the file handed over is a readable image and not just a path with the right
        // name.
        QVERIFY(QImageReader(sent.first().second).canRead());
        // Polled separately, as the toast may come a little later than the send callback.
        QTRY_COMPARE(currentToast(), QStringLiteral("Birthday sticker sent to Ben Sample"));
    }

    void pictures_data() { addThemeRows(); }
    void pictures()
    {
        const ThemeRow theme = useThemeRow();
        QWidget window;
        window.resize(480, 640);
        window.show();
        BirthdaySummary summary;
        summary.showBanner = true;
        // A missing birthday is combined here with the user's own tile, so that the prompt, both
        // friend sections and the self section all appear in one picture.
        summary.hasBirthdaySet = false;
        summary.bannerTitle = QStringLiteral("Ann and 2 others have a Birthday today");
        summary.bannerSubtitle = QStringLiteral("Send a wish or a birthday sticker");
        BirthdayCelebrant ann = person(2, QStringLiteral("Ann Mensah"), 11);
        ann.lastSeenLabel = QStringLiteral("Online");
        summary.today = {ann, person(3, QStringLiteral("Kofi Owusu")), person(4, QStringLiteral("Esi Boateng"))};
        summary.yesterday = {person(5, QStringLiteral("Yaw Darko"))};
        BirthdayCelebrant me = person(1, QStringLiteral("Ada Demo"));
        me.isSelf = true;
        summary.selfToday = me;
        auto *banner = new BirthdayChatBanner(theme.dark, &window);
        banner->setSummary(summary);
        banner->setGeometry(0, 0, 420, banner->sizeHint().height() + 10);
        // Lets the layout and painting settle before the picture is taken.
        QTest::qWait(20);
        saveScreenshot(banner, theme.picture(QStringLiteral("birthday_banner")));
        PanelActions actions;
        auto *panel = new BirthdayCelebrantsPanel(summary, actions.actions(), [](const BirthdayCelebrant &) {}, theme.dark);
        // The panel is created without a parent and handed to the modal, which shows it as its
        // content.
        CentredModal *modal = openDesktopCenterModal(&window, QStringLiteral("Birthdays"), panel, 420, 0.82);
        QTest::qWait(30);
        saveScreenshot(&window, theme.picture(QStringLiteral("birthday_celebrants")));
        // Closed first, so that the sticker picture shows only the picker.
        modal->dismiss();
        QTest::qWait(10);
        QTemporaryDir dir;
        // No send sheet is opened in this test, so its opener is left empty and only the sticker
        // folder is given.
        DesktopBirthdaySurfaces surfaces({{}, dir.path()});
        // The picking task is moved into the parameter of a lambda without captures, so it lives
        // in the coroutine's frame while the picker is open. The chosen file is discarded because
        // only the look matters.
        launchGuarded([](QCoro::Task<std::optional<QString>> picking) -> QCoro::Task<> { (void)co_await std::move(picking); }(
                          surfaces.pickSticker(&window, QStringLiteral("Ann"))),
                      QStringLiteral("test sticker picker"));
        QTest::qWait(30);
        saveScreenshot(&window, theme.picture(QStringLiteral("birthday_stickers")));
        // Closes the picker without a choice and gives the event loop a turn, so the waiting task
        // can end while the window and the surfaces still exist.
        CentredModal::topOf(&window)->dismiss();
        QTest::qWait(10);
    }
};

// As the class sits in a .cpp file with Q_OBJECT, the generated .moc has to follow it on the last
// line.
CORVESSA_TEST(BirthdayPanelsTest)
#include "tst_birthday_panels.moc"
