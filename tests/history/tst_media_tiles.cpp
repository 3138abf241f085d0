#include "core/async/launch.h"
#include "core/prefs/preferences.h"
#include "features/chats/media/document_downloads.h"
#include "history_fixture.h"
#include "platform/files/fake_file_manager.h"
#include "platform/files/fake_url_opener.h"
#include "platform/media/fake_audio_player.h"
#include "platform/media/qt_pdf_preview_renderer.h"
#include "services/download_path_service.h"
#include "stand_api_fixture.h"
#include "test_registry.h"
#include "test_support.h"
#include "theme_rows.h"
#include "utils/desktop_file_actions.h"
#include "widgets/centred_modal.h"
#include "widgets/history/bubble_glyph_cache.h"
#include "widgets/history/document_attachment_tile.h"
#include "widgets/history/message_bubble.h"
#include "widgets/history/message_bubble_style.h"
#include "widgets/history/picture_attachment_tiles.h"
#include "widgets/history/voice_message_player.h"
#include "widgets/snackbar_helper.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPainter>
#include <QPaintEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

using namespace HistoryFixture;
using namespace MessageAttachmentRules;

namespace {

MessageAttachment stored(qint64 id, const QString &origin, const QString &name, const QString &mime)
{
    // The kind follows from the MIME type's prefix alone, and whatever is not an image, a video or
    // audio is a document. An empty type therefore gives a document too, which tilesLook() uses
    // for its spreadsheet.
    MessageAttachment a;
    a.id = id;
    a.url = origin + QStringLiteral("/storage/chat/") + name;
    a.originalName = name;
    a.mimeType = mime;
    a.isImage = mime.startsWith(QStringLiteral("image/"));
    a.isVideo = mime.startsWith(QStringLiteral("video/"));
    a.isAudio = mime.startsWith(QStringLiteral("audio/"));
    a.isDocument = !a.isImage && !a.isVideo && !a.isAudio;
    return a;
}

Message withAttachments(qint64 id, qint64 sender, QList<MessageAttachment> attachments, QString body = {})
{
    // The minute comes from the id, so messages with rising ids also rise in time, up to id 59. Id
    // 60 starts again at minute 0.
    Message m = message(id, sender, localAt(QDate(2026, 3, 2), 10, static_cast<int>(id % 60)), std::move(body));
    m.attachments = std::move(attachments);
    return m;
}

// The regions a widget repaints once `recording` is set.
class PaintRecorder : public QObject {
public:
    // The recorder only watches the widget and does not own it. As a local of the test it may go
    // first, since a destroyed QObject is dropped from the filters it was installed in.
    explicit PaintRecorder(QWidget *widget) { widget->installEventFilter(this); }
    bool recording = false;
    QList<QRegion> regions;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Only looks on: the event is passed to the base class, which does not stop it, so the
        // widget still paints.
        if (recording && event->type() == QEvent::Paint)
            regions.append(static_cast<QPaintEvent *>(event)->region());
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

// Services are declared after the things they are built on: _documents after _paths, _pdf and
// _downloads, _paths after _prefs, _fileActions after _fileManager and _opener. Members are
// destroyed in reverse order, so a service is gone before what it refers to. Keep to this when
// adding one.
class MediaTilesTest : public QObject {
    Q_OBJECT

    StandApiFixture _stand;
    // A pointer, because the loader needs the server's origin for its policy, and that is read
    // only after the server has started.
    std::unique_ptr<ImageLoader> _images;
    QTemporaryDir _downloads;
    std::unique_ptr<Preferences> _prefs;
    std::unique_ptr<DownloadPathService> _paths;
    QtPdfPreviewRenderer _pdf;
    std::unique_ptr<DocumentDownloads> _documents;
    FakeAudioPlayerFactory _players;
    FakeFileManager _fileManager;
    FakeUrlOpener _opener;
    std::unique_ptr<DesktopFileActions> _fileActions;

    // The cast lets this helper stay const although the server's own origin() is called on an
    // object that is not.
    [[nodiscard]] QString origin() const { return const_cast<StandServer &>(_stand.server).origin(); }
    // Hands out plain addresses, so this object keeps the ownership and the result is of use only
    // after initTestCase() has filled the pointers.
    [[nodiscard]] MediaTileServices services() { return {&_players, _documents.get(), _fileActions.get(), &_opener}; }

    [[nodiscard]] std::unique_ptr<MessageBubble> bubble(const Message &m, MessageBubbleCallbacks callbacks = {},
                                                        std::shared_ptr<const ConversationMessages> conversation = {})
    {
        // The callbacks and the conversation come by value and are moved on. Left out, the
        // callbacks are unset and the conversation is a null pointer; only the album test needs
        // both.
        MessageBubbleInputs in;
        in.message = m;
        in.currentUserId = kMe;
        in.media = services();
        in.callbacks = std::move(callbacks);
        in.conversationMessages = std::move(conversation);
        return std::make_unique<MessageBubble>(std::move(in));
    }

