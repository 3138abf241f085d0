#include "features/chats/ui/history/bubble_text_block.h"
#include "test_registry.h"
#include "test_support.h"
#include "widgets/desktop_typography.h"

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
        QTest::addColumn<double>("size");
        QTest::addColumn<int>("alignment");
        QTest::newRow("time, left") << 11.0 << int(Qt::AlignLeft);
        QTest::newRow("quote line, left") << 13.0 << int(Qt::AlignLeft);
        QTest::newRow("chip, centred") << 14.0 << int(Qt::AlignHCenter);
        QTest::newRow("name, right") << 13.0 << int(Qt::AlignRight);
    }
    void drawLikeDrawText()
    {
        QFETCH(double, size);
        QFETCH(int, alignment);
        const QFont font = DesktopTypography::_sans(Qt::black, 400, size).font;
        const QString text = QStringLiteral("Sent at 09:41 👍");
        for (int step = 0; step < 8; ++step) {
            const double within = step / 8.0;
            const QRectF box(10 + within, 6 + within, 130, 19);
            const auto flags = Qt::Alignment(alignment);
            QCOMPARE(pixelsApart(drawn(box, flags, text, font, true), drawn(box, flags, text, font, false), 8), 0);
        }
    }
};

CORVESSA_TEST(ShapedLinesTest)
#include "tst_shaped_lines.moc"
