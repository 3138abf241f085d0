/*
 * Shows the call-waiting dialog with a readable picture, no address, a file of plain text and a
 * missing file, and tells picture from placeholder by one pixel of the avatar. ImageLoader works
 * in the background, so the tests wait for its result before judging the dialog. The pixel is read
 * once straight after construction and again after loading, and only the readable picture may
 * change it.
 */
#include "core/media/image_loader.h"
#include "features/calls/ui/call_waiting_dialog.h"
#include "test_registry.h"
#include "test_support.h"
#include "theme_rows.h"
#include "widgets/centred_modal.h"

#include <QLabel>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QColor kPictureTeal(0x12, 0x8C, 0x7E);

// A caller's picture as the service stores one: a photo-sized file, teal with a lighter disc.
QString writeCallerPicture(const QTemporaryDir &dir)
{
    // The disc spans y 90 to 310 of 480, which leaves the strip at the bottom plain teal for the
    // pixel check.
    QImage picture(640, 480, QImage::Format_RGB32);
    picture.fill(kPictureTeal);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xF2, 0xC6, 0x9B));
    p.drawEllipse(QPointF(320, 200), 90, 110);
    // Painting has to be finished before the image is saved.
    p.end();
    const QString path = dir.filePath(QStringLiteral("ben.png"));
    picture.save(path);
    return path;
}

// Central only from left to right: the sample lies 8 pixels above the lower edge, away from the
// lighter disc.
QColor waitingAvatarCentre(const CallWaitingDialog &dialog)
{
    const QImage avatar = dialog.findChild<QLabel *>(QStringLiteral("callWaitingAvatar"))->pixmap().toImage();
    return avatar.pixelColor(avatar.width() / 2, avatar.height() - 8);
}

} // namespace

// The waiting caller's picture: decoded off the UI thread by the shared loader and cut to the
// circle; the initial shows while there is none, and when it cannot be read.
class CallWaitingPictureTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void theCallersPicture_data()
    {
        QTest::addColumn<QString>("avatar");
        QTest::addColumn<bool>("shown");
        QTest::newRow("a picture") << QStringLiteral("picture") << true;
        QTest::newRow("no address") << QString() << false;
        QTest::newRow("a file that is no picture") << QStringLiteral("text") << false;
        QTest::newRow("a file that is not there") << QStringLiteral("missing") << false;
    }
    void theCallersPicture()
    {
        QFETCH(QString, avatar);
        QFETCH(bool, shown);
        QTemporaryDir dir;
        std::optional<QString> url;
        if (avatar == u"picture") {
            url = writeCallerPicture(dir);
        } else if (avatar == u"text") {
            // The name promises a PNG but the content does not decode, so the failure comes from
            // reading the file and not from its name.
            url = dir.filePath(QStringLiteral("ben.png"));
            QFile file(*url);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("not a picture");
        } else if (avatar == u"missing") {
            url = dir.filePath(QStringLiteral("gone.png"));
        }
        ImageLoader images;
        CallWaitingDialog dialog({.callerName = QStringLiteral("Ben Sample"), .avatarUrl = url, .callType = QStringLiteral("video")}, false, &images);
        // Taken before the event loop has run, so a picture loaded in the background cannot have
        // arrived yet.
        const QColor placeholder = waitingAvatarCentre(dialog);
        if (url) {
            const QSize size(160, 160);
            // Waits on whichever outcome comes. Without a cached image the loader must report
            // failure; once one is cached, the dialog itself must show it.
            QTRY_VERIFY(images.cached(*url, size).isNull() ? images.failed(*url, size) : dialog.showsPicture());
        }
        // Lets the dialog handle notices still queued, so that a late change would be seen by the
        // checks below.
        QCoreApplication::processEvents();
        QCOMPARE(dialog.showsPicture(), shown);
        const QColor centre = waitingAvatarCentre(dialog);
        QCOMPARE(centre == placeholder, !shown);
        // Scaling may shift the colour a little: red may differ from 18 and green from 140 by at
        // most 7.
        if (shown)
            QVERIFY2(std::abs(centre.red() - kPictureTeal.red()) < 8 && std::abs(centre.green() - kPictureTeal.green()) < 8, qPrintable(centre.name()));
    }

    void looks_data() { addThemeRows(); }
    void looks()
    {
        const ThemeRow theme = useThemeRow();
        QTemporaryDir dir;
        // Declared before the window so that it is destroyed after it; the dialog inside the
        // window holds a pointer to the loader.
        ImageLoader images;
        QWidget window;
        window.resize(720, 480);
        window.setAutoFillBackground(true);
        QPalette palette = window.palette();
        palette.setColor(QPalette::Window, theme.dark ? QColor(0x0B, 0x14, 0x1A) : QColor(0xEF, 0xEA, 0xE2));
        window.setPalette(palette);
        window.show();
        CentredModal *modal = CallWaitingDialog::open(
            &window, {.callerName = QStringLiteral("Ben Sample"), .avatarUrl = writeCallerPicture(dir), .callType = QStringLiteral("video")}, &images, {}, {});
        auto *dialog = qobject_cast<CallWaitingDialog *>(modal->content());
        QVERIFY(dialog);
        // A screenshot taken earlier could show the initial instead of the picture.
        QTRY_VERIFY(dialog->showsPicture());
        saveScreenshot(&window, theme.picture(QStringLiteral("call_waiting_picture")));
        modal->finish(CentredModal::kNoAnswer);
    }
};

CORVESSA_TEST(CallWaitingPictureTest)

#include "tst_call_waiting_picture.moc"