    // The list showing `messages`, each bubble built here so the test can reach them.
    std::unique_ptr<ShownList> show(const QList<Message> &messages, bool dark = false, QSize size = QSize(820, 900))
    {
        auto shown = std::make_unique<ShownList>(_images.get(), size, dark);
        std::vector<std::unique_ptr<HistoryItem>> rows;
        for (const Message &m : messages)
            rows.push_back(bubble(m));
        // The list owns the rows from here on. Tests reach them again through bubbleAt(), and only
        // while the returned ShownList lives.
        shown->list->setItems(std::move(rows));
        return shown;
    }

    // show() adds no date dividers, so row n is the message at index n of its list. A row that is
    // not a bubble gives null.
    static MessageBubble *bubbleAt(HistoryListWidget *list, int row) { return dynamic_cast<MessageBubble *>(list->itemAt(row)); }

    // Clicks the middle of `box` (row coordinates of `row`).
    static void clickIn(HistoryListWidget *list, int row, QRectF box, QPointF at = {})
    {
        // A null point means the middle of the box, so the exact top left corner cannot be asked
        // for. Otherwise the point counts from the box's corner.
        const QPointF local = at.isNull() ? box.center() : box.topLeft() + at;
        // Only the row's top is added, since rows start at the same x. With a local y of 30 in a
        // row whose top is 200 the click lands at y 230.
        const QPoint pos(qRound(local.x()), qRound(local.y()) + list->rowRect(row)->top());
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, pos);
        QCoreApplication::processEvents();
    }

private Q_SLOTS:
    void initTestCase()
    {
        // This has to come first: origin(), which the loader's policy takes below, is the address
        // of the running server.
        QVERIFY(_stand.start());
        // The stand-in is the service: its pictures load without a click.
        _images = std::make_unique<ImageLoader>(MediaOriginPolicy({QUrl(origin())}));
        QVERIFY(_downloads.isValid());
        _prefs = std::make_unique<Preferences>(_stand.sandbox.path(QStringLiteral("prefs.json")));
        // Preferences, paths, downloads: each of the three is handed to the next one by reference,
        // so the order of these lines matters.
        _paths = std::make_unique<DownloadPathService>(*_prefs);
        _documents = std::make_unique<DocumentDownloads>(*_stand.api, *_paths, _pdf, _downloads.path());
        _fileActions = std::make_unique<DesktopFileActions>(_fileManager, _opener);
    }

    // Qt runs this after each test function and each data row. A toast left standing would be read
    // by the next test's shownToast(), and the tests that count players expect to start from none.
    void cleanup()
    {
        SnackbarHelper::removeCurrent();
        _players.made.clear();
    }

    void sectionStacksTilesInListOrder()
    {
        const QString o = origin();
        const Message m = withAttachments(1, kPeer,
                                          {stored(1, o, QStringLiteral("a.jpg"), QStringLiteral("image/jpeg")),
                                           stored(2, o, QStringLiteral("b.wav"), QStringLiteral("audio/wav")),
                                           stored(3, o, QStringLiteral("c.pdf"), QStringLiteral("application/pdf"))});
        auto b = bubble(m);
        // Called for the layout it does, not for the height: the section and the rectangles read
        // below belong to a width of 800.
        b->heightForWidth(800);
        const MessageAttachmentSection *section = b->attachmentSection();
        QVERIFY(section);
        QCOMPARE(section->count(), 3);
        QVERIFY(dynamic_cast<ImageAttachmentTile *>(section->tile(0)));
        QVERIFY(dynamic_cast<VoiceMessagePlayer *>(section->tile(1)));
        QVERIFY(dynamic_cast<DocumentAttachmentTile *>(section->tile(2)));
        // The tiles may lie further apart than kTileBelow but not closer, and a lower tile never
        // starts inside the one above it.
        QVERIFY(section->tileRect(0).bottom() + MessageAttachmentSection::kTileBelow <= section->tileRect(1).top());
        QVERIFY(section->tileRect(1).bottom() + MessageAttachmentSection::kTileBelow <= section->tileRect(2).top());
        // A photo makes the bubble as wide as a bubble may be.
        QCOMPARE(b->bubbleRect().width(), DesktopChatMetrics::bubbleMaxWidth(800));
        QCOMPARE(section->tileRect(0).height(), ImageAttachmentTile::kHeight);

        // A view-once message with media draws no tiles here.
        Message viewOnce = m;
        viewOnce.isViewOnce = true;
        auto hidden = bubble(viewOnce);
        hidden->heightForWidth(800);
        QVERIFY(!hidden->attachmentSection());
    }

