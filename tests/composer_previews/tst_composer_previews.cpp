/*
 * Checks that a photo picked in the chat composer or in the world post composer is painted as a
 * picture before it is sent. Both tests write a large one-colour JPEG, queue its path in a fake
 * file picker, trigger the pick, wait for the image loader's ready signal for that path, and
 * compare the pixel in the middle of the preview with the photo's colour in a screenshot of the
 * window. The spy on the loader is created before the pick, because a signal emitted earlier would
 * not be recorded. The theme row chosen for a run also names its screenshots.
 */
#include "../chat_view/chat_view_fixture.h"
#include "core/media/image_loader.h"
#include "features/chats/ui/attach/chat_attachment_thumb.h"
#include "features/chats/ui/chat_view/chat_attachment_controller.h"
#include "features/chats/ui/chat_view/chat_pending_files_strip.h"
#include "features/world_feed/ui/create_world_post_dialog.h"
#include "platform/files/fake_file_picker.h"
#include "platform/media/fake_video_playback.h"
#include "test_registry.h"
#include "test_support.h"
#include "theme_rows.h"
#include "widgets/centred_modal.h"

#include <QAbstractButton>
#include <QSignalSpy>
#include <QTest>

namespace {

// JPEG is lossy, so a pixel read back may differ a little from this value; the tests compare
// through nearColour instead of asking for equality.
constexpr QRgb kPhotoColour = 0xFF1E88E5;

// A photo as a phone makes them: large, so that decoding it is real work.
QString writePreviewPhoto(const QString &path)
{
    // Decoded at four bytes a pixel this is 24,000,000 bytes, and the single colour keeps the
    // middle pixel predictable however the picture is scaled or cropped.
    QImage picture(3000, 2000, QImage::Format_RGB32);
    picture.fill(QColor::fromRgb(kPhotoColour));
    picture.save(path, "JPEG", 90);
    return path;
}

// Waits until the loader has answered for `file` at least once.
bool previewDecoded(QSignalSpy &ready, const QString &file)
{
    // The spy is searched from its start at each poll, so a signal recorded before the call counts
    // at once. Between polls qWaitFor runs the event loop, which lets an answer from the decoding
    // thread arrive. The result is false after 10 seconds without a match.
    return QTest::qWaitFor(
        [&] { return std::any_of(ready.cbegin(), ready.cend(), [&file](const QList<QVariant> &args) { return args.first().toString() == file; }); },
        10000);
}

} // namespace

