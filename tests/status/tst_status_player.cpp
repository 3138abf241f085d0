/*
 * Steps a StatusPlayer through scripted items on a fake clock, so durations of many seconds are
 * checked to the millisecond without waiting. Apart from the file-name test, a test builds a
 * PlayerFixture, calls start(), then moves time with clock.advance() or plays the part of the user
 * or the video. The callbacks handed to the player write each call into the fixture's lists, and
 * the tests compare those lists, index() and the closeRequested spy with what should have happened
 * by that instant.
 */
#include "core/async/fake_clock.h"
#include "features/status/status_player.h"
#include "platform/media/fake_video_playback.h"
#include "test_registry.h"
#include "test_support.h"

#include <QDir>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Without `mediaUrl` the item has no address at all, which is the case
// aVideoWithoutAddressWaitsForTheUser needs. The expiry is a fixed instant in 2030.
StatusUpdate playerItem(qint64 id, StatusType type, std::optional<QString> mediaUrl = std::nullopt)
{
    StatusUpdate item;
    item.id = id;
    item.type = type;
    item.text = QStringLiteral("Item %1").arg(id);
    item.mediaUrl = std::move(mediaUrl);
    item.expiresAt = QDateTime::fromSecsSinceEpoch(1'900'000'000);
    return item;
}

// A player over scripted collaborators: view marks answer after `markDelays` (in call order,
// then at once), the conversation start answers `startAnswer`.
struct PlayerFixture {
    // The statuses belong to user 2 whatever `own` says; replyHandOver expects that id in
    // `started` and in the quoted reply. `own` alone makes the player treat them as the user's
    // own.
    explicit PlayerFixture(QList<StatusUpdate> updates, bool own = false)
    {
        StatusSummary summary;
        summary.userId = 2;
        summary.userName = QStringLiteral("Ben Sample");
        summary.updates = std::move(updates);
        StatusPlayer::Deps deps;
        deps.clock = &clock;
        deps.videos = &videos;
        deps.markViewed = [this](qint64 id, bool stealth) -> QCoro::Task<> {
            // Recorded before any delay, so `marks` shows when a view was sent, not when it was
            // answered. A stealth view of item 2 reads "2 stealth".
            marks.append(QStringLiteral("%1%2").arg(id).arg(stealth ? " stealth" : ""));
            // Each call uses up one delay from the front. With {1000} only the first mark waits
            // 1000 ms; later ones find the list empty and finish without suspending.
            const qint64 delay = markDelays.isEmpty() ? 0 : markDelays.takeFirst();
            if (delay > 0)
                co_await clock.sleep(delay);
        };
        deps.startConversation = [this](qint64 userId) -> QCoro::Task<QJsonValue> {
            started.append(userId);
            co_return startAnswer;
        };
        // Notes the two paths and succeeds; no file is written and progress is never reported.
        deps.download = [this](QString path, QString target, std::function<void(qint64, qint64)>) -> QCoro::Task<> {
            downloads.append(path + QStringLiteral(" -> ") + target);
            co_return;
        };
        deps.documentsFolder = documents.path();
        deps.openChat = [this](const DesktopPendingStatusChatOpen &open) { chats.append(open); };
        deps.toast = [this](StatusToastKind, const QString &text) { toasts.append(text); };
        player = std::make_unique<StatusPlayer>(summary, own, std::move(deps));
        closed = std::make_unique<QSignalSpy>(player.get(), &StatusPlayer::closeRequested);
    }

    // The video made last, or null while the factory has made none; the null is how tests prove
    // that nothing was opened.
    FakeVideoPlayback *video() { return videos.made.isEmpty() ? nullptr : videos.made.last().data(); }

    // Declaration order matters: the player points at `clock` and `videos` and its callbacks write
    // into the lists, so all of them stand before `player` and are destroyed after it. `closed`
    // watches the player and goes first.
    FakeClock clock;
    FakeVideoPlaybackFactory videos;
    QTemporaryDir documents;
    QList<qint64> markDelays;
    QStringList marks;
    QList<qint64> started;
    QJsonValue startAnswer;
    QStringList downloads;
    QList<DesktopPendingStatusChatOpen> chats;
    QStringList toasts;
    std::unique_ptr<StatusPlayer> player;
    std::unique_ptr<QSignalSpy> closed;
};

} // namespace

class StatusPlayerTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void eachKindStaysItsTime_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<qint64>("ms");
        QTest::newRow("text 7 s") << int(StatusType::text) << qint64(7000);
        QTest::newRow("photo 5 s") << int(StatusType::image) << qint64(5000);
        QTest::newRow("audio 30 s") << int(StatusType::audio) << qint64(30000);
    }
    void eachKindStaysItsTime()
    {
        QFETCH(int, type);
        QFETCH(qint64, ms);
        // The second item is a text in each row, so the last wait is a fixed 7000 ms. For a photo
        // the index is still 0 at 4999 ms and turns 1 at 5000; when the last item's time is up,
        // the player asks to be closed.
        PlayerFixture f({playerItem(1, StatusType(type), QStringLiteral("http://x/p.png")), playerItem(2, StatusType::text)});
        f.player->start();
        f.clock.advance(ms - 1);
        QCOMPARE(f.player->index(), 0);
        f.clock.advance(1);
        QCOMPARE(f.player->index(), 1);
        QCOMPARE(f.marks, (QStringList{"1", "2"}));
        f.clock.advance(7000);
        QCOMPARE(f.closed->size(), 1);
    }

    void pausedTimeWaitsForTheResume()
    {
        PlayerFixture f({playerItem(1, StatusType::text), playerItem(2, StatusType::text)});
        f.player->start();
        f.clock.advance(3000);
        f.player->togglePause();
        // Far longer than the item's 7000 ms, yet it must not count: 3000 ms are used, the
        // fraction stays 3/7, and 4000 ms remain after the resume, checked as 3999 + 1.
        f.clock.advance(10000);
        QCOMPARE(f.player->index(), 0);
        QVERIFY(qAbs(f.player->elapsedFraction() - 3.0 / 7.0) < 1e-9);
        f.player->togglePause();
        f.clock.advance(3999);
        QCOMPARE(f.player->index(), 0);
        f.clock.advance(1);
        QCOMPARE(f.player->index(), 1);
    }

    // The video's end and its timer both come: the player moves on once.
    void aVideoMovesOnOnce()
    {
        PlayerFixture f({playerItem(1, StatusType::video, QStringLiteral("http://x/v.mp4")), playerItem(2, StatusType::text),
                         playerItem(3, StatusType::text)});
        f.player->start();
        QCOMPARE(f.video()->calls, QStringList{"open http://x/v.mp4"});
        QCOMPARE(f.player->videoState(), StatusPlayer::VideoState::opening);
        // The reported length, 4000 ms, becomes the item's time. In this first half only the clock
        // moves, so it is the timer that ends the item.
        f.video()->reportOpened(4000);
        QPointer<FakeVideoPlayback> first = f.video();
        f.clock.advance(4000);
        QCOMPARE(f.player->index(), 1);
        QVERIFY(!first); // released with its item
        PlayerFixture g({playerItem(1, StatusType::video, QStringLiteral("http://x/v.mp4")), playerItem(2, StatusType::text),
                         playerItem(3, StatusType::text)});
        g.player->start();
        QPointer<FakeVideoPlayback> video = g.video();
        video->reportOpened(4000);
        // Reaching the full length counts as the end, before the clock has moved at all.
        video->reportPosition(4000);
        QCOMPARE(g.player->index(), 1);
        // The video's old timer would fire here and give index 2. The text item began at 0 and
        // needs 7000 ms, so these 4000 cannot end it by themselves.
        g.clock.advance(4000);
        QCOMPARE(g.player->index(), 1);
    }

    void aVideoThatCannotOpenTakesFiveSeconds()
    {
        PlayerFixture f({playerItem(1, StatusType::video, QStringLiteral("http://x/broken.mp4")), playerItem(2, StatusType::text)});
        f.player->start();
        // Must come before the failure is reported; QTest also fails the test if the expected
        // warning never appears.
        QTest::ignoreMessage(QtWarningMsg, "Error initializing video: Resource not found");
        f.video()->reportFailure(QStringLiteral("Resource not found"));
        QCOMPARE(f.player->videoState(), StatusPlayer::VideoState::failed);
        f.clock.advance(4999);
        QCOMPARE(f.player->index(), 0);
        f.clock.advance(1);
        QCOMPARE(f.player->index(), 1);
    }

    void aVideoWithoutAddressWaitsForTheUser()
    {
        PlayerFixture f({playerItem(1, StatusType::video), playerItem(2, StatusType::text)});
        f.player->start();
        // Twice the longest fixed time, the 30 s of an audio item, so a timer of any listed kind
        // would have fired.
        f.clock.advance(60000);
        QCOMPARE(f.player->index(), 0);
        QVERIFY(!f.video());
    }

    // A load overtaken by a click neither arms a timer nor opens a video; the skipped item is
    // still marked viewed.
    void aStaleLoadDoesNothing()
    {
        PlayerFixture f({playerItem(1, StatusType::video, QStringLiteral("http://x/v.mp4")), playerItem(2, StatusType::text),
                         playerItem(3, StatusType::text), playerItem(4, StatusType::text)});
        // Item 1's mark answers only at 1000 ms, while next() is called at 0. Item 2 loads at once
        // and its 7000 ms run from 0, so 1000 + 6000 brings index 2. The late answer must not open
        // the video or disturb that timer.
        f.markDelays = {1000};
        f.player->start();
        f.player->next();
        f.clock.advance(1000);
        QVERIFY(!f.video());
        f.clock.advance(6000);
        QCOMPARE(f.player->index(), 2);
        QCOMPARE(f.marks, (QStringList{"1", "2", "3"}));
    }

    void stealthAppliesFromTheNextItem()
    {
        PlayerFixture f({playerItem(1, StatusType::text), playerItem(2, StatusType::text)});
        f.player->start();
        // Item 1 was already marked openly by start(), so its entry stays "1".
        f.player->toggleStealth();
        QCOMPARE(f.toasts, QStringList{"Stealth mode enabled - views will be hidden"});
        f.player->next();
        QCOMPARE(f.marks, (QStringList{"1", "2 stealth"}));
    }

    void ownStatusesSendNoViews()
    {
        // A photo with an address can be downloaded when it is someone else's, as
        // aDownloadLandsInDownloads shows; here `own` is what forbids it.
        PlayerFixture f({playerItem(1, StatusType::image, QStringLiteral("http://x/p.png"))}, true);
        f.player->start();
        QVERIFY(f.marks.isEmpty());
        QVERIFY(!f.player->canDownload());
    }

    // A video loaded while the user has paused opens paused, and its time waits for the resume.
    void aVideoLoadedWhilePausedOpensPaused()
    {
        PlayerFixture f({playerItem(1, StatusType::text), playerItem(2, StatusType::video, QStringLiteral("http://x/v.mp4")),
                         playerItem(3, StatusType::text)});
        f.player->start();
        f.player->togglePause();
        // Moving on does not lift the pause, so the new video has to be opened in the paused
        // state.
        f.player->next();
        QCOMPARE(f.video()->calls, QStringList{"open paused http://x/v.mp4"});
        f.video()->reportOpened(2000);
        // More than the video's 2000 ms, and none of it counts: after the resume the whole 2000
        // are still to run.
        f.clock.advance(5000);
        QCOMPARE(f.player->index(), 1);
        f.player->togglePause();
        QCOMPARE(f.video()->calls.last(), QStringLiteral("resume"));
        f.clock.advance(2000);
        QCOMPARE(f.player->index(), 2);
    }

    // A dialog over the player holds its time: the last photo does not close the player (and
    // the dialog with it) while the user types a comment.
    void aDialogOverTheLastItemHoldsThePlayer()
    {
        // A single item, so the end of its time would close the player. 2000 of the photo's 5000
        // ms pass before hold(); after release() the other 3000 remain, checked as 2999 + 1.
        PlayerFixture f({playerItem(1, StatusType::image, QStringLiteral("http://x/p.png"))}, true);
        f.player->start();
        f.clock.advance(2000);
        f.player->hold();
        f.clock.advance(60000);
        QCOMPARE(f.closed->size(), 0);
        f.player->release();
        f.clock.advance(2999);
        QCOMPARE(f.closed->size(), 0);
        f.clock.advance(1);
        QCOMPARE(f.closed->size(), 1);
    }

    // The saved name keeps a known picture ending of the address's last path segment, else
    // ".jpg"; nothing of the address reaches the folder part.
    void downloadNames_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("name");
        QTest::newRow("png with a query") << int(StatusType::image) << "https://cdn.example/s/photo.png?sig=1" << "status_5.png";
        // Only the path's last segment is searched: "abc" has no ending, and the dots of the host
        // do not count.
        QTest::newRow("no ending, dotted host") << int(StatusType::image) << "https://status.example.com/media/abc" << "status_5.jpg";
        QTest::newRow("unknown ending") << int(StatusType::image) << "https://cdn.example/evil.sh" << "status_5.jpg";
        // The last segment is "etc"; the ".png" belongs to an earlier one and is ignored.
        QTest::newRow("slash after the dot") << int(StatusType::image) << "https://cdn.example/x.png/../../etc" << "status_5.jpg";
        QTest::newRow("capital ending") << int(StatusType::image) << "https://cdn.example/a.WEBP" << "status_5.webp";
        // A video is saved as ".mp4" whatever ending its address has.
        QTest::newRow("video") << int(StatusType::video) << "https://cdn.example/a.mov" << "status_5.mp4";
    }
    void downloadNames()
    {
        QFETCH(int, type);
        QFETCH(QString, url);
        QFETCH(QString, name);
        QCOMPARE(StatusPlayer::downloadFileName(playerItem(5, StatusType(type), url)), name);
    }

    void aDownloadLandsInDownloads()
    {
        PlayerFixture f({playerItem(5, StatusType::image, QStringLiteral("https://cdn.example/photo.png?sig=1"))});
        f.player->start();
        QVERIFY(f.player->canDownload());
        f.player->download();
        QTRY_COMPARE(f.toasts, (QStringList{"Downloading...", "Downloaded to Downloads/status_5.png"}));
        // The source is the service's own download path built from the item's id, not the photo's
        // address.
        QCOMPARE(f.downloads, QStringList{"/statuses/5/download -> " + f.documents.path() + "/Downloads/status_5.png"});
        // The scripted download creates nothing, so the folder must have been made by the player
        // before or around the call.
        QVERIFY(QDir(f.documents.path() + "/Downloads").exists());
    }

    void replyHandOver_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<qint64>("conversation");
        QTest::addColumn<QString>("toast");
        // The id may stand under "data" or at the top level. `conversation` 0 means that no chat
        // opens and the player stays; a missing id does so silently, an unreadable one with a
        // toast.
        QTest::newRow("data id, draft trimmed") << QByteArray(R"({"data":{"id":12}})") << "  hi there " << qint64(12) << "";
        QTest::newRow("own id, only spaces") << QByteArray(R"({"id":7})") << "   " << qint64(7) << "";
        QTest::newRow("no id: silent") << QByteArray(R"({"ok":true})") << "hi" << qint64(0) << "";
        QTest::newRow("id not an integer") << QByteArray(R"({"id":"abc"})") << "hi" << qint64(0)
                                           << "Could not open chat: The conversation id is not an integer";
    }
    void replyHandOver()
    {
        QFETCH(QByteArray, answer);
        QFETCH(QString, typed);
        QFETCH(qint64, conversation);
        QFETCH(QString, toast);
        PlayerFixture f({playerItem(5, StatusType::image, QStringLiteral("https://cdn.example/photo.png"))});
        f.startAnswer = QJsonDocument::fromJson(answer).object();
        f.player->start();
        f.player->sendReply(typed);
        QTRY_COMPARE(f.started, QList<qint64>{2});
        QTRY_COMPARE(f.closed->size(), conversation ? 1 : 0);
        QCOMPARE(f.chats.size(), conversation ? 1 : 0);
        QCOMPARE(f.toasts, toast.isEmpty() ? QStringList() : QStringList{toast});
        // No chat was opened, so there is no first entry to read below.
        if (!conversation)
            return;
        const DesktopPendingStatusChatOpen &open = f.chats.first();
        QCOMPARE(open.conversationId, conversation);
        // The draft is trimmed, and one of spaces only becomes no draft rather than an empty one.
        QCOMPARE(open.draftText, typed.trimmed().isEmpty() ? std::nullopt : std::optional<QString>(typed.trimmed()));
        QCOMPARE(open.reply.id, 5);
        QCOMPARE(open.reply.userId, 2);
        QCOMPARE(open.reply.type, QStringLiteral("image"));
        // For a photo, its own address serves as the thumbnail of the quoted status.
        QCOMPARE(open.reply.thumbnailUrl, std::optional<QString>(QStringLiteral("https://cdn.example/photo.png")));
    }
};

CORVESSA_TEST(StatusPlayerTest)
#include "tst_status_player.moc"