    void tappedPhotoOpensTheAlbumAtIt()
    {
        const QString o = origin();
        Message first = withAttachments(1, kMe, {stored(10, o, QStringLiteral("p1.jpg"), QStringLiteral("image/jpeg"))});
        Message viewOnce = withAttachments(2, kPeer, {stored(20, o, QStringLiteral("p2.jpg"), QStringLiteral("image/jpeg"))});
        viewOnce.isViewOnce = true;
        Message tapped = withAttachments(3, kPeer,
                                         {stored(30, o, QStringLiteral("p3.jpg"), QStringLiteral("image/jpeg")),
                                          stored(31, o, QStringLiteral("v3.mp4"), QStringLiteral("video/mp4"))});
        // Three messages with four pictures or videos. The view-once one is left out of the album,
        // so ids 10, 30 and 31 are expected, and the tapped video 31 stands at index 2.
        const auto conversation = std::make_shared<const ConversationMessages>(QList<Message>{first, viewOnce, tapped});
        QList<qint64> opened;
        int start = -1;
        MediaGalleryCallbacks given;
        int replies = 0;
        MessageBubbleCallbacks callbacks;
        callbacks.onReply = [&replies] { ++replies; };
        callbacks.onOpenMediaGallery = [&](const QList<GalleryMediaItem> &items, int index, const MediaGalleryCallbacks &cb) {
            for (const GalleryMediaItem &item : items)
                opened.append(item.attachment.id);
            start = index;
            // The copy outlives the call, so the test can use the gallery's callbacks after the
            // click has been handled.
            given = cb;
        };
        // The row is made by hand because show() passes neither callbacks nor a conversation to
        // its bubbles.
        std::vector<std::unique_ptr<HistoryItem>> rows;
        rows.push_back(bubble(tapped, callbacks, conversation));
        ShownList shown(_images.get(), QSize(820, 900), false);
        shown.list->setItems(std::move(rows));
        QVERIFY(QTest::qWaitForWindowExposed(&shown.window));
        MessageBubble *b = bubbleAt(shown.list, 0);
        // Tile 1 is the video, so the start index also shows that a message's second attachment is
        // found, not just the message.
        clickIn(shown.list, 0, b->attachmentSection()->tileRect(1));
        QTRY_COMPARE(opened, (QList<qint64>{10, 30, 31}));
        QCOMPARE(start, 2);
        // The bubble's own reply acts only on its own message.
        QVERIFY(given.onReplyToMessage);
        // The bubble's onReply takes no message, so the gallery's version has to compare for it. A
        // reply to another picture's message must do nothing; without that check it would quote
        // the wrong message.
        given.onReplyToMessage(first);
        QCOMPARE(replies, 0);
        given.onReplyToMessage(tapped);
        QCOMPARE(replies, 1);
        // The bubble was given no way to forward or to go to a message, so the gallery must get
        // unset callbacks, not ones that do nothing.
        QVERIFY(!given.onForwardMessage);
        QVERIFY(!given.onGoToMessage);
    }

