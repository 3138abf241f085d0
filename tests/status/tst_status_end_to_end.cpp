// Two people on one stand-in, each with their own client, realtime link and status section: Ada
// posts a text card, a photo and a video; Ben's section shows her ring in green as soon as
// "status.created" reaches it; he plays her statuses, each one marked viewed as it shows, and
// comments; Ada's own player then shows Ben among the viewers and his comment.
#include "core/api/api_service.h"
#include "core/media/image_loader.h"
#include "core/providers/core_providers.h"
#include "core/session/session_keys.h"
#include "features/status/status_lists.h"
#include "features/status/status_realtime_sync.h"
#include "features/status/ui/status_list_screen.h"
#include "features/status/ui/status_sheets.h"
#include "features/status/ui/status_viewer_overlay.h"
#include "platform/media/fake_video_playback.h"
#include "realtime/pusher_service.h"
#include "realtime_server.h"
#include "services/status_nav_unviewed.h"
#include "stand_server.h"
#include "test_registry.h"
#include "test_support.h"
#include "widgets/centred_modal.h"

#include <QAbstractItemView>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <algorithm>

namespace {

// One signed-in person of the stand: their own sandbox (clock, secrets, settings), provider
// container, realtime link and a window for the status section and the overlays it opens.
struct StatusUserSide {
    StatusUserSide(StandServer &server, qint64 userId, const QString &name)
    {
        sandbox.env().loadFromText(server.envFileText());
        await(sandbox.secrets().write(SessionKeys::authToken, server.world().issueToken(userId)));
        sandbox.install(c);
        profile = std::make_unique<FutureCell<UserProfile>>([userId, name]() -> QCoro::Task<UserProfile> {
            UserProfile me;
            me.id = userId;
            me.name = name;
            co_return me;
        });
        window.resize(1280, 760);
    }
    ~StatusUserSide()
    {
        delete section;
        if (c.exists(pusherServiceProvider))
            await(c.read(pusherServiceProvider).disconnect());
    }

    StatusRepository &repository() { return c.read(statusRepositoryProvider); }
    StatusRealtimeSync &connectRealtime()
    {
        StatusRealtimeSync &sync = c.read(statusRealtimeSyncProvider);
        await(sync.initialize());
        return sync;
    }

    StatusViewerScreen::Deps viewerDeps()
    {
        StatusRepository &statuses = repository();
        StatusViewerScreen::Deps deps;
        deps.player.clock = &sandbox.clock();
        deps.player.videos = &videos;
        deps.player.markViewed = [&statuses](qint64 id, bool stealth) { return statuses.markStatusAsViewed(id, stealth); };
        deps.player.toast = [](StatusToastKind, const QString &) {};
        deps.images = &c.read(imageLoaderProvider);
        deps.loadComments = [&statuses](qint64 id) { return statuses.getStatusComments(id); };
        deps.addComment = [&statuses](qint64 id, QString text) { return statuses.addStatusComment(id, std::move(text)); };
        deps.loadViewers = [&statuses](qint64 id) { return statuses.getStatusViewers(id); };
        return deps;
    }

    // The "/status" section as the shell composes it, with the overlays it opens kept in `overlay`.
    StatusListScreen &openSection()
    {
        StatusListScreen::Deps deps;
        deps.list = &c.read(statusListProvider);
        deps.mine = &c.read(myStatusProvider);
        deps.profile = {.current = [this]() -> FutureCell<UserProfile> & { return *profile; },
                        .reload = [] {},
                        .onReplaced = [](QObject *, std::function<void()>) {}};
        deps.clock = &sandbox.clock();
        deps.displayName = [](qint64, const QString &fallback) { return fallback; };
        deps.images = &c.read(imageLoaderProvider);
        deps.showViewer = [this](QWidget *context, const StatusSummary &summary, const QList<StatusSummary> &all, int index, bool own,
                                 std::function<void()> closed) {
            overlay = showDesktopStatusViewer(context, summary, all, index, own, viewerDeps(), std::move(closed));
        };
        deps.reload = [this] {
            c.read(myStatusProvider).refresh();
            c.read(statusListProvider).refresh();
        };
        section = new StatusListScreen(std::move(deps), false, &window);
        section->resize(window.size());
        window.show();
        settled();
        return *section;
    }

