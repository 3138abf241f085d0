#include "core/async/clock.h"
#include "core/media/image_loader.h"
#include "features/media_gallery/media_repository.h"
#include "features/media_gallery/media_viewer_rules.h"
#include "features/media_gallery/shared_media_rules.h"
#include "features/media_gallery/ui/media_gallery_screen.h"
#include "features/media_gallery/ui/media_gallery_viewer.h"
#include "features/media_gallery/ui/media_grid_view.h"
#include "features/media_gallery/ui/shared_media_lists.h"
#include "media_gallery_fixture.h"
#include "platform/files/fake_file_manager.h"
#include "platform/files/fake_url_opener.h"
#include "platform/share/fake_share_service.h"
#include "test_registry.h"
#include "theme_rows.h"
#include "utils/platform_file_providers.h"
#include "utils/share_service_provider.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QPushButton>
#include <QWheelEvent>
#include <QTest>

using namespace SharedMediaRules;

// The shared-media screen over a signed-in stand-in, with fakes for the desktop's handlers.
class MediaGalleryScreenTest : public QObject {
    Q_OBJECT

    std::unique_ptr<MediaGalleryFixture> f;
    // The tests read these records after acting on the screen, so these same objects must go both
    // into the screen's Deps and into the container's overrides.
    FakeUrlOpener _opener;
    FakeShareService _share;
    FakeFileManager _fileManager;
    // Parent of the screens made by show(); destroying it destroys those still open.
    std::unique_ptr<QWidget> _window;

    // The two ids choose the kind of chat: conversation tests pass the first, the group test
    // passes nullopt and then the group's id. The returned screen belongs to _window, so callers
    // need not delete it, though they may do so earlier to test opening it again.
    MediaGalleryScreen *show(std::optional<qint64> conversation, std::optional<qint64> group = std::nullopt,
                             std::optional<QString> title = QStringLiteral("Esi"))
    {
        // The program's galleries over the stand-in; the desktop's handlers are the fakes.
        MediaGalleryScreen::Deps deps{
            .conversationGalleries = f->container.read(conversationMediaGalleryProvider),
            .groupGalleries = f->container.read(groupMediaGalleryProvider),
            .images = f->container.read(imageLoaderProvider),
            .urls = _opener,
            .share = &_share,
            .clock = f->sandbox.clock(),
            .viewer = [this] { return mediaViewerServicesFrom(f->container); },
        };
        auto *screen = new MediaGalleryScreen(std::move(deps), conversation, group, std::move(title), _window.get());
        // No layout manages the window, so the screen gets its 900 by 680 area by hand.
        screen->setGeometry(_window->rect());
        // A child added to a window that is already visible stays hidden until it is shown itself.
        screen->show();
        return screen;
    }

    // Runs the event loop until the face is no longer "loading" and gives false after 5 seconds.
    // "error" and "empty" count as settled too, so callers must still check which face came up.
    static bool settles(MediaGalleryScreen *screen)
    {
        return QTest::qWaitFor([screen] { return screen->face() != u"loading"; }, 5000);
    }

    // Gives a conversation between user 1 and an added user with no shared media in it. The
    // reference points into the fixture's world, so it must not be used after cleanup().
    StandChatWorld::Chat &newConversation()
    {
        StandChatWorld &chats = f->server.world().chats();
        return chats.conversationBetween(1, f->server.world().addUser(QStringLiteral("0209990002"), QStringLiteral("Yaw")).id);
    }

private Q_SLOTS:
    void init()
    {
        f = std::make_unique<MediaGalleryFixture>();
        // Qt Test runs all functions and data rows on one test object, so records from an earlier
        // run would still be here. The checks on exact lists and counts need these to start empty.
        _opener = FakeUrlOpener();
        _share = FakeShareService();
        // The media viewer opened from the screen shares and saves through the same fakes.
        f->container.overrideWithValue(urlOpenerProvider, _opener);
        f->container.overrideWithValue(shareServiceProvider, _share);
        f->container.overrideWithValue(fileManagerProvider, _fileManager);
        _window = std::make_unique<QWidget>();
        _window->resize(900, 680);
        _window->show();
        // Clicks and screenshots need a window that is really on screen. If this fails, Qt Test
        // does not run the test function that follows.
        QVERIFY(QTest::qWaitForWindowExposed(_window.get()));
    }

    void cleanup()
    {
        // The window goes first: its screens were built from objects read out of the fixture's
        // container, so they should be gone before the container is.
        _window.reset();
        f.reset();
    }

