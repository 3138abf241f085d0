/*
 * Paints the same bubble twice, once from pieces and once from paths, and requires the two images
 * to agree. Each data row gives a rectangle, corner radii, a pixel ratio and a shadow choice; the
 * test slot builds one frame from them and hands it to the painting helper both ways. Only the
 * paint function differs between the passes, so a difference between the images comes from how the
 * frame was drawn.
 */
#include "test_registry.h"
#include "test_support.h"
#include "widgets/history/bubble_frame.h"

#include <QImage>
#include <QPainter>
#include <QTest>

using Corners = MessageBubbleRules::BubbleCorners;

namespace {

QImage painted(const BubbleFrame &frame, double dpr, bool fromPieces)
{
    // The canvas is 260 by 140 in logical units, so a ratio of 1.5 gives 390 by 210 device pixels.
    // A row's rectangle, moved down by 7, has to fit inside it, since whatever is clipped away is
    // not compared.
    QImage image((QSizeF(260, 140) * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(QColor(0xEF, 0xEA, 0xE2));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(0, 7); // as a row below the top of the list is painted
    if (fromPieces)
        paintBubbleFrame(painter, frame);
    else
        paintBubbleFramePaths(painter, frame);
    return image;
}

} // namespace

// A bubble's frame drawn from kept pieces looks as the rounded paths draw it, wherever the bubble
// sits within a pixel, whatever its corners, at any pixel ratio.
class BubbleFrameTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void piecesLookLikeThePaths_data()
    {
        QTest::addColumn<QRectF>("rect");
        QTest::addColumn<Corners>("corners");
        QTest::addColumn<double>("dpr");
        QTest::addColumn<bool>("shadow");
        const Corners first{12, 12, 14, 3};
        const Corners continued{6, 6, 6, 6};
        QTest::newRow("whole pixels") << QRectF(20, 10, 180, 44) << first << 1.0 << true;
        QTest::newRow("fractional edges") << QRectF(20.5, 10.25, 173.3, 41.6) << first << 1.0 << true;
        QTest::newRow("continued cluster, no shadow") << QRectF(8, 30, 64, 30) << continued << 1.0 << false;
        QTest::newRow("hi-dpi") << QRectF(20, 10.5, 150.5, 50.3) << first << 2.0 << true;
        QTest::newRow("one and a half") << QRectF(12.3, 9, 120, 60) << first << 1.5 << true;
        QTest::newRow("just above its corners") << QRectF(20, 20, 33, 33) << first << 1.0 << true;
        // At 18 wide the rectangle is narrower than two radii of 12 side by side, which need 24.
        QTest::newRow("smaller than its corners") << QRectF(20, 20, 18, 20) << first << 1.0 << true;
    }
    void piecesLookLikeThePaths()
    {
        QFETCH(QRectF, rect);
        QFETCH(Corners, corners);
        QFETCH(double, dpr);
        QFETCH(bool, shadow);
        const BubbleFrame frame{rect, corners, QColor(0xD9, 0xFD, 0xD3), shadow ? QColor(11, 20, 26, 33) : QColor(Qt::transparent)};
        const QImage paths = painted(frame, dpr, false);
        const QImage pieces = painted(frame, dpr, true);
        QVERIFY(paths != QImage(paths.size(), paths.format())); // something was drawn
        QCOMPARE(pixelsApart(paths, pieces, 2), 0);
    }
};

CORVESSA_TEST(BubbleFrameTest)
#include "tst_bubble_frame.moc"
