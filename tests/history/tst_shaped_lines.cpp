/*
 * Draws one text twice, through drawShapedLine and through QPainter::drawText, and fails when
 * pixelsApart finds a difference between the two images. The data rows supply font, box height and
 * horizontal alignment; the test body moves the box across a pixel in eighths and renders both
 * ways at each step. Both renderings share canvas size, pen and box, so a mismatch can only come
 * from how the text is laid out or painted.
 */
#include "test_registry.h"
#include "test_support.h"
#include "widgets/desktop_typography.h"
#include "widgets/kept_lines.h"

#include <QImage>
#include <QPainter>
#include <QTest>

namespace {

QImage drawn(const QRectF &box, Qt::Alignment alignment, const QString &text, const QFont &font, bool kept)
{
    QImage image(160, 40, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setPen(Qt::black);
    if (kept) {
        drawShapedLine(painter, box, alignment, text, font);
    } else {
        painter.setFont(font);
        // Vertical centring is added on this side alone: drawShapedLine receives just the
        // horizontal flag, so the images agree only if it centres the line by itself.
        painter.drawText(box, alignment | Qt::AlignVCenter, text);
    }
    return image;
}

} // namespace

// Times, names, chips and quote lines are drawn from lines shaped once; they land on the pixels
// drawText would have used, wherever their box falls within a pixel.
class ShapedLinesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void drawLikeDrawText_data()
    {
        QTest::addColumn<QFont>("font");
        QTest::addColumn<double>("height");
        QTest::addColumn<int>("alignment");
        const auto sans = [](int weight, double size) { return DesktopTypography::_sans(Qt::black, weight, size).font; };
        QTest::newRow("time, left") << sans(400, 11) << 19.0 << int(Qt::AlignLeft);
        QTest::newRow("quote line, left") << sans(400, 13) << 19.0 << int(Qt::AlignLeft);
        QTest::newRow("chip, centred") << sans(400, 14) << 19.0 << int(Qt::AlignHCenter);
        QTest::newRow("name, right") << sans(700, 13) << 19.0 << int(Qt::AlignRight);
        const TextStyle title = DesktopTypography::listTitle(true, false);
        const TextStyle subtitle = DesktopTypography::listSubtitle(false, false);
        const TextStyle time = DesktopTypography::listTime(false, false);
        // The list styles give the box height themselves, so these rows follow a change to a
        // style's line height.
        QTest::newRow("chat title") << title.font << double(title.lineHeight()) << int(Qt::AlignLeft);
        QTest::newRow("chat preview") << subtitle.font << double(subtitle.lineHeight()) << int(Qt::AlignLeft);
        QTest::newRow("chat time") << time.font << double(time.lineHeight()) << int(Qt::AlignRight);
        QTest::newRow("badge") << sans(600, 11) << 20.0 << int(Qt::AlignHCenter);
    }
    void drawLikeDrawText()
    {
        QFETCH(QFont, font);
        QFETCH(double, height);
        QFETCH(int, alignment);
        const QString text = QStringLiteral("Sent at 09:41 👍");
        for (int step = 0; step < 8; ++step) {
            // Both edges move together by exact binary fractions: step 3 gives 0.375 and a box at
            // (10.375, 6.375).
            const double within = step / 8.0;
            const QRectF box(10 + within, 6 + within, 130, height);
            const auto flags = Qt::Alignment(alignment);
            QCOMPARE(pixelsApart(drawn(box, flags, text, font, true), drawn(box, flags, text, font, false), 8), 0);
        }
    }
};

CORVESSA_TEST(ShapedLinesTest)
#include "tst_shaped_lines.moc"