    void aChatWithOnlyLinksShowsEmptyTabsBesideThem()
    {
        StandChatWorld::Chat &chat = newConversation();
        f->server.world().chats().addMessage(chat, 1, QStringLiteral("https://plain.example/x"));
        // This text has a script scheme and yields no link, so the two messages give a single row
        // in the links tab.
        f->server.world().chats().addMessage(chat, 1, QStringLiteral("and javascript:alert(1)"));
        MediaGalleryScreen *screen = show(chat.id);
        // The answer arrives through the event loop, which has not run since show(), so the
        // loading face can still be seen here. After settles() it would be too late.
        QCOMPARE(screen->face(), QStringLiteral("loading"));
        QVERIFY(settles(screen));
        // One filled category is enough for the tabs; the "empty" face is for a chat with nothing
        // to show in any of them.
        QCOMPARE(screen->face(), QStringLiteral("tabs"));
        QCOMPARE(screen->currentTab(), 0);
        const QStringList empties{"No photos", "No videos", "No documents"};
        // Tabs 0 to 2 are photos, videos and documents, and 3 is links. An empty tab holds a
        // notice widget in place of its grid or list, so the cast already checks which kind of
        // page was built.
        for (int i = 0; i < 3; ++i) {
            auto *notice = qobject_cast<SharedMediaEmptyNotice *>(screen->tabPage(i));
            QVERIFY(notice);
            QCOMPARE(notice->text(), empties[i]);
        }
        auto *links = qobject_cast<SharedMediaList *>(screen->tabPage(3));
        QVERIFY(links);
        QCOMPARE(links->rows().size(), 1);
        QCOMPARE(links->rows()[0]->title(), QStringLiteral("https://plain.example/x"));
        // A link without a title uses its address as the title, and the subtitle stays empty so
        // that the address is not shown twice.
        QVERIFY(links->rows()[0]->subtitle().isEmpty());
        // A sideways wheel turns the tabs.
        QWheelEvent sideways(QPointF(50, 50), screen->tabPage(0)->mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(-120, 0), Qt::NoButton, Qt::NoModifier,
                             Qt::NoScrollPhase, false);
        // The event goes to the widget two levels above the page, and sendEvent delivers it before
        // returning, so no wait is needed. The angle delta of -120 along x is one wheel notch and
        // moves from tab 0 to tab 1.
        QApplication::sendEvent(screen->tabPage(0)->parentWidget()->parentWidget(), &sideways);
        QCOMPARE(screen->currentTab(), 1);
        screen->setCurrentTab(3);
        // Emitting the row's signal runs the same handlers as a click, without depending on where
        // the row is laid out.
        Q_EMIT links->rows()[0]->clicked();
        QCOMPARE(_opener.opened(), QList<QUrl>{QUrl(QStringLiteral("https://plain.example/x"))});
        links->rows()[0]->findChild<QAbstractButton *>(QStringLiteral("share"))->click();
        QCOMPARE(_share.shared().size(), 1);
        QCOMPARE(_share.shared()[0].text, QStringLiteral("https://plain.example/x"));
    }

    void nothingSharedSaysSo()
    {
        MediaGalleryScreen *screen = show(newConversation().id);
        QVERIFY(settles(screen));
        QCOMPARE(screen->face(), QStringLiteral("empty"));
        // The title comes from the argument and not from the server's answer, which is why the
        // check below can read it from a second screen that has not finished loading.
        QCOMPARE(screen->title(), QStringLiteral("Esi"));
        saveScreenshot(screen, QStringLiteral("shared_media_nothing_light"));
        // No title: "Media".
        QCOMPARE(show(newConversation().id, std::nullopt, std::nullopt)->title(), QStringLiteral("Media"));
    }

