#include "core/media/image_loader.h"
#include "core/session/session_keys.h"
#include "features/status/ui/create_status_screen.h"
#include "features/status/ui/status_preview_box.h"
#include "features/status/ui/status_swatch_grid.h"
#include "stand_api_fixture.h"
#include "test_registry.h"
#include "test_support.h"
#include "theme_rows.h"
#include "utils/emoji/emoji_recents.h"
#include "widgets/centred_modal.h"
#include "widgets/emoji/emoji_grid_view.h"
#include "widgets/emoji/emoji_picker_widget.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

namespace {

// The composer over a repository signed in as user 1 at the stand-in, with scripted video
// length, trimmer, people and mention steps.
struct ComposerFixture : StandApiFixture {
    ComposerFixture()
    {
        server.world().statuses.clock = [this] { return sandbox.clock().now(); };
        if (!start())
            return;
        await(api->saveToken(server.world().issueToken(1)));
        repository = std::make_unique<StatusRepository>(*api, sandbox.clock(), [](QString path, qint64, qint64) -> QCoro::Task<QString> { co_return path; });
        window.resize(900, 760);
        window.show();
    }
    ~ComposerFixture() { delete screen; }

    CreateStatusScreen::Deps deps()
    {
        CreateStatusScreen::Deps d;
        d.repository = repository.get();
        d.uploadLimits = [this]() -> QCoro::Task<QJsonValue> {
            const ApiResponse response = co_await api->getUploadLimits();
            co_return response.data;
        };
        d.emojiRecents = &recents;
        d.decodePicture = [this](QString path, QSize size) { return pictures.load(std::move(path), size); };
        d.videoDurationSeconds = [this](QString) -> QCoro::Task<double> { co_return videoSeconds; };
        d.trimVideo = [this](QWidget *, QString path, int maxSeconds) -> QCoro::Task<std::optional<QString>> {
            trims.append(QStringLiteral("%1 %2").arg(ApiService::fileNameOf(path)).arg(maxSeconds));
            co_return std::nullopt;
        };
        d.registeredContacts = []() -> QCoro::Task<QList<StatusPickerEntry>> { co_return QList<StatusPickerEntry>{{2, "Ben Sample"}, {3, "Chidi Test"}}; };
        d.startConversation = [this](qint64 userId) -> QCoro::Task<QJsonValue> {
            if (userId == 3)
                throw CorvessaException(QStringLiteral("Failed to start conversation"));
            co_return QJsonObject{{"data", QJsonObject{{"id", userId + 10}}}};
        };
        d.sendMessage = [this](qint64 conversationId, QString, qint64 statusId) -> QCoro::Task<> {
            alerts.append(QStringLiteral("%1 %2").arg(conversationId).arg(statusId));
            co_return;
        };
        return d;
    }
    CreateStatusScreen &open(bool modal, bool dark = false)
    {
        screen = new CreateStatusScreen(deps(), modal, dark, &window);
        screen->resize(640, 700);
        screen->show();
        return *screen;
    }
    QByteArray lastPost() const
    {
        const QList<StandRequest> posts = server.requestsTo(QStringLiteral("POST"), QStringLiteral("/api/v1/statuses"));
        return posts.isEmpty() ? QByteArray() : posts.last().body;
    }

    std::unique_ptr<StatusRepository> repository;
    ImageLoader pictures;
    EmojiRecents recents{sandbox.prefs()};
    QWidget window;
    CreateStatusScreen *screen = nullptr;
    double videoSeconds = 10;
    QStringList trims;
    QStringList alerts;
};

// A photo of `size` in `fill`, with bands of `edge` 1/16 of its length at both ends of its
// longer side: a photo that covers the box with its aspect kept leaves those bands outside.
QString writeBandedPhoto(const QTemporaryDir &folder, const QString &name, QSize size, QColor fill, QColor edge)
{
    QImage photo(size, QImage::Format_RGB32);
    photo.fill(fill);
    QPainter p(&photo);
    if (size.width() >= size.height()) {
        const int band = size.width() / 16;
        p.fillRect(0, 0, band, size.height(), edge);
        p.fillRect(size.width() - band, 0, band, size.height(), edge);
    } else {
        const int band = size.height() / 16;
        p.fillRect(0, 0, size.width(), band, edge);
        p.fillRect(0, size.height() - band, size.width(), band, edge);
    }
    p.end();
    const QString path = folder.filePath(name);
    photo.save(path);
    return path;
}

// How many pixels of `shot` inside `box` (its rounded corners left out) are near `colour`.
int pixelsNear(const QImage &shot, QRect box, QColor colour)
{
    const QRect inner = box.adjusted(StatusPreviewBox::kRadius, StatusPreviewBox::kRadius, -StatusPreviewBox::kRadius, -StatusPreviewBox::kRadius);
    int count = 0;
    for (int y = inner.top(); y <= inner.bottom(); ++y)
        for (int x = inner.left(); x <= inner.right(); ++x)
            count += nearColour(shot.pixel(x, y), colour.rgb(), 24) ? 1 : 0;
    return count;
}

} // namespace

class StatusComposerScreenTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // 700 characters fit and show at 18; the 701st is refused; the ninth colour goes as #0984e3.
    void textStatusIsCutAt700AndPostsItsColour()
    {
        ComposerFixture f;
        CreateStatusScreen &screen = f.open(true);
        QSignalSpy posted(&screen, &CreateStatusScreen::posted);
        screen.textField()->setPlainText(QString(701, u'a'));
        QCOMPARE(screen.textField()->toPlainText().size(), 700);
        QCOMPARE(screen.previewFontSize(), 18.0);
        screen.selectColour(8);
        screen.share();
        QTRY_COMPARE(posted.size(), 1);
        const QJsonObject body = QJsonDocument::fromJson(f.lastPost()).object();
        QCOMPARE(body.value("background_color").toString(), QStringLiteral("#0984e3"));
        QCOMPARE(body.value("font_size").toInt(), 18);
        QCOMPARE(body.value("privacy").toString(), QStringLiteral("contacts"));
        QCOMPARE(shownToast(), QStringLiteral("Status posted successfully"));
    }

    void nothingToPostIsRefused()
    {
        ComposerFixture f;
        CreateStatusScreen &screen = f.open(true);
        screen.textField()->setPlainText(QStringLiteral("   "));
        screen.share();
        QCOMPARE(shownToast(), QStringLiteral("Please add text or select media"));
        QVERIFY(f.lastPost().isEmpty());
    }

    // The stand's limit for statuses is 60 s; without limits the default is 180 s.
    void longVideosGoToTheTrimmer_data()
    {
        QTest::addColumn<bool>("limits");
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QString>("trim");
        QTest::newRow("180.9 s, default limit") << false << 180.9 << "";
        QTest::newRow("181 s, default limit") << false << 181.0 << "clip.mp4 180";
        QTest::newRow("61 s, the service's 60") << true << 61.0 << "clip.mp4 60";
    }
    void longVideosGoToTheTrimmer()
    {
        QFETCH(bool, limits);
        QFETCH(double, seconds);
        QFETCH(QString, trim);
        ComposerFixture f;
        if (!limits)
            f.server.failWith(QStringLiteral("GET"), QStringLiteral("/api/v1/upload-limits"), 500);
        f.videoSeconds = seconds;
        CreateStatusScreen &screen = f.open(true);
        QTRY_VERIFY(!f.server.requestsTo(QStringLiteral("GET"), QStringLiteral("/api/v1/upload-limits")).isEmpty());
        QTest::qWait(50); // the limits' answer lands
        await(screen.takeMedia(QStringLiteral("/videos/clip.mp4")));
        QCOMPARE(f.trims, trim.isEmpty() ? QStringList() : QStringList{trim});
        QCOMPARE(screen.media().has_value(), trim.isEmpty());
    }

    // The page form alerts each target; the second failing, the toast counts the two sent.
    void mentionAlertsCountThoseSent()
    {
        ComposerFixture f;
        CreateStatusScreen &screen = f.open(false);
        QSignalSpy posted(&screen, &CreateStatusScreen::posted);
        QTest::ignoreMessage(QtWarningMsg, "Failed to send status mention alert to 3: Failed to start conversation");
        screen.setMentionTargets({{2, QStringLiteral("Ben Sample"), {}}, {3, QStringLiteral("Chidi Test"), {}}, {4, QStringLiteral("Dede"), {}}});
        screen.textField()->setPlainText(QStringLiteral("Hello"));
        screen.share();
        QTRY_COMPARE(posted.size(), 1);
        QCOMPARE(f.alerts.size(), 2);
        QCOMPARE(shownToast(), QStringLiteral("Status posted. Mention alerts sent to 2 of 3 contact(s)."));
    }

    // A preset that arrives after the user saved a choice leaves that choice.
    void aLatePresetDoesNotWidenTheAudience()
    {
        ComposerFixture f;
        f.server.world().statuses.presets.insert(1, QJsonObject{{"privacy", "everyone"}});
        f.server.delay(QStringLiteral("GET"), QStringLiteral("/api/v1/statuses/privacy"), 300);
        CreateStatusScreen &screen = f.open(true);
        screen.setAudience({QStringLiteral("only_share_with"), {2}, {}});
        QTRY_VERIFY(!f.server.requestsTo(QStringLiteral("GET"), QStringLiteral("/api/v1/statuses/privacy")).isEmpty());
        QTest::qWait(500); // the delayed answer arrives and must change nothing
        QCOMPARE(screen.audienceSummary(), QStringLiteral("Only 1 contact(s)"));
        ComposerFixture g;
        g.server.world().statuses.presets.insert(1, QJsonObject{{"privacy", "my_contacts_except"}, {"excluded_user_ids", QJsonArray{3}}});
        CreateStatusScreen &fresh = g.open(true);
        QTRY_COMPARE(fresh.audienceSummary(), QStringLiteral("All contacts except 1"));
    }

    // A wide and a tall photo fill the whole preview box in both forms: the box colour shows
    // nowhere, and the bands at the photo's far ends are cropped away, not squeezed in.
    void pickedPhotoCoversThePreviewBox_data()
    {
        QTest::addColumn<bool>("modal");
        QTest::addColumn<QSize>("photo");
        QTest::newRow("modal, wide photo") << true << QSize(640, 200);
        QTest::newRow("modal, tall photo") << true << QSize(200, 640);
        QTest::newRow("page, wide photo") << false << QSize(1600, 500);
        QTest::newRow("page, tall photo") << false << QSize(300, 960);
    }
    void pickedPhotoCoversThePreviewBox()
    {
        QFETCH(bool, modal);
        QFETCH(QSize, photo);
        ComposerFixture f;
        QTemporaryDir folder;
        const QColor sea(0x74, 0xb9, 0xff);
        const QColor band(0xd6, 0x30, 0x31);
        CreateStatusScreen &screen = f.open(modal);
        await(screen.takeMedia(writeBandedPhoto(folder, QStringLiteral("shore.png"), photo, sea, band)));
        QCOMPARE(screen.previewBox()->content(), StatusPreviewBox::Content::photo);
        const QImage shot = screen.grab().toImage();
        const QRect box(screen.previewBox()->mapTo(&screen, QPoint(0, 0)), screen.previewBox()->size());
        QCOMPARE(box.height(), StatusPreviewBox::kHeight);
        const QRect inner = box.adjusted(StatusPreviewBox::kRadius, StatusPreviewBox::kRadius, -StatusPreviewBox::kRadius, -StatusPreviewBox::kRadius);
        QCOMPARE(pixelsNear(shot, box, sea), inner.width() * inner.height());
        QCOMPARE(pixelsNear(shot, box, band), 0);
        // The caption field sits under the box, not over the photo.
        QVERIFY(screen.textField()->mapTo(&screen, QPoint(0, 0)).y() >= box.bottom());
    }

    // The ten swatches are 48 across in every width: one row in a wide page, further rows in a
    // narrow one, each painted whole and each taking a click.
    void swatchesAre48AndWrapWhenNarrow_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("rows");
        QTest::newRow("wide page") << 900 << 1;
        QTest::newRow("narrow dialog") << 360 << 2;
        QTest::newRow("very narrow") << 200 << 5;
    }
    void swatchesAre48AndWrapWhenNarrow()
    {
        QFETCH(int, width);
        QFETCH(int, rows);
        ComposerFixture f;
        CreateStatusScreen &screen = f.open(true);
        screen.resize(width, 900);
        QTRY_COMPARE(screen.swatches()->height(), rows * StatusSwatchGrid::kDiameter + (rows - 1) * StatusSwatchGrid::kSpacing);
        const QImage shot = screen.grab().toImage();
        QSet<int> rowTops;
        for (int i = 0; i < static_cast<int>(kStatusBackgroundColours.size()); ++i) {
            const QRect swatch = screen.swatches()->swatchRect(i);
            QCOMPARE(swatch.size(), QSize(StatusSwatchGrid::kDiameter, StatusSwatchGrid::kDiameter));
            rowTops.insert(swatch.top());
            const QRect onScreen(screen.swatches()->mapTo(&screen, swatch.topLeft()), swatch.size());
            QVERIFY2(screen.rect().contains(onScreen), qPrintable(QStringLiteral("swatch %1 is cut off").arg(i)));
            // Its colour shows at its middle and near its edge.
            const QRgb colour = kStatusBackgroundColours.at(static_cast<size_t>(i));
            QVERIFY(nearColour(shot.pixel(onScreen.center()), colour, 8));
            QVERIFY(nearColour(shot.pixel(onScreen.center() + QPoint(StatusSwatchGrid::kDiameter / 2 - 6, 0)), colour, 8) || i == screen.selectedColour());
        }
        QCOMPARE(rowTops.size(), rows);
        const QRect last = screen.swatches()->swatchRect(9);
        QTest::mouseClick(screen.swatches(), Qt::LeftButton, {}, last.center());
        QCOMPARE(screen.selectedColour(), 9);
    }

    // A photo that takes three seconds to decode leaves the interface running: the box shows
    // the ring, the caption takes typing, nothing can be posted; the photo shows when it comes.
    // A second pick made meanwhile wins over the slower first one.
    void aSlowPhotoDecodesWithoutBlockingTheComposer()
    {
        ComposerFixture f;
        QTemporaryDir folder;
        const QString slow = writeBandedPhoto(folder, QStringLiteral("big.png"), QSize(400, 300), QColor(Qt::darkGreen), QColor(Qt::darkGreen));
        const QString quick = writeBandedPhoto(folder, QStringLiteral("small.png"), QSize(400, 300), QColor(Qt::darkBlue), QColor(Qt::darkBlue));
        CreateStatusScreen::Deps deps = f.deps();
        FakeClock &clock = f.sandbox.clock();
        deps.decodePicture = [&clock, slow](QString path, QSize) -> QCoro::Task<QImage> {
            const int decodeMs = path == slow ? 3000 : 1000;
            co_await clock.sleep(decodeMs);
            co_return QImage(path);
        };
        f.screen = new CreateStatusScreen(std::move(deps), true, false, &f.window);
        f.screen->resize(640, 700);
        f.screen->show();
        CreateStatusScreen &screen = *f.screen;
        const auto first = startPending(screen.takeMedia(slow));
        QVERIFY(!first->done);
        QVERIFY(screen.isDecodingPhoto());
        QCOMPARE(screen.previewBox()->content(), StatusPreviewBox::Content::decodingPhoto);
        QVERIFY(!screen.shareButton()->isEnabled());
        QTest::keyClicks(screen.textField(), QStringLiteral("Sunset"));
        QCOMPARE(screen.textField()->toPlainText(), QStringLiteral("Sunset"));
        screen.share();
        f.sandbox.clock().advance(2000);
        QVERIFY(!first->done);
        QVERIFY(screen.isDecodingPhoto());

        const auto second = startPending(screen.takeMedia(quick));
        f.sandbox.clock().advance(1000); // the second photo is ready, the first one too
        QTRY_VERIFY(first->done && second->done);
        QVERIFY(!screen.isDecodingPhoto());
        QCOMPARE(screen.media(), std::optional<QString>(quick));
        const QImage shot = screen.grab().toImage();
        QVERIFY(nearColour(shot.pixel(screen.previewBox()->mapTo(&screen, screen.previewBox()->rect().center())), QColor(Qt::darkBlue).rgb(), 8));
        QVERIFY(screen.shareButton()->isEnabled());
        QVERIFY(f.lastPost().isEmpty());
    }

    // The program's own loader reads a large photo on its worker threads: the pick returns to
    // the event loop at once, and the photo shows later.
    void aLargePhotoIsReadByTheLoaderThreads()
    {
        ComposerFixture f;
        QTemporaryDir folder;
        const QString path = writeBandedPhoto(folder, QStringLiteral("large.png"), QSize(6000, 4000), QColor(0x00, 0xa8, 0x84), QColor(Qt::red));
        CreateStatusScreen &screen = f.open(false);
        const auto pick = startPending(screen.takeMedia(path));
        QVERIFY(!pick->done);
        QCOMPARE(screen.previewBox()->content(), StatusPreviewBox::Content::decodingPhoto);
        QTRY_VERIFY_WITH_TIMEOUT(pick->done, 20000);
        QCOMPARE(screen.previewBox()->content(), StatusPreviewBox::Content::photo);
        QCOMPARE(screen.media(), std::optional<QString>(path));
    }

    // A file named like a photo that holds no picture: a clear error, the composer stays in text
    // mode with nothing chosen, and nothing is posted.
    void anUnreadablePhotoIsRefusedAndPostsNothing()
    {
        ComposerFixture f;
        QTemporaryDir folder;
        QFile broken(folder.filePath(QStringLiteral("broken.jpg")));
        QVERIFY(broken.open(QIODevice::WriteOnly));
        broken.write(QByteArray(4096, 'x'));
        broken.close();
        CreateStatusScreen &screen = f.open(true);
        await(screen.takeMedia(broken.fileName()));
        QCOMPARE(shownToast(), QStringLiteral("This photo could not be opened. Please choose another one."));
        QVERIFY(!screen.media());
        QVERIFY(!screen.isDecodingPhoto());
        QCOMPARE(screen.previewBox()->content(), StatusPreviewBox::Content::colour);
        QVERIFY(f.lastPost().isEmpty());
    }

    // The page form's mention action carries a green badge with the number of people to alert,
    // at its top right; without anybody there is no badge.
    void theMentionBadgeCountsThePeople()
    {
        ComposerFixture f;
        CreateStatusScreen &screen = f.open(false);
        QVERIFY(screen.mentionBadge());
        QVERIFY(!screen.mentionBadge()->isVisible());
        screen.setMentionTargets({{2, QStringLiteral("Ben Sample"), {}}, {3, QStringLiteral("Chidi Test"), {}}, {4, QStringLiteral("Dede"), {}}});
        QVERIFY(screen.mentionBadge()->isVisible());
        QCOMPARE(screen.mentionBadge()->text(), QStringLiteral("3"));
        const QWidget *action = screen.mentionBadge()->parentWidget();
        QCOMPARE(screen.mentionBadge()->geometry().right(), action->rect().right());
        QCOMPARE(screen.mentionBadge()->y(), 0);
        QVERIFY(screen.mentionBadge()->width() >= 18 && screen.mentionBadge()->height() >= 18);
        screen.setMentionTargets({});
        QVERIFY(!screen.mentionBadge()->isVisible());
        QVERIFY(!f.open(true).mentionBadge());
    }

    // The caption's emoji button opens a panel 250 high under the field and shows a keyboard
    // while it is open; a pick lands at the end of the caption wherever the cursor is.
    void emojiPicksGoToTheEndOfTheCaption()
    {
        ComposerFixture f;
        QTemporaryDir folder;
        CreateStatusScreen &screen = f.open(false);
        await(screen.takeMedia(writeBandedPhoto(folder, QStringLiteral("p.png"), QSize(300, 200), QColor(Qt::gray), QColor(Qt::gray))));
        screen.textField()->setPlainText(QStringLiteral("Lunch"));
        screen.textField()->moveCursor(QTextCursor::Start);
        auto *toggle = screen.findChild<QToolButton *>(QStringLiteral("StatusEmojiToggle"));
        QVERIFY(toggle && toggle->isVisible());
        const QString closedGlyph = toggle->text();
        toggle->click();
        QVERIFY(screen.emojiPanel() && screen.emojiPanel()->isVisible());
        QCOMPARE(screen.emojiPanel()->height(), 250);
        QVERIFY(toggle->text() != closedGlyph);
        QVERIFY(screen.emojiPanel()->mapTo(&screen, QPoint(0, 0)).y() > screen.textField()->mapTo(&screen, QPoint(0, 0)).y());
        screen.emojiPanel()->setCategory(EmojiCategory::Smileys);
        const QRect first = screen.emojiPanel()->grid()->cellRect(0);
        QTest::mouseClick(screen.emojiPanel()->grid(), Qt::LeftButton, {}, first.center());
        QVERIFY(screen.textField()->toPlainText().startsWith(QStringLiteral("Lunch")));
        QVERIFY(screen.textField()->toPlainText().size() > 5);
        toggle->click();
        QVERIFY(!screen.emojiPanel()->isVisible());
        QCOMPARE(toggle->text(), closedGlyph);
    }

    // While the post is on its way the modal's button is disabled and shows a ring in place of
    // its label; the label comes back when the post fails.
    void theShareButtonShowsARingWhilePosting()
    {
        ComposerFixture f;
        f.server.failWith(QStringLiteral("POST"), QStringLiteral("/api/v1/statuses"), 500);
        CreateStatusScreen &screen = f.open(true);
        screen.textField()->setPlainText(QStringLiteral("Hello"));
        QCOMPARE(screen.shareButton()->text(), QStringLiteral("Share status"));
        screen.share();
        QVERIFY(screen.isPosting());
        QVERIFY(!screen.shareButton()->isEnabled());
        QVERIFY(screen.shareButton()->text().isEmpty());
        QVERIFY(!screen.shareButton()->icon().isNull());
        QTRY_VERIFY(!screen.isPosting());
        QCOMPARE(screen.shareButton()->text(), QStringLiteral("Share status"));
        QVERIFY(screen.shareButton()->icon().isNull());
        QVERIFY(!shownToast().isEmpty());
    }

    // Both forms in the theme of the row: the modal (text on a colour) as the window shows it,
    // the page (a photo with a caption and a person to alert), and the audience editor over it.
    void composerLooks_data() { addThemeRows(); }
    void composerLooks()
    {
        const ThemeRow theme = useThemeRow();
        ComposerFixture f;
        f.window.resize(900, 1000); // tall enough for the modal to show all its swatches
        QCoro::Task<bool> modal = CreateStatusScreen::showModal(&f.window, f.deps(), theme.dark);
        QTRY_VERIFY(CentredModal::topOf(&f.window));
        auto *text = CentredModal::topOf(&f.window)->findChild<CreateStatusScreen *>();
        QVERIFY(text);
        text->textField()->setPlainText(QStringLiteral("Good morning from Accra"));
        text->selectColour(1);
        QCoreApplication::processEvents(); // the card fits itself to the body on its layout request
        saveScreenshot(&f.window, theme.picture(QStringLiteral("status_composer_text")));
        CentredModal::topOf(&f.window)->dismiss();
        QTRY_VERIFY(!CentredModal::topOf(&f.window));
        QVERIFY(!await(std::move(modal)));

        // A wide beach at dusk: sky, sun and sea, so the crop of its two ends shows.
        QTemporaryDir folder;
        QImage photo(1280, 480, QImage::Format_RGB32);
        QPainter paint(&photo);
        QLinearGradient sky(0, 0, 0, 300);
        sky.setColorAt(0, QColor(0x2d, 0x34, 0x86));
        sky.setColorAt(1, QColor(0xfa, 0xb1, 0xa0));
        paint.fillRect(0, 0, 1280, 300, sky);
        paint.setPen(Qt::NoPen);
        paint.setBrush(QColor(0xfd, 0xcb, 0x6e));
        paint.drawEllipse(QPointF(640, 300), 70, 70);
        paint.fillRect(0, 300, 1280, 120, QColor(0x09, 0x84, 0xe3));
        paint.fillRect(0, 420, 1280, 60, QColor(0xf5, 0xde, 0xb3));
        paint.end();
        const QString path = folder.filePath(QStringLiteral("beach.png"));
        photo.save(path);
        f.window.resize(900, 760);
        CreateStatusScreen &media = f.open(false, theme.dark);
        media.resize(f.window.size());
        await(media.takeMedia(path));
        media.textField()->setPlainText(QStringLiteral("At the beach"));
        media.setMentionTargets({{2, QStringLiteral("Ben Sample"), {}}});
        saveScreenshot(&f.window, theme.picture(QStringLiteral("status_composer_media")));
        media.openAudienceEditor();
        QTRY_VERIFY(CentredModal::topOf(&f.window));
        auto *only = CentredModal::topOf(&f.window)->findChild<QRadioButton *>();
        QVERIFY(only);
        saveScreenshot(&f.window, theme.picture(QStringLiteral("status_audience_dialog")));
        CentredModal::topOf(&f.window)->dismiss();
        QTRY_VERIFY(!CentredModal::topOf(&f.window));
        QTest::qWait(50); // the editor's wait ends with its modal before the window goes
        await(media.takeMedia(QStringLiteral("/videos/clip.mp4")));
        QCOMPARE(media.previewBox()->content(), StatusPreviewBox::Content::video);
        saveScreenshot(&f.window, theme.picture(QStringLiteral("status_composer_video")));
    }
};

CORVESSA_TEST(StatusComposerScreenTest)
#include "tst_status_composer_screen.moc"