    void voiceWithTheFakePlayer()
    {
        const Message m = withAttachments(1, kPeer, {stored(1, origin(), QStringLiteral("note.ogg"), QStringLiteral("audio/ogg"))});
        auto shown = show({m});
        QVERIFY(QTest::qWaitForWindowExposed(&shown->window));
        MessageBubble *b = bubbleAt(shown->list, 0);
        auto *voice = dynamic_cast<VoiceMessagePlayer *>(b->attachmentSection()->tile(0));
        QVERIFY(voice);
        QCOMPARE(voice->timesText(), QStringLiteral("00:00 / 00:00"));
        const QRectF box = b->attachmentSection()->tileRect(0);
        // The bars start after the padding, the button and the gap, and end one padding before the
        // right edge. The tile gives no rectangles for its parts, so they are worked out from its
        // constants here and must follow its layout.
        const QRectF strip(box.left() + VoiceMessagePlayer::kPadding + VoiceMessagePlayer::kButton + VoiceMessagePlayer::kGap,
                           box.top() + VoiceMessagePlayer::kPadding, box.right() - VoiceMessagePlayer::kPadding
                               - (box.left() + VoiceMessagePlayer::kPadding + VoiceMessagePlayer::kButton + VoiceMessagePlayer::kGap),
                           VoiceMessagePlayer::kWaveformHeight);
        const QRectF button(box.left() + VoiceMessagePlayer::kPadding, box.top() + VoiceMessagePlayer::kPadding, VoiceMessagePlayer::kButton,
                            VoiceMessagePlayer::kButton);

        // Before the first start a tap on the bars does nothing; no player is made.
        clickIn(shown->list, 0, strip, QPointF(strip.width() * 0.75, strip.height() / 2));
        QVERIFY(_players.made.isEmpty());

        // The first tap on the button is what makes the player. The call list then holds a single
        // "play" with the attachment's address.
        clickIn(shown->list, 0, button);
        QTRY_COMPARE(_players.made.size(), 1);
        FakeAudioPlayer *player = _players.made.first();
        QCOMPARE(player->calls, QStringList{QStringLiteral("play ") + m.attachments[0].url});
        QVERIFY(voice->isPlaying());
        QVERIFY(b->animates());
        // Position and length are in milliseconds: 7000 is shown as 00:07.
        player->report(0, 7000);
        QCOMPARE(voice->timesText(), QStringLiteral("00:00 / 00:07"));

        // Three quarters along the bars seeks to three quarters of the length.
        clickIn(shown->list, 0, strip, QPointF(strip.width() * 0.75, strip.height() / 2));
        QTRY_VERIFY(!player->calls.isEmpty() && player->calls.last().startsWith(QStringLiteral("seek ")));
        // mid(5) cuts off "seek " and leaves the milliseconds; three quarters of 7000 is 5250. The
        // click falls on a whole pixel, and one pixel stands for 7000 divided by the strip's
        // width, so that much is allowed plus one for rounding. A strip 200 wide would allow 36.
        QVERIFY(std::abs(player->calls.last().mid(5).toLongLong() - 5250) <= 7000 / strip.width() + 1);

        // Paused half-way, the button resumes.
        clickIn(shown->list, 0, button);
        QTRY_COMPARE(player->calls.last(), QStringLiteral("pause"));
        player->report(3500, 7000);
        clickIn(shown->list, 0, button);
        QTRY_COMPARE(player->calls.last(), QStringLiteral("resume"));

        // After the end it starts again from the beginning.
        player->end();
        QCOMPARE(voice->position(), 0);
        clickIn(shown->list, 0, button);
        QTRY_COMPARE(player->calls.last(), QStringLiteral("play ") + m.attachments[0].url);
        // Starting over uses the same player; a second one would mean the tile makes one for each
        // start.
        QCOMPARE(_players.made.size(), 1);

        // A failed start shows the error under the times and the row grows; the next tap retries.
        const int before = shown->list->rowRect(0)->height();
        // The voice note is playing at this point, so it is ended first. Without that the next tap
        // would pause it and never reach the failing start.
        player->end();
        // Stays in force until it is cleared below, so the retry has to come after the clear to
        // succeed.
        player->failWith = QStringLiteral("Resource not found");
        clickIn(shown->list, 0, button);
        QTRY_COMPARE(voice->errorMessage(), std::optional<QString>(QStringLiteral("Failed to play audio: Resource not found")));
        QVERIFY(!voice->isLoading());
        // The row's height follows the error text through the event loop, hence the wait and not a
        // plain comparison.
        QTRY_VERIFY(shown->list->rowRect(0)->height() > before);
        player->failWith.clear();
        clickIn(shown->list, 0, button);
        QTRY_VERIFY(!voice->errorMessage());
        QVERIFY(voice->isPlaying());
    }

    void leavingTheListReleasesThePlayer()
    {
        const Message m = withAttachments(1, kPeer, {stored(1, origin(), QStringLiteral("note.ogg"), QStringLiteral("audio/ogg"))});
        auto shown = show({m});
        QVERIFY(QTest::qWaitForWindowExposed(&shown->window));
        auto *voice = dynamic_cast<VoiceMessagePlayer *>(bubbleAt(shown->list, 0)->attachmentSection()->tile(0));
        // Called directly, without a click: the player is made before the call returns, so the
        // count can be checked without waiting.
        voice->togglePlayPause();
        QCOMPARE(_players.made.size(), 1);
        QVERIFY(_players.made.first());
        shown->list->removeItem(0);
        // The entry stays in the list of made players and turns null when its player is destroyed.
        // The count alone would not show the release.
        QVERIFY(!_players.made.first());
    }