    void aFailureOffersRetryWhichLoadsAgain()
    {
        const qint64 id = f->sharedMediaChat(false).id;
        // The override names the route with its {id} placeholder and not the number of this chat,
        // and its "message" field ends up at the end of the error text below.
        f->server.failWith(QStringLiteral("GET"), QStringLiteral("/api/v1/conversations/{id}/media"), 500, QJsonObject{{"message", "boom"}});
        MediaGalleryScreen *screen = show(id);
        QVERIFY(settles(screen));
        QCOMPARE(screen->face(), QStringLiteral("error"));
        // The text is built in layers: the screen's "Error loading media: ", the word "Exception:
        // ", the repository's sentence with the status, and the server's own "boom".
        QCOMPARE(screen->errorText(), QStringLiteral("Error loading media: Exception: Failed to load conversation media (HTTP 500): boom"));
        saveScreenshot(screen, QStringLiteral("shared_media_error_light"));
        // The override has to go before the click, or the second request would fail with 500 as
        // well.
        f->server.clearOverrides();
        screen->retryButton()->click();
        // Retry returns to the loading face within the click itself, before any answer can arrive.
        QCOMPARE(screen->face(), QStringLiteral("loading"));
        QVERIFY(settles(screen));
        QCOMPARE(screen->face(), QStringLiteral("tabs"));
        // The failed request counts too: one failure and one retry make two.
        QCOMPARE(f->mediaRequests(QStringLiteral("/conversations/%1").arg(id)), 2);

        // Opened again, the kept result shows at once without a request.
        delete screen;
        // The result is kept by the container's gallery provider, not by the screen, so it
        // outlives the deleted screen and the new one starts on its tabs without a loading face.
        MediaGalleryScreen *again = show(id);
        QCOMPARE(again->face(), QStringLiteral("tabs"));
        // A request started late would be sent during this wait, so the unchanged count of 2 means
        // something.
        QTest::qWait(50);
        QCOMPARE(f->mediaRequests(QStringLiteral("/conversations/%1").arg(id)), 2);
    }

    void documentsAreNamedAndOnlyWebAddressesOpen()
    {
        StandChatWorld::Chat &chat = f->sharedMediaChat(true);
        // The message's text holds no address; the link comes from its preview data alone. It
        // joins the two links already in the seeded chat, which makes three rows with this one at
        // index 2.
        f->server.world().chats().addMessage(chat, 2, QStringLiteral("Look")).extra.insert(
            "link_previews", QJsonArray{QJsonObject{{"url", "javascript:alert(1)"}, {"title", "Click me"}}});
        MediaGalleryScreen *screen = show(std::nullopt, chat.id);
        QVERIFY(settles(screen));
        screen->setCurrentTab(2);
        auto *docs = qobject_cast<SharedMediaList *>(screen->tabPage(2));
        QVERIFY(docs);
        QCOMPARE(docs->rows().size(), 1);
        QCOMPARE(docs->rows()[0]->title(), QStringLiteral("report.pdf"));
        QCOMPARE(docs->rows()[0]->subtitle(), QStringLiteral("application/pdf"));
        docs->rows()[0]->findChild<QAbstractButton *>(QStringLiteral("open"))->click();
        // The row is titled with the bare file name, but the address handed over keeps its query,
        // "?sig=1". The share button passes on the same full address.
        QCOMPARE(_opener.opened(), QList<QUrl>{QUrl(f->storage(QStringLiteral("report.pdf?sig=1")))});
        docs->rows()[0]->findChild<QAbstractButton *>(QStringLiteral("share"))->click();
        QCOMPARE(_share.shared().last().text, f->storage(QStringLiteral("report.pdf?sig=1")));

        // Links: the titled one shows its address below; another scheme from a chat is never
        // handed to the desktop.
        auto *links = qobject_cast<SharedMediaList *>(screen->tabPage(3));
        QCOMPARE(links->rows().size(), 3);
        QCOMPARE(links->rows()[0]->title(), QStringLiteral("A story"));
        QCOMPARE(links->rows()[0]->subtitle(), QStringLiteral("https://news.example/a"));
        QCOMPARE(links->rows()[2]->title(), QStringLiteral("Click me"));
        // The opener already holds the PDF's address from above, so a size that stays at 1 shows
        // that this click added nothing.
        Q_EMIT links->rows()[2]->clicked();
        QCOMPARE(_opener.opened().size(), 1);
    }

    void documentIcons_data()
    {
        QTest::addColumn<QString>("mime");
        // The enum travels as an int and is compared as one, so a failure prints two numbers to
        // look up in DocumentIcon.
        QTest::addColumn<int>("icon");
        QTest::newRow("pdf") << "application/pdf" << int(DocumentIcon::pdf);
        QTest::newRow("word") << "application/vnd.openxmlformats-officedocument.wordprocessingml.document" << int(DocumentIcon::textDocument);
        // The type contains both "document" and "sheet", and the text icon wins. Swapping the
        // order of those two tests in the rule would break this row, while the next one, with
        // "sheet" alone, would still pass.
        QTest::newRow("an office sheet names a document first") << "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"
                                                                 << int(DocumentIcon::textDocument);
        QTest::newRow("sheet") << "application/x-gnumeric-sheet" << int(DocumentIcon::tableChart);
        QTest::newRow("excel") << "application/vnd.ms-excel" << int(DocumentIcon::tableChart);
        QTest::newRow("powerpoint") << "application/vnd.ms-powerpoint" << int(DocumentIcon::slideshow);
        QTest::newRow("text") << "text/csv" << int(DocumentIcon::article);
        // Matching is by exact case, so "PDF" is not taken for "pdf" and falls through to the
        // generic icon.
        QTest::newRow("case matters") << "application/PDF" << int(DocumentIcon::genericFile);
        QTest::newRow("other") << "application/zip" << int(DocumentIcon::genericFile);
    }

