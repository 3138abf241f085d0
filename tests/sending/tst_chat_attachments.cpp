#include "../chat_view/chat_view_fixture.h"
#include "features/chats/ui/chat_view/chat_attachment_controller.h"
#include "features/chats/ui/chat_view/chat_message_field.h"
#include "features/chats/ui/chat_view/chat_pending_files_strip.h"
#include "features/chats/ui/chat_view/desktop_composer_trailing_action.h"
#include "features/chats/ui/chat_view/media_send_preview.h"
#include "platform/camera/fake_camera_capture.h"
#include "platform/files/fake_file_picker.h"
#include "test_registry.h"
#include "theme_rows.h"
#include "widgets/snackbar_helper.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QStandardPaths>

namespace {


// Answers every review with what it was given, or cancels; records what it was shown.
class RecordingPreview final : public MediaSendPreview {
public:
    // Has no suspension point of its own, and the files are recorded before the cancel check, so
    // `shown` counts cancelled reviews too.
    QCoro::Task<std::optional<MediaSendRequest>> review(QWidget *, QStringList files) override
    {
        shown.append(files);
        if (cancel)
            co_return std::nullopt;
        // The caption is a text no test types, so finding it as the body of a post proves that the
        // review's answer was used and not just the picked files.
        co_return MediaSendRequest{.files = files, .captions = {QStringLiteral("from the review")}};
    }
    QList<QStringList> shown;
    bool cancel = false;
};

// The three fakes are declared before `f` because its deps point at them: members are destroyed in
// reverse order, so the view and its window go first.
struct AttachChat {
    AttachChat()
    {
        // The fakes are set before the view opens, so it never sees the deps without them.
        f.deps().filePicker = &picker;
        f.deps().camera = &camera;
        f.deps().mediaPreview = &preview;
        chat = &f.emptyConversation(ChatViewFixture::kPeer);
        view = &f.open(*chat, ChatViewFixture::kPeer);
        QTRY_VERIFY(!view->state().isLoading);
        // The active toast is global, not part of the window. It is cleared here and in the
        // destructor so that no test reads the message of another.
        SnackbarHelper::removeCurrent();
    }
    ~AttachChat() { SnackbarHelper::removeCurrent(); }

    [[nodiscard]] QString file(const QString &name) const
    {
        const QString path = f.sandbox.path(name);
        QFile out(path);
        if (!out.open(QIODevice::WriteOnly))
            qFatal("cannot write %s", qPrintable(path));
        // Only a .png gets real image data that can be decoded; other names get 1024 filler bytes,
        // so their type shows in the suffix alone.
        if (name.endsWith(u".png")) {
            QImage picture(120, 90, QImage::Format_RGB32);
            picture.fill(QColor(0x3A, 0x86, 0xC8));
            picture.save(&out, "PNG");
        } else {
            out.write(QByteArray(1024, 'd'));
        }
        return path;
    }
    [[nodiscard]] QList<StandRequest> posts() { return f.requests(QStringLiteral("POST"), QStringLiteral("/conversations/%1/messages").arg(chat->id)); }

    FakeFilePicker picker;
    FakeCameraCapture camera;
    RecordingPreview preview;
    ChatViewFixture f;
    StandChatWorld::Chat *chat = nullptr;
    ChatView *view = nullptr;
};

// The folder a picker should open in: the user's own for the kind, else home.
QString userFolder(QStandardPaths::StandardLocation location)
{
    // Qt names the folder even where it does not exist, as on a bare build machine, hence the
    // check.
    const QString folder = QStandardPaths::writableLocation(location);
    return QDir(folder).exists() ? folder : QDir::homePath();
}

} // namespace

class ChatAttachmentsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Documents and audio wait in the strip with the send button; removing the last one with an
    // empty field brings the microphone back. Nothing is sent until the user sends.
    void pickedFilesWaitInTheStrip()
    {
        AttachChat c;
        c.picker.addChoice({c.file(QStringLiteral("plan.pdf"))});
        c.picker.addChoice({c.file(QStringLiteral("song.mp3")), c.file(QStringLiteral("talk.opus"))});
        // An empty choice stands for a dialog closed without picking; it answers the third pick
        // below.
        c.picker.addChoice({});
        c.view->attachments().pickFiles();
        // Waiting here before the next pick keeps the order fixed: plan.pdf, song.mp3, talk.opus.
        QTRY_COMPARE(c.view->state().pendingFiles.size(), 1);
        c.view->attachments().pickAudio();
        QTRY_COMPARE(c.view->state().pendingFiles.size(), 3);
        c.view->attachments().pickAudio(); // cancelled
        // The count is 3 before and after, so comparing at once would pass even if the cancelled
        // pick added something later.
        c.f.settled();
        QCOMPARE(c.view->state().pendingFiles.size(), 3);
        QCOMPARE(c.picker.requests()[0].extensions, QStringList());
        QCOMPARE(c.picker.requests()[1].extensions, ChatAttachmentController::kAudioExtensions);
        QCOMPARE(c.picker.requests()[0].folder, userFolder(QStandardPaths::DocumentsLocation));
        QCOMPARE(c.picker.requests()[1].folder, userFolder(QStandardPaths::MusicLocation));
        QVERIFY(c.view->pendingFilesStrip()->isVisible());
        QCOMPARE(c.view->pendingFilesStrip()->files(), c.view->state().pendingFiles);
        QCOMPARE(c.view->trailingAction()->currentKey(), QStringLiteral("send"));

        // Index 1 is song.mp3, so plan.pdf and talk.opus remain.
        auto *remove = qobject_cast<QAbstractButton *>(c.view->pendingFilesStrip()->removeButton(1));
        QVERIFY(remove);
        remove->click();
        QCOMPARE(c.view->state().pendingFiles.size(), 2);
        QVERIFY(c.view->state().pendingFiles.last().endsWith(u"talk.opus"));
        c.view->attachments().removePendingFile(0);
        // Index 0 again: the first removal moved talk.opus to the front.
        c.view->attachments().removePendingFile(0);
        QVERIFY(!c.view->pendingFilesStrip()->isVisible());
        QCOMPARE(c.view->trailingAction()->currentKey(), QStringLiteral("mic"));
        QVERIFY(c.posts().isEmpty());
    }

    // Photos and videos from the dialog or the camera go through the review and out at once;
    // a cancelled review sends nothing; a failing camera says so.
    void mediaGoThroughTheReview()
    {
        AttachChat c;
        const QString photo = c.file(QStringLiteral("beach.png"));
        c.picker.addChoice({photo});
        c.view->attachments().pickPhotoOrVideo();
        QTRY_COMPARE(c.posts().size(), 1);
        QCOMPARE(c.picker.requests().first().extensions, ChatAttachmentController::kMediaExtensions);
        QCOMPARE(c.picker.requests().first().folder, userFolder(QStandardPaths::PicturesLocation));
        QCOMPARE(c.preview.shown, QList<QStringList>{{photo}});
        QCOMPARE(c.posts().first().json().value("body").toString(), QStringLiteral("from the review"));

        c.camera.setPhoto(c.file(QStringLiteral("camera.png")));
        c.preview.cancel = true;
        c.view->attachments().pickFromCamera();
        // The second entry proves the review was reached; settling afterwards gives a wrongly sent
        // message time to show up as a second post.
        QTRY_COMPARE(c.preview.shown.size(), 2);
        c.f.settled();
        QCOMPARE(c.posts().size(), 1);

        c.camera.setFailure(QStringLiteral("No camera found"));
        c.view->attachments().pickFromCamera();
        // There may be no toast yet while this is polled, so null reads as an empty text.
        QTRY_COMPARE(SnackbarHelper::activeToast() ? SnackbarHelper::activeToast()->message() : QString(),
                     QStringLiteral("Failed to open camera: No camera found"));
        // Still 2: a failed capture never reaches the review.
        QCOMPARE(c.preview.shown.size(), 2);
    }

    // Dropped files: local regular files only, into the strip, with the send button; nothing
    // is sent and the review does not open.
    void droppedFilesWait()
    {
        AttachChat c;
        c.view->setDragging(true);
        QVERIFY(c.view->showsDropOverlay());
        // Of the four paths, one names no file and one is a directory, which leaves a.pdf and
        // b.pdf in the order dropped.
        c.view->dropFiles({c.file(QStringLiteral("a.pdf")), c.f.sandbox.path(QStringLiteral("gone.pdf")), QDir::tempPath(), c.file(QStringLiteral("b.pdf"))});
        QVERIFY(!c.view->showsDropOverlay());
        QCOMPARE(c.view->state().pendingFiles.size(), 2);
        QVERIFY(c.view->state().pendingFiles.first().endsWith(u"a.pdf") && c.view->state().pendingFiles.last().endsWith(u"b.pdf"));
        QCOMPARE(c.view->trailingAction()->currentKey(), QStringLiteral("send"));
        c.f.settled();
        QVERIFY(c.preview.shown.isEmpty() && c.posts().isEmpty());

        // The send button sends them with the text, and the strip empties at once.
        QTest::keyClicks(c.view->messageField(), QStringLiteral("both plans"));
        c.view->sendMessage();
        // Checked without waiting: the list must be empty when sendMessage() returns, not once the
        // upload is done.
        QVERIFY(c.view->state().pendingFiles.isEmpty());
        QVERIFY(!c.view->pendingFilesStrip()->isVisible());
        QTRY_COMPARE(c.posts().size(), 1);
        // Both files travel in one message, so there is one post with two attachment entries.
        QCOMPARE(c.posts().first().json().value("attachments").toArray().size(), 2);
    }

    void pendingStripPictures_data()
    {
        addThemeRows();
    }
    void pendingStripPictures()
    {
        const ThemeRow theme = useThemeRow();
        {
            // The inner block destroys the chat and its window while `theme` is still alive.
            AttachChat c;
            c.view->dropFiles({c.file(QStringLiteral("holiday.png")), c.file(QStringLiteral("Quarterly report.pdf")), c.file(QStringLiteral("clip.mp4")),
                               c.file(QStringLiteral("voice.m4a"))});
            QTest::keyClicks(c.view->messageField(), QStringLiteral("Files for Friday"));
            // Waits out the button's fade plus 100 ms, so the picture does not catch it half
            // drawn.
            QTest::qWait(DesktopComposerTrailingAction::kFadeMs + 100);
            saveScreenshot(&c.f.window, theme.picture(QStringLiteral("chat_pending_files")));
        }
    }
};

CORVESSA_TEST(ChatAttachmentsTest)
#include "tst_chat_attachments.moc"