    // Both lists back from the service.
    void settled()
    {
        QTRY_VERIFY(!c.read(statusListProvider).value().isLoading());
        if (c.exists(myStatusProvider))
            QTRY_VERIFY(!c.read(myStatusProvider).value().isLoading());
    }
    // The reload that a burst of pushes arms runs once the burst is over.
    void reloadAfterPushes()
    {
        sandbox.clock().advance(StatusListsRefresh::kCoalesceMs);
        settled();
    }
    [[nodiscard]] int listIndexOf(qint64 userId)
    {
        const QList<StatusSummary> list = *c.read(statusListProvider).value().data;
        for (int i = 0; i < list.size(); ++i)
            if (list.at(i).userId == userId)
                return i;
        return -1;
    }
    // The overlay's fade-in has run, so it takes clicks and looks as the user sees it.
    void overlayShown()
    {
        QVERIFY(overlay);
        sandbox.clock().advance(StatusViewerOverlay::kFadeMs);
        QCOMPARE(overlay->opacity(), 1.0);
    }

    TestSandbox sandbox;
    ProviderContainer c;
    FakeVideoPlaybackFactory videos;
    std::unique_ptr<FutureCell<UserProfile>> profile;
    QWidget window;
    StatusListScreen *section = nullptr;
    QPointer<StatusViewerOverlay> overlay;
};

// The names of the rows of the sheet or dialog open over `window`, with `role`.
QStringList sheetRows(QWidget *window, int role)
{
    QStringList rows;
    CentredModal *modal = CentredModal::topOf(window);
    auto *view = modal ? modal->findChild<QAbstractItemView *>() : nullptr;
    if (!view)
        return rows;
    for (int i = 0; i < view->model()->rowCount(); ++i)
        rows.append(view->model()->index(i, 0).data(role).toString());
    return rows;
}

QString beachPhoto(const QTemporaryDir &folder)
{
    QImage image(360, 640, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient sky(0, 0, 0, 640);
    sky.setColorAt(0, QColor(0x74, 0xb9, 0xff));
    sky.setColorAt(1, QColor(0xff, 0xea, 0xa7));
    painter.fillRect(image.rect(), sky);
    painter.end();
    const QString path = folder.filePath(QStringLiteral("beach.png"));
    image.save(path);
    return path;
}

bool statusViewedBy(StandServer &stand, qint64 statusId, qint64 viewer)
{
    const StandStatuses::Status *status = stand.world().statuses.byId(statusId);
    return status && std::any_of(status->views.cbegin(), status->views.cend(), [viewer](const StandStatuses::View &v) { return v.userId == viewer && !v.stealth; });
}

} // namespace

class StatusEndToEndTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void adaPostsBenWatchesAndComments()
    {
        StandServer stand;
        QVERIFY(stand.start() > 0);
        StatusUserSide ada(stand, 1, QStringLiteral("Ada Demo"));
        StatusUserSide ben(stand, 2, QStringLiteral("Ben Sample"));
        stand.world().statuses.clock = [&ada] { return ada.sandbox.clock().now(); };
        (void)ada.connectRealtime();
        QSignalSpy benHeard(&ben.connectRealtime(), &StatusRealtimeSync::statusCreated);
        QTRY_COMPARE(StandRealtime::of(stand).subscriberCount(QStringLiteral("status.updates")), 2);

        StatusListScreen &benSection = ben.openSection();
        QVERIFY(!benSection.personNames().contains(QStringLiteral("Ada Demo")));

        // Ada posts from her client: a text card, a photo and (where ffmpeg made the stand's
        // clip) a video, which she takes from the stand like any file.
        QList<qint64> posted;
        posted.append(await(ada.repository().createTextStatus(QStringLiteral("Good morning from Accra"), {}, QStringLiteral("#6c5ce7"))).id);
        QTemporaryDir folder;
        posted.append(await(ada.repository().createImageStatus({}, QStringLiteral("At the beach"), beachPhoto(folder))).id);
        const QString clip = folder.filePath(QStringLiteral("clip.mp4"));
        await(ada.c.read(apiServiceProvider).downloadFile(StatusRepository::getStatusDownloadUrl(703), clip));
        const bool withVideo = QFileInfo(clip).size() > 0;
        if (withVideo)
            posted.append(await(ada.repository().createVideoStatus({}, QStringLiteral("Waves"), clip)).id);