    void documentDownloadAgainstTheStand()
    {
        const MessageAttachment pdf = stored(7, origin(), QStringLiteral("Minutes.pdf"), QStringLiteral("application/pdf"));
        const Message m = withAttachments(1, kPeer, {pdf});
        auto shown = show({m});
        QVERIFY(QTest::qWaitForWindowExposed(&shown->window));
        MessageBubble *b = bubbleAt(shown->list, 0);
        auto *tile = dynamic_cast<DocumentAttachmentTile *>(b->attachmentSection()->tile(0));
        QVERIFY(tile);
        // The tile first looks up whether a saved copy exists. Only when that answer is in does
        // its action text mean anything, so the test waits before it reads the text and clicks.
        QTRY_VERIFY(tile->state().loaded);
        QCOMPARE(tile->actionText(), QStringLiteral("Download"));

        // Set up before the click so that no signal of the download is missed; the count is
        // checked after the second download.
        QSignalSpy changes(_documents.get(), &DocumentDownloads::changed);
        clickIn(shown->list, 0, b->attachmentSection()->tileRect(0));
        QTRY_COMPARE(shownToast(), QStringLiteral("Downloaded Minutes.pdf"));
        const QString saved = _downloads.filePath(QStringLiteral("Minutes.pdf"));
        QVERIFY(QFile::exists(saved));
        // The saved path is remembered under the attachment's address, not under the tile's key.
        QCOMPARE(await(_paths->getDownloadPath(pdf.url)), std::optional<QString>(saved));
        // The first page, rendered on white: the red band at the top, paper below.
        QTRY_VERIFY(!tile->state().pdfPreview.isNull());
        const QImage page = tile->state().pdfPreview;
        QCOMPARE(page.size(), QSize(DocumentDownloads::kPreviewWidth, DocumentDownloads::kPreviewHeight));
        // Ten pixels from the top lies in the red band, ten from the bottom on bare paper. The two
        // points together show that the page is the right way up and drawn on white.
        QVERIFY(nearColour(page.pixel(page.width() / 2, 10), qRgb(0xD3, 0x2F, 0x2F), 30));
        QVERIFY(nearColour(page.pixel(page.width() / 2, page.height() - 10), qRgb(255, 255, 255), 10));
        QCOMPARE(tile->state().pdfPageCount, std::optional<int>(1));
        QVERIFY(tile->subtitle().startsWith(QStringLiteral("1 page · ")));
        QCOMPARE(tile->actionText(), QStringLiteral("Open"));
        // The row grew to hold the page.
        QTRY_VERIFY(shown->list->rowRect(0)->height() > DocumentAttachmentTile::kPreviewHeight);

        // A tap now opens the saved copy.
        clickIn(shown->list, 0, b->attachmentSection()->tileRect(0));
        QTRY_COMPARE(_opener.opened().last(), QUrl::fromLocalFile(saved));

        // Downloading it again asks first; "Download again" keeps both.
        launchGuarded(DocumentTileActions::downloadFile(pdf, tile->tileKey(), services(), shown->list, false), QStringLiteral("test"));
        QTRY_VERIFY(CentredModal::topOf(&shown->window));
        QWidget *dialog = CentredModal::topOf(&shown->window);
        QVERIFY(dialog->findChildren<QLabel *>().size() >= 1);
        QPushButton *again = buttonIn(dialog, QStringLiteral("Download again"));
        QVERIFY(again);
        QVERIFY(buttonIn(dialog, QStringLiteral("Show in folder")));
        QVERIFY(buttonIn(dialog, QStringLiteral("Cancel")));
        again->click();
        QTRY_COMPARE(shownToast(), QStringLiteral("Downloaded Minutes (1).pdf"));
        QVERIFY(QFile::exists(_downloads.filePath(QStringLiteral("Minutes (1).pdf"))));
        QVERIFY(changes.size() > 2);

        // A copy deleted by hand: the next look offers "Download" again and forgets the path.
        QVERIFY(QFile::remove(_downloads.filePath(QStringLiteral("Minutes (1).pdf"))));
        // The tile does not watch the folder; the refresh under its key is what makes the service
        // look at the disk again.
        _documents->refresh(tile->tileKey(), pdf);
        QTRY_COMPARE(tile->actionText(), QStringLiteral("Download"));
        QCOMPARE(await(_paths->getDownloadPath(pdf.url)), std::nullopt);
    }

    void openingAMissingFileSaysSo()
    {
        QWidget window;
        window.resize(400, 300);
        window.show();
        const QString missing = _downloads.filePath(QStringLiteral("gone.pdf"));
        // The file was never there, so the call fails at once and the toast can be read without
        // waiting. The window is passed so the toast has a place to appear.
        DocumentTileActions::openFile(missing, services(), &window);
        QCOMPARE(shownToast(), QStringLiteral("Failed to open file: File does not exist: ") + missing);
    }

