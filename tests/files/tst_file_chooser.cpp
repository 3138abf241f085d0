#include "../chat_view/chat_view_fixture.h"
#include "fake_bus_services.h"
#include "fake_file_chooser_portal.h"
#include "features/chats/ui/chat_view/chat_attachment_controller.h"
#include "features/chats/ui/chat_view/media_send_preview.h"
#include "one_byte_file.h"
#include "platform/files/fake_file_picker.h"
#include "platform/files/xdg_file_chooser.h"
#include "platform/ui/qt_file_picker.h"
#include "test_registry.h"
#include "test_support.h"

#include <QDBusConnection>
#include <QDir>
#include <QFileDialog>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

namespace {

// Remembers the files of each review and sends nothing.
class ShownFilesPreview final : public MediaSendPreview {
public:
    QCoro::Task<std::optional<MediaSendRequest>> review(QWidget *, QStringList files) override
    {
        shown.append(files);
        co_return std::nullopt;
    }
    QList<QStringList> shown;
};

} // namespace

// Picking files: Qt's own dialog, then the desktop's chooser through the portal on a private
// session bus, first with no portal there and then with a fake one.
class FileChooserTest : public QObject {
    Q_OBJECT

    QTemporaryDir _dir;
    FakeBusServices _bus;
    FakeFileChooserPortal *_portal = nullptr;

    // The fake portal, put on the bus by the first test that needs it.
    FakeFileChooserPortal &portal()
    {
        if (!_portal) {
            _portal = new FakeFileChooserPortal;
            if (!_bus.publish(_portal, QStringLiteral("/org/freedesktop/portal/desktop"), QStringLiteral("org.freedesktop.portal.Desktop")))
                qFatal("the fake portal could not be published");
        }
        return *_portal;
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (!QDBusConnection::sessionBus().isConnected())
            QSKIP("needs a private session bus");
    }

    // Qt's dialog opens in the folder asked for, and the file the user accepts comes back.
    void qtDialogHandsTheChoiceBack()
    {
        const QString photo = makeFile(_dir, QStringLiteral("beach.png"));
        QWidget window;
        window.resize(900, 600);
        window.show();
        QtFilePicker picker;
        QStringList chosen;
        auto run = startPending([](QtFilePicker &p, QWidget *parent, QString folder, QStringList &out) -> QCoro::Task<> {
            const QStringList extensions{QStringLiteral("png")}; // named: g++ 12 cannot take a braced list inside a co_await
            out = co_await p.pickFiles(parent, QStringLiteral("Select photos or videos"), extensions, folder);
        }(picker, &window, _dir.path(), chosen));
        QFileDialog *dialog = nullptr;
        QTRY_VERIFY((dialog = window.findChild<QFileDialog *>()) && dialog->isVisible());
        QCOMPARE(dialog->directory().absolutePath(), QDir(_dir.path()).absolutePath());
        saveScreenshot(dialog, QStringLiteral("file_picker_qt_dialog"));
        dialog->selectFile(photo);
        QMetaObject::invokeMethod(dialog, "accept"); // the Open button: accept() is protected
        QTRY_VERIFY(run->done);
        QCOMPARE(chosen, QStringList{photo});
        QTRY_VERIFY(!window.findChild<QFileDialog *>()); // gone once read
    }

    // No portal on the bus: the fallback dialog opens, with the same title, filter and folder.
    void withoutAPortalTheFallbackOpens()
    {
        auto fallback = std::make_unique<FakeFilePicker>();
        FakeFilePicker &dialog = *fallback;
        const QString file = makeFile(_dir, QStringLiteral("plan.pdf"));
        dialog.addChoice({file});
        XdgFileChooser chooser(std::move(fallback));
        const QStringList chosen = await(chooser.pickFiles(nullptr, QStringLiteral("Select files"), {}, _dir.path()));
        QCOMPARE(chosen, QStringList{file});
        QCOMPARE(dialog.requests().size(), 1);
        QCOMPARE(dialog.requests().first().title, QStringLiteral("Select files"));
        QCOMPARE(dialog.requests().first().folder, _dir.path());
    }

    // The portal's answer is final: chosen files come back as paths, a cancel as nothing; only a
    // failing portal hands over to the fallback.
    void thePortalAnswers_data()
    {
        QTest::addColumn<uint>("code");
        QTest::addColumn<bool>("chosen");
        QTest::addColumn<bool>("fallbackOpens");
        QTest::newRow("chosen") << 0u << true << false;
        QTest::newRow("cancelled") << 1u << false << false;
        QTest::newRow("failed") << 2u << false << true;
    }
    void thePortalAnswers()
    {
        QFETCH(uint, code);
        QFETCH(bool, chosen);
        QFETCH(bool, fallbackOpens);
        const QString photo = makeFile(_dir, QStringLiteral("sunset shot.png"));
        portal().prepare(code, {QUrl::fromLocalFile(photo).toString()});
        auto fallback = std::make_unique<FakeFilePicker>();
        FakeFilePicker &dialog = *fallback;
        XdgFileChooser chooser(std::move(fallback));
        const qsizetype before = portal().calls().size();
        const QStringList files = await(chooser.pickFiles(nullptr, QStringLiteral("Select photos or videos"), {QStringLiteral("png"), QStringLiteral("mp4")},
                                                          _dir.path()));
        QCOMPARE(files, chosen ? QStringList{photo} : QStringList());
        QCOMPARE(dialog.requests().size(), fallbackOpens ? 1 : 0);
        QCOMPARE(portal().calls().size(), before + 1);
        const FakeFileChooserPortal::Call call = portal().calls().last();
        QCOMPARE(call.title, QStringLiteral("Select photos or videos"));
        QCOMPARE(call.folder, QFile::encodeName(_dir.path()) + '\0');
        QVERIFY(call.multiple);
        QCOMPARE(call.patterns, (QStringList{"*.png", "*.mp4"}));
    }

    // The chat's Gallery tile through the portal: the chosen photo is what the send preview
    // shows, and the chooser was asked to open in the user's pictures.
    void galleryReachesTheSendPreview()
    {
        ShownFilesPreview preview;
        XdgFileChooser chooser(std::make_unique<FakeFilePicker>());
        ChatViewFixture f;
        f.deps().filePicker = &chooser;
        f.deps().mediaPreview = &preview;
        StandChatWorld::Chat &chat = f.emptyConversation(ChatViewFixture::kPeer);
        ChatView &view = f.open(chat, ChatViewFixture::kPeer);
        QTRY_VERIFY(!view.state().isLoading);
        // The test's own home (the bus wrapper makes one) gets a pictures folder.
        const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
        QVERIFY(QDir().mkpath(pictures));
        const QString photo = makeFile(_dir, QStringLiteral("holiday.png"));
        portal().prepare(0, {QUrl::fromLocalFile(photo).toString()});
        view.attachments().pickPhotoOrVideo();
        QTRY_COMPARE(preview.shown, QList<QStringList>{{photo}});
        QCOMPARE(portal().calls().last().folder, QFile::encodeName(pictures) + '\0');
    }
};

CORVESSA_TEST(FileChooserTest)
#include "tst_file_chooser.moc"