// What a picked photo looks like before it is sent: painted from the loader (decoded off the UI
// thread), never a blank tile or pane, also after the window changes size.
class ComposerPreviewsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void theChatComposerShowsAPickedPhotoInItsStrip_data()
    {
        addThemeRows();
    }
    void theChatComposerShowsAPickedPhotoInItsStrip()
    {
        const ThemeRow theme = useThemeRow();
        // Declared before the fixture and so destroyed after it: the fixture's dependencies keep a
        // pointer to this picker.
        FakeFilePicker picker;
        ChatViewFixture f;
        f.deps().filePicker = &picker;
        ChatView &view = f.open(f.emptyConversation(ChatViewFixture::kPeer), ChatViewFixture::kPeer);
        QTRY_VERIFY(!view.state().isLoading);
        QVERIFY(f.deps().images);
        QSignalSpy ready(f.deps().images, &ImageLoader::ready);
        const QString photo = writePreviewPhoto(f.sandbox.path(QStringLiteral("beach.jpg")));
        // One choice with two files. The test never writes the PDF; its path alone has to be
        // enough for a second tile.
        picker.addChoice({photo, f.sandbox.path(QStringLiteral("notes.pdf"))});
        view.attachments().pickFiles();
        QTRY_COMPARE(view.state().pendingFiles.size(), 2);
        QVERIFY(previewDecoded(ready, photo));
        const auto thumbs = view.pendingFilesStrip()->findChildren<ChatAttachmentThumb *>();
        QCOMPARE(thumbs.size(), 2);
        // The recorded signal proves that the loader has answered, not that the tile has taken the
        // picture, hence a second wait.
        QTRY_VERIFY(thumbs.first()->hasPicture());
        const QImage shot = saveScreenshot(&f.window, theme.picture(QStringLiteral("composer_picked_photo_chat")));
        // The screenshot covers the whole window, so the tile's centre is mapped into window
        // coordinates before the pixel is read.
        const QPoint middle = thumbs.first()->mapTo(&f.window, thumbs.first()->tileRect().center());
        QVERIFY2(nearColour(shot.pixel(middle), kPhotoColour, 16), qPrintable(QColor(shot.pixel(middle)).name()));
        // Removing the photo leaves the document.
        qobject_cast<QAbstractButton *>(view.pendingFilesStrip()->removeButton(0))->click();
        QCOMPARE(view.state().pendingFiles, QStringList{f.sandbox.path(QStringLiteral("notes.pdf"))});
    }

    void theWorldComposerKeepsAPickedPhotoPaintedThroughResizes_data()
    {
        addThemeRows();
    }
    void theWorldComposerKeepsAPickedPhotoPaintedThroughResizes()
    {
        const ThemeRow theme = useThemeRow();
        // The dialog's dependencies point at these four objects. Declared before the window, they
        // outlive it and the widgets it owns.
        TestSandbox sandbox;
        ImageLoader images;
        FakeVideoPlaybackFactory videos;
        FakeFilePicker files;
        QWidget window;
        window.resize(1100, 800);
        QPalette ground = window.palette();
        // Far from the photo's blue, so a pane that let the window show through would fail the
        // pixel check.
        ground.setColor(QPalette::Window, QColor(0x20, 0x2c, 0x33));
        window.setPalette(ground);
        window.setAutoFillBackground(true);
        window.show();
        CreateWorldPostDialog::Deps deps;
        deps.uploadLimits = []() -> QCoro::Task<QJsonValue> { co_return QJsonValue(); };
        deps.files = &files;
        deps.videos = &videos;
        deps.images = &images;
        deps.clock = &sandbox.clock();
        auto *dialog = new CreateWorldPostDialog(deps, theme.dark);
        showCreateWorldPostDialog(&window, dialog);
        QSignalSpy ready(&images, &ImageLoader::ready);
        const QString photo = writePreviewPhoto(sandbox.path(QStringLiteral("harbour.jpg")));
        files.addChoice({photo});
        dialog->pickMedia(false);
        QTRY_COMPARE(dialog->mediaFile().value_or(QString()), photo);
        QVERIFY(previewDecoded(ready, photo));

        // The pane's middle shows the photo, wide and, straight after the window narrows (no
        // new decode awaited), narrow.
        auto *pane = dialog->findChild<QWidget *>(QStringLiteral("WorldComposerMediaPane"));
        QVERIFY(pane);
        // The layout is wide above 900 px, so the two widths take one layout each. The first
        // resize asks for the size the window already has.
        for (const int width : {1100, 640}) {
            window.resize(width, 800);
            // Sends the posted layout requests and no other kind of event, so the new geometry
            // holds at once while a freshly decoded picture cannot slip in and hide a pane that
            // went blank.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            QCOMPARE(dialog->isWide(), width > 900);
            const QImage shot = saveScreenshot(&window, theme.picture(QStringLiteral("composer_picked_photo_world_%1").arg(width)));
            const QPoint middle = pane->mapTo(&window, pane->rect().center());
            QVERIFY2(nearColour(shot.pixel(middle), kPhotoColour, 16), qPrintable(QColor(shot.pixel(middle)).name()));
        }
        // One decode served both sizes.
        QCOMPARE(std::count_if(ready.cbegin(), ready.cend(), [&photo](const QList<QVariant> &args) { return args.first().toString() == photo; }), 1);
    }
};

CORVESSA_TEST(ComposerPreviewsTest)
#include "tst_composer_previews.moc"