    void unsafeNamesStayInTheFolder_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("saved");
        // Two dots leave nothing usable as a file name, so the saved name is a made-up one ending
        // in the attachment's id, 88.
        QTest::newRow("dot-dot") << ".." << "corvessa_88";
        QTest::newRow("a path up and out") << "../../escape.pdf" << "escape.pdf";
        // A backslash has to count as a separator on each platform, also on those where it is an
        // ordinary character in a file name.
        QTest::newRow("backslashes") << "..\\..\\escape2.pdf" << "escape2.pdf";
    }
    void unsafeNamesStayInTheFolder()
    {
        QFETCH(QString, name);
        QFETCH(QString, saved);
        MessageAttachment a = stored(88, origin(), QStringLiteral("report.pdf"), QStringLiteral("application/pdf"));
        // Only the shown name is changed; the address still asks for report.pdf, so the download
        // itself succeeds and just the choice of the saved name is tested.
        a.originalName = name;
        // The name is part of the key, so each data row has a download state of its own.
        const QString path = await(_documents->download(QStringLiteral("unsafe/") + name, a));
        QCOMPARE(path, _downloads.filePath(saved));
        // Checked apart from the name: the file must lie directly in the download folder, neither
        // above it nor in a folder below.
        QCOMPARE(QFileInfo(path).absolutePath(), QDir(_downloads.path()).absolutePath());
        QVERIFY(QFileInfo(path).isFile());
    }

    void failedDownloadRemembersNothing()
    {
        const MessageAttachment missing = stored(9, origin(), QStringLiteral("missing.bin"), QStringLiteral("application/octet-stream"));
        QWidget window;
        window.resize(400, 300);
        window.show();
        // Can be awaited, unlike the repeated download above, because no dialog comes up for a
        // file that was never saved.
        await(DocumentTileActions::downloadFile(missing, QStringLiteral("missing"), services(), &window, true));
        QVERIFY(shownToast().startsWith(QStringLiteral("Failed to download: ")));
        // Nothing of the failed attempt may stay behind: the state is no longer downloading, no
        // path is remembered and no partial file lies in the folder.
        QVERIFY(!_documents->state(QStringLiteral("missing")).downloading);
        QCOMPARE(await(_paths->getDownloadPath(missing.url)), std::nullopt);
        QVERIFY(!QFile::exists(_downloads.filePath(QStringLiteral("missing.bin"))));
    }