    void documentIcons()
    {
        QFETCH(QString, mime);
        QFETCH(int, icon);
        QCOMPARE(int(documentIcon(mime)), icon);
    }

    void openableAddresses_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("opens");
        QTest::newRow("https") << "https://a.example/p?q=1" << true;
        // The scheme is compared without regard to case, unlike the document types above.
        QTest::newRow("http upper case") << "HTTP://a.example" << true;
        QTest::newRow("file") << "file:///etc/passwd" << false;
        QTest::newRow("script") << "javascript:alert(1)" << false;
        QTest::newRow("custom scheme") << "corvessa://group/5" << false;
        // The right scheme is not enough: an address without a host is refused.
        QTest::newRow("no host") << "https://" << false;
        QTest::newRow("not a URI") << "ht tp://x y" << false;
    }

    void openableAddresses()
    {
        QFETCH(QString, text);
        QFETCH(bool, opens);
        QCOMPARE(openableWebAddress(text).has_value(), opens);
    }

    void aPhotoOpensAloneInTheViewer()
    {
        const qint64 id = f->sharedMediaChat(false).id;
        MediaGalleryScreen *screen = show(id);
        QVERIFY(settles(screen));
        auto *grid = qobject_cast<MediaGridView *>(screen->tabPage(0));
        QVERIFY(grid);
        QCOMPARE(grid->gridModel()->rowCount(), 1);
        // The tester stays attached to the model until the test ends and reports any breach of the
        // item model rules as a test failure.
        QAbstractItemModelTester tester(grid->gridModel(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->cellRect(0).center());
        // The viewer is looked up under the window, and it exists as soon as the click returns.
        auto *viewer = _window->findChild<MediaGalleryViewer *>();
        QVERIFY(viewer);
        // The gallery's photo comes without a sender, so the header falls back to "Unknown", the
        // sender id is 0 and there is no reply button.
        QCOMPARE(viewer->senderHeader()->displayName(), QStringLiteral("Unknown"));
        QCOMPARE(viewer->senderHeader()->timeText(), MediaViewerRules::formatHeaderTimestamp(f->sandbox.clock().now()));
        QVERIFY(!viewer->thumbnailStrip() && !viewer->previousChevron() && !viewer->nextChevron());
        QCOMPARE(viewer->currentItem().message.id, 901);
        QCOMPARE(viewer->currentItem().message.senderId, 0);
        QVERIFY(!viewer->button(QStringLiteral("reply")));
        // Going to the message also closes the viewer.
        viewer->button(QStringLiteral("goToMessage"))->click();
        QVERIFY(viewer->isClosed());
    }

    void theFourTabs_data()
    {
        addThemeRows();
    }

    void theFourTabs()
    {
        const ThemeRow theme = useThemeRow();
        const qint64 id = f->sharedMediaChat(false).id;
        MediaGalleryScreen *screen = show(id);
        QVERIFY(settles(screen));
        auto *grid = qobject_cast<MediaGridView *>(screen->tabPage(0));
        // The image cache is asked by address and size together. The grid draws its pictures
        // smaller than the cell by the gap in both directions, so the size must be worked out the
        // same way here or the lookup would stay null. Waiting for it keeps an unfinished picture
        // out of the screenshot.
        QTRY_VERIFY(!f->container.read(imageLoaderProvider).cached(f->storage(QStringLiteral("beach.jpg")), grid->cellRect(0).size()
                                                                   - QSize(MediaGridView::kGap, MediaGridView::kGap)).isNull());
        const QStringList names{"photos", "videos", "docs", "links"};
        for (int i = 0; i < 4; ++i) {
            screen->setCurrentTab(i);
            // Runs the event loop so that the page just turned to is painted before it is
            // captured; the videos tab gets ten times as long as the others.
            QTest::qWait(i == 1 ? 300 : 30);
            saveScreenshot(screen, theme.picture(QStringLiteral("shared_media_") + names[i]));
        }
    }
};

CORVESSA_TEST(MediaGalleryScreenTest)

#include "tst_media_gallery_screen.moc"