        // Ben's ring for Ada turns up green once the pushes' reload comes back.
        QTRY_COMPARE(benHeard.size(), posted.size());
        ben.reloadAfterPushes();
        QVERIFY(benSection.personNames().contains(QStringLiteral("Ada Demo")));
        const int adaAt = ben.listIndexOf(1);
        QVERIFY(adaAt >= 0);
        const StatusRing adaRing = benSection.personRings().at(benSection.personNames().indexOf(QStringLiteral("Ada Demo")));
        QCOMPARE(adaRing.segments, posted.size());
        QCOMPARE(adaRing.viewedSegments, 0);
        QVERIFY(!adaRing.allViewed);
        QVERIFY(ben.c.read(statusNavHasUnviewedProvider).value());
        saveScreenshot(&ben.window, QStringLiteral("status_end_to_end_ring"));

        // Ben plays them: each item is marked viewed as it shows, and its time runs from the
        // moment the mark has come back, so his clock runs on in small steps until it moves on.
        bool benClosed = false;
        benSection.activatePerson(adaAt);
        ben.overlayShown();
        QObject::connect(ben.overlay.data(), &QObject::destroyed, &ben.window, [&benClosed] { benClosed = true; });
        StatusPlayer &player = ben.overlay->screen()->player();
        QPointer<StatusViewerOverlay> benOverlay = ben.overlay;
        const auto playedPast = [&ben, &player, benOverlay](int index) {
            ben.sandbox.clock().advance(250);
            return benOverlay->isClosing() || player.index() > index;
        };
        int played = 0;
        for (; played < posted.size() && !benOverlay->isClosing(); ++played) {
            const StatusUpdate item = *player.current();
            QVERIFY(posted.contains(item.id));
            QTRY_VERIFY(statusViewedBy(stand, item.id, 2));
            if (item.type == StatusType::image) {
                QTRY_VERIFY(!ben.c.read(imageLoaderProvider).cached(*item.mediaUrl, ben.overlay->cardRect().size()).isNull());
                saveScreenshot(&ben.window, QStringLiteral("status_end_to_end_photo"));
            }
            if (item.type == StatusType::video) {
                QTRY_COMPARE(ben.videos.made.size(), 1);
                QVERIFY(ben.videos.made.first()->calls.first().startsWith(QStringLiteral("open http")));
                ben.videos.made.first()->reportOpened(3000);
                ben.videos.made.first()->reportEnd();
            } else {
                QTRY_VERIFY(playedPast(played));
            }
        }
        QCOMPARE(played, posted.size());
        QVERIFY(ben.overlay->isClosing());
        ben.sandbox.clock().advance(StatusViewerOverlay::kFadeMs);
        QTRY_VERIFY(benClosed);
        // Ben comments on the status that Ada's own player opens with.
        const qint64 adaFirst = await(ada.repository().getMyStatus()).updates.first().id;
        await(ben.repository().addStatusComment(adaFirst, QStringLiteral("Lovely colours")));

        // Ada opens her own statuses: Ben viewed the first, and commented on it.
        StatusListScreen &adaSection = ada.openSection();
        QCOMPARE(adaSection.ownSubtitle(), QStringLiteral("Tap to view"));
        adaSection.activateOwnRow();
        ada.overlayShown();
        StatusViewerScreen *own = ada.overlay->screen();
        QToolButton *pill = own->button(QStringLiteral("StatusViewPill"));
        QVERIFY(pill && pill->isVisibleTo(own));
        QVERIFY(pill->text().endsWith(QStringLiteral(" 1")));
        pill->click();
        QTRY_VERIFY(CentredModal::topOf(&ada.window));
        QCOMPARE(sheetRows(&ada.window, StatusSheetRowDelegate::NameRole), QStringList{QStringLiteral("Ben Sample")});
        saveScreenshot(&ada.window, QStringLiteral("status_end_to_end_viewers"));
        CentredModal::topOf(&ada.window)->dismiss();
        QTRY_VERIFY(!CentredModal::topOf(&ada.window));
        own->button(QStringLiteral("StatusComments"))->click();
        QTRY_VERIFY(CentredModal::topOf(&ada.window));
        QTRY_COMPARE(sheetRows(&ada.window, StatusSheetRowDelegate::BodyRole), QStringList{QStringLiteral("Lovely colours")});
        QCOMPARE(sheetRows(&ada.window, StatusSheetRowDelegate::NameRole), QStringList{QStringLiteral("Ben Sample")});
        saveScreenshot(&ada.window, QStringLiteral("status_end_to_end_comments"));
        CentredModal::topOf(&ada.window)->dismiss();
        QTRY_VERIFY(!CentredModal::topOf(&ada.window));
    }
};

CORVESSA_TEST(StatusEndToEndTest)
#include "tst_status_end_to_end.moc"