    // A kept glyph image lands where the vectors would, in its own colour, size and pixel ratio:
    // drawn after another colour or size of the same glyph it is not that one again. (Composing
    // a pre-rendered edge may round one step away from stroking straight onto the background.)
    void cachedGlyphsDrawLikeTheVectors_data()
    {
        QTest::addColumn<double>("pixelRatio");
        QTest::addColumn<QPointF>("at");
        QTest::newRow("whole pixels") << 1.0 << QPointF(10, 6);
        QTest::newRow("between pixels") << 1.0 << QPointF(10.5, 6.25);
        QTest::newRow("high density") << 2.0 << QPointF(10, 6);
        QTest::newRow("high density, between pixels") << 2.0 << QPointF(10.25, 6.75);
        QTest::newRow("fractional density") << 1.5 << QPointF(10.3, 6);
    }
    void cachedGlyphsDrawLikeTheVectors()
    {
        QFETCH(double, pixelRatio);
        QFETCH(QPointF, at);
        const auto drawn = [pixelRatio, at](BubbleGlyph glyph, double size, const QColor &color, bool cached) {
            // The picture is 48 by 40 in logical units, so at a ratio of 1.5 it has 72 by 60
            // pixels. The ratio is set before the painter opens, which lets the same box be used
            // for each density.
            QImage image((QSizeF(48, 40) * pixelRatio).toSize(), QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(pixelRatio);
            image.fill(QColor::fromRgba(0xFFD9FDD3));
            QPainter painter(&image);
            const QRectF box(at, QSizeF(size, size));
            if (cached)
                BubbleGlyphCache::paint(painter, glyph, box, color);
            else
                BubbleGlyphs::paint(painter, glyph, box, color);
            return image;
        };
        const QColor light = QColor::fromRgba(0xFF667781);
        const QColor dark = QColor::fromRgba(0xFF8696A0);
        // The order matters. The folder comes in one colour, then in another, then larger, so a
        // cache that left colour or size out of its key would hand back the image before. The last
        // entry changes only the glyph.
        for (const auto &[glyph, size, color] : {std::tuple(BubbleGlyph::folder, 18.0, light), std::tuple(BubbleGlyph::folder, 18.0, dark),
                                                 std::tuple(BubbleGlyph::folder, 24.0, dark), std::tuple(BubbleGlyph::download, 24.0, dark)}) {
            const QImage vectors = drawn(glyph, size, color, false);
            // Painted in a transparent colour the glyph leaves plain background. The vectors have
            // to differ from that, or the comparison below could pass with two empty pictures.
            QVERIFY(vectors != drawn(glyph, size, Qt::transparent, false));
            QVERIFY2(pixelsApart(drawn(glyph, size, color, true), vectors, 1) == 0, qPrintable(QStringLiteral("glyph %1 at %2").arg(int(glyph)).arg(size)));
        }
    }

    // The tile keeps its shortened texts and action between paints; a new width or a new state
    // of the download paints what a tile made afresh for them paints.
    void documentTileRepaintsWhatChanged()
    {
        MessageAttachment pdf = stored(31, origin(), QStringLiteral("Budget review for the second half of the year.pdf"), QStringLiteral("application/pdf"));
        pdf.originalSize = 245760;
        // Forgets a copy saved under this address earlier, so the tile starts by offering the
        // download.
        await(_paths->removeDownloadPath(pdf.url));
        const MediaTileServices s = services();
        const QString key = QStringLiteral("repaint/pdf");
        const auto painted = [](DocumentAttachmentTile &tile, double width, bool dark) {
            // layout() comes before paint(), as the tile has to know its width before it can
            // shorten its texts, and the size it returns sets the size of the picture.
            const QSizeF size = tile.layout(width);
            QImage image(size.toSize(), QImage::Format_ARGB32_Premultiplied);
            image.fill(dark ? QColor::fromRgba(0xFF202C33) : Qt::white);
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing);
            HistoryPaintContext context;
            context.dark = dark;
            tile.paint(painter, QRectF(QPointF(), size), context, MessageBubbleStyle{});
            return image;
        };
        const auto asFresh = [&](DocumentAttachmentTile &tile, double width, bool dark) {
            // The new tile shares the key and so the state of the download, but has nothing kept
            // from earlier paints. If the old tile held on to a stale text or action, the two
            // pictures would differ.
            DocumentAttachmentTile fresh(pdf, &s, key);
            return painted(tile, width, dark) == painted(fresh, width, dark);
        };
        DocumentAttachmentTile tile(pdf, &s, key);
        // This tile stands outside a bubble, so a function that does nothing takes its reports of
        // a change.
        tile.setChangeNotifier([](bool) {});
        QTRY_VERIFY(tile.state().loaded);
        // First the width changes alone, then the theme alone, so a failure tells which of the two
        // left something stale.
        QVERIFY(asFresh(tile, 260, false));
        QVERIFY(asFresh(tile, 420, false));
        QVERIFY(asFresh(tile, 420, true));

        bool sawDownloading = false;
        bool downloadingAsFresh = false;
        // Declared after the two flags the handler refers to, so it is destroyed before them and
        // takes the connection with it, also when a failed check leaves the function early.
        QObject context;
        connect(_documents.get(), &DocumentDownloads::changed, &context, [&](const QString &changed) {
            if (changed == key && tile.state().downloading && !sawDownloading) {
                // The downloading state passes while the await below is still running, so it has
                // to be checked from inside the signal. The flag is set before painting: should
                // making the fresh tile raise the signal again, the handler does not enter a
                // second time.
                sawDownloading = true;
                downloadingAsFresh = asFresh(tile, 420, true);
            }
        });
        await(_documents->download(key, pdf));
        QVERIFY(sawDownloading);
        QVERIFY(downloadingAsFresh);
        QTRY_VERIFY(!tile.state().pdfPreview.isNull());
        QCOMPARE(tile.actionText(), QStringLiteral("Open"));
        QVERIFY(asFresh(tile, 420, true));
        // The preview changes the tile's height as well, so the finished state is compared at both
        // widths.
        QVERIFY(asFresh(tile, 260, true));
    }

    // Supplies the rows for tilesLook() further down; Qt pairs the two by name, not by their place
    // in the class.
    void tilesLook_data()
    {
        addThemeRows();
    }
    // A picture arriving repaints the rows that wait for it, not the whole list; a picture that
    // another screen asked for repaints nothing here.
    void arrivingPictureRepaintsOnlyItsRow()
    {
        const QString o = origin();
        const Message photo = withAttachments(21, kPeer, {stored(121, o, QStringLiteral("harbour.jpg"), QStringLiteral("image/jpeg"))});
        const Message text = withAttachments(22, kMe, {}, QStringLiteral("Lovely light"));
        auto shown = show({photo, text});
        PaintRecorder paints(shown->list->viewport());
        QObject context;
        // Recording starts with this picture's own signal, so the first painting of the list, done
        // before the picture was there, is not counted.
        connect(_images.get(), &ImageLoader::ready, &context, [&paints, &photo](const QString &source) {
            if (source == photo.attachments[0].url)
                paints.recording = true;
        });
        QTRY_VERIFY(paints.recording);
        QTest::qWait(50);
        // A picture is kept per address and size, and this is the size asked for here. It also
        // makes sure that the signal stood for a picture that really loaded.
        QVERIFY(!_images->cached(photo.attachments[0].url, QSize(512, 320)).isNull());
        QRegion repainted;
        // The paint may come in several parts, so they are joined before they are compared with
        // the rows.
        for (const QRegion &region : std::as_const(paints.regions))
            repainted += region;
        QVERIFY(repainted.intersects(*shown->list->rowRect(0)));
        QVERIFY(!repainted.intersects(*shown->list->rowRect(1)));

        paints.regions.clear();
        // Loaded straight through the shared loader, with no row waiting for it. Recording is
        // still on, and the short wait afterwards gives an unwanted repaint time to show up.
        QVERIFY(!await(_images->load(o + QStringLiteral("/storage/chat/elsewhere.png"), QSize(64, 64))).isNull());
        QTest::qWait(50);
        QVERIFY(paints.regions.isEmpty());
    }

    void tilesLook()
    {
        const ThemeRow theme = themeRow();
        const QString o = origin();
        Message photo = withAttachments(1, kPeer, {stored(101, o, QStringLiteral("sunset.jpg"), QStringLiteral("image/jpeg"))},
                                        QStringLiteral("From the beach"));
        MessageAttachment compressing = stored(102, o, QStringLiteral("clip.mp4"), QStringLiteral("video/mp4"));
        // Marked as still being compressed in a message that is still being sent, which gives the
        // pictures a video tile that is not ready yet.
        compressing.compressionStatus = QStringLiteral("processing");
        Message sending = withAttachments(2, kMe, {compressing});
        sending.sendState = SendState::Sending;
        MessageAttachment withThumb = stored(103, o, QStringLiteral("walk.mp4"), QStringLiteral("video/mp4"));
        withThumb.thumbnailUrl = o + QStringLiteral("/storage/chat/walk_thumb.png");
        Message video = withAttachments(3, kPeer, {withThumb});
        Message voice = withAttachments(4, kMe, {stored(104, o, QStringLiteral("note.wav"), QStringLiteral("audio/wav"))});
        MessageAttachment pdf = stored(105, o, QStringLiteral("Quarterly report with a long name 2026.pdf"), QStringLiteral("application/pdf"));
        pdf.originalSize = 245760;
        Message document = withAttachments(5, kPeer, {pdf});
        // The empty MIME type is intended: stored() files it as a document, so the tile has only
        // the name to go by.
        MessageAttachment sheet = stored(106, o, QStringLiteral("budget.xlsx"), QString());
        sheet.originalSize = 1536;
        Message spreadsheet = withAttachments(6, kMe, {sheet});
        Message broken = withAttachments(7, kPeer, {stored(107, o, QStringLiteral("lost.gif"), QStringLiteral("image/gif"))});

        // The test runs once for each theme, and the run before saved this very document. Without
        // forgetting the path, the next run would start with the saved look already in its first
        // picture.
        await(_paths->removeDownloadPath(pdf.url));
        auto shown = show({photo, sending, video, voice, document, spreadsheet, broken}, theme.dark, QSize(820, 2000));
        QVERIFY(QTest::qWaitForWindowExposed(&shown->window));
        // Row 4, counted from zero, is the message with the PDF.
        auto *tile = dynamic_cast<DocumentAttachmentTile *>(bubbleAt(shown->list, 4)->attachmentSection()->tile(0));
        QTRY_VERIFY(tile->state().loaded);
        // Either outcome will do here: the wait is only there so that the screenshot is not taken
        // while the photo is still loading. The broken picture on the next line, in contrast, has
        // to fail.
        QTRY_VERIFY(!_images->cached(photo.attachments[0].url, QSize(512, 320)).isNull() || _images->failed(photo.attachments[0].url, QSize(512, 320)));
        QTRY_VERIFY(_images->failed(broken.attachments[0].url, QSize(512, 320)));
        QTest::qWait(50);
        saveScreenshot(&shown->window, theme.picture(QStringLiteral("history_media")));
        // Makes sure the first screenshot shows the document before it was downloaded; the second,
        // below, is taken once the preview has arrived.
        QVERIFY(tile->state().pdfPreview.isNull());
        await(_documents->download(tile->tileKey(), pdf));
        QTRY_VERIFY(!tile->state().pdfPreview.isNull());
        QTest::qWait(50);
        saveScreenshot(&shown->window, theme.picture(QStringLiteral("history_media_saved")));
    }
};

CORVESSA_TEST(MediaTilesTest)
#include "tst_media_tiles.moc"
