/*
 * Compares the program's own glyph reader with Qt Svg, which serves as the reference. Each source
 * is drawn by both, tinted with the same ink, laid on white and compared pixel by pixel with a
 * tolerance for antialiased edges. The sources are the real shell and media glyphs, plus
 * hand-written path data covering number formats, commands and arcs. A last group checks that
 * sources outside the supported subset are refused with a reason. A sheet of both renderings is
 * saved first, for viewing only.
 */
#include "features/media_gallery/ui/media_glyphs.h"
#include "test_registry.h"
#include "test_support.h"
#include "widgets/glyph_drawing.h"
#include "widgets/shell_glyphs.h"

#include <QPainter>
#include <QSvgRenderer>
#include <QTest>

namespace {

constexpr QRgb kInk = qRgb(0x1f, 0x4e, 0xd8);

// A glyph as the glyph sets drew it with Qt Svg: rendered antialiased, then tinted.
QImage drawnByQtSvg(const QByteArray &source, int pixels)
{
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, and the tinting below keeps whatever alpha it finds, so
    // leftovers would show up as ink.
    image.fill(Qt::transparent);
    QSvgRenderer renderer(source);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    renderer.render(&p, QRectF(0, 0, pixels, pixels));
    // SourceIn keeps the alpha already in the image and replaces the colour, so the fill turns the
    // drawing into ink whatever colours the source names, and leaves empty pixels empty.
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.fillRect(image.rect(), QColor(kInk));
    return image;
}

QImage drawnByReader(const QByteArray &source, int pixels)
{
    return GlyphDrawing::tinted(source, QSize(pixels, pixels), QColor(kInk));
}

// What a user sees: the tinted glyph on a white surface.
QImage onWhite(const QImage &glyph)
{
    QImage surface(glyph.size(), QImage::Format_RGB32);
    surface.fill(Qt::white);
    // The temporary painter is destroyed at the end of this statement, so painting has finished
    // before the surface is returned.
    QPainter(&surface).drawImage(0, 0, glyph);
    return surface;
}

// Every glyph of a set: its enumeration counted up until a value draws no element.
template <typename Glyph>
QList<QByteArray> everySource(QByteArray (*source)(Glyph))
{
    QList<QByteArray> sources;
    for (int i = 0;; ++i) {
        QByteArray drawing = source(static_cast<Glyph>(i));
        // An svg element with nothing in it has two '<', one in its opening and one in its closing
        // tag; a single path or circle makes three. The count stops at the first value without a
        // shape, so the enumeration has to run from 0 without gaps, and a glyph with an empty
        // drawing would hide those after it.
        if (drawing.count('<') <= 2)
            return sources;
        sources << drawing;
    }
}

QByteArray stroked(const char *pathData)
{
    // The data is put between single quotes, so it must not contain one itself. The 24 by 24 box
    // is the space the coordinates in the rows below are written for.
    return QByteArray("<svg viewBox='0 0 24 24'><path d='") + pathData
        + QByteArray("' fill='none' stroke='#000' stroke-width='1.5' stroke-linejoin='round'/></svg>");
}

// Antialiased edges part by up to a tenth of the ink where two curve approximations of a corner
// cover a pixel differently; a missing, moved or thicker stroke parts by far more.
constexpr int kEdgeTolerance = 32;

} // namespace

class GlyphDrawingTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Both glyph sets side by side with Qt Svg's pictures of them, for a person to look at.
    void initTestCase()
    {
        const QList<QByteArray> sources = everySource(&ShellGlyphs::source) + everySource(&MediaGlyphs::source);
        constexpr int kCell = 48;
        constexpr int kPerRow = 12;
        // Rounds up so that a partly filled last row gets its space: 13 glyphs give (13 + 11) / 12
        // = 2 rows.
        const int rows = static_cast<int>((sources.size() + kPerRow - 1) / kPerRow);
        QImage sheet(kPerRow * kCell * 2 + kPerRow * 8, rows * (kCell + 8), QImage::Format_RGB32);
        sheet.fill(Qt::white);
        QPainter p(&sheet);
        for (qsizetype i = 0; i < sources.size(); ++i) {
            // Each glyph takes two 48 px pictures and an 8 px gap, 104 px across and 56 px down.
            // Glyph 13 is in column 1 of row 1, so its pair starts at (104, 56), with the reader's
            // picture left and Qt Svg's right.
            const QPoint cell(static_cast<int>(i % kPerRow) * (kCell * 2 + 8), static_cast<int>(i / kPerRow) * (kCell + 8));
            p.drawImage(cell, drawnByReader(sources[i], kCell));
            p.drawImage(cell + QPoint(kCell, 0), drawnByQtSvg(sources[i], kCell));
        }
        // The painter is ended explicitly because it would otherwise still be active on the sheet
        // while the sheet is being saved.
        p.end();
        saveScreenshot(sheet, QStringLiteral("glyphs_beside_qt_svg"));
    }

    void everyGlyphLooksAsQtSvgDrewIt_data()
    {
        QTest::addColumn<QByteArray>("source");
        QTest::addColumn<int>("pixels");
        const std::pair<const char *, QList<QByteArray>> sets[] = {
            {"shell", everySource(&ShellGlyphs::source)},
            {"media", everySource(&MediaGlyphs::source)},
        };
        // Each glyph gets two rows, one at 18 and one at 40 pixels, and the row name gives the
        // set, the glyph's enumeration value and the size, such as "shell 3 at 18 px", so a
        // failure points at one drawing.
        for (const auto &[set, sources] : sets)
            for (qsizetype glyph = 0; glyph < sources.size(); ++glyph)
                for (const int pixels : {18, 40})
                    QTest::addRow("%s %d at %d px", set, static_cast<int>(glyph), pixels) << sources[glyph] << pixels;
    }
    void everyGlyphLooksAsQtSvgDrewIt()
    {
        QFETCH(QByteArray, source);
        QFETCH(int, pixels);
        QVERIFY2(GlyphDrawing::read(source).isValid(), qPrintable(GlyphDrawing::read(source).error()));
        const QImage ours = onWhite(drawnByReader(source, pixels));
        const QImage qtSvg = onWhite(drawnByQtSvg(source, pixels));
        QImage blank(ours.size(), QImage::Format_RGB32);
        blank.fill(Qt::white);
        // Guards the comparison below: if both renderers drew nothing, the two white images would
        // match and the row would pass.
        QVERIFY2(pixelsApart(ours, blank, kEdgeTolerance) > 0, "the glyph drew nothing");
        QCOMPARE(pixelsApart(ours, qtSvg, kEdgeTolerance), 0);
    }

    // Path data written every way SVG allows, drawn as Qt Svg draws `reference` (the same data
    // unless Qt Svg's own reading of it is what differs).
    void pathDataDrawsAsWritten_data()
    {
        QTest::addColumn<QByteArray>("pathData");
        QTest::addColumn<QByteArray>("reference");
        // Several rows depend on where the current point is. After "M4 4h6v6h-6z" it is back at
        // (4, 4), so "m8 8" starts the second square at (12, 12); counted from the last corner,
        // (4, 10), it would start at (12, 18). In "compact numbers", "4.5.5-.5 6.5" is four
        // numbers, since a second dot or a minus sign ends the number before it. The arc with
        // radii of 2 spans 16 units, so its radii have to grow to 8.
        const std::pair<const char *, const char *> sameData[] = {
            {"compact numbers", "M3 4.5l4.5.5-.5 6.5L20.5 12.5.5 20"},
            {"signs as separators", "M3 3l6-1-2 8 12-3-7 13"},
            {"exponents", "M.3e1 4L2e1 4 2E1 2.0e1"},
            {"commas", "M4,4 L20,4,20,20 L4 , 20z"},
            {"moveto's pairs are linetos", "M4 4 20 4 20 20 4 20z"},
            {"relative moveto's pairs are relative linetos", "m4 4 16 0 0 16-16 0z"},
            {"horizontal and vertical", "M4 4H20V12h-8v8H4V4"},
            {"cubics repeated", "M2 12c2-6 4-6 5 0 1 6 3 6 5 0C13 6 15 6 17 12"},
            {"smooth cubics after a cubic", "M2 12C3 4 8 4 8 12S13 20 14 12s5-8 8 0"},
            {"smooth cubic after a line", "M2 12L6 12S10 4 14 12"},
            {"quadratics and smooth ones", "M2 12Q5 3 8 12T14 12t6 0"},
            {"smooth quadratic after a cubic", "M2 12C4 4 6 4 8 12T16 12"},
            {"small arc, sweep 0", "M8 12A6 4 30 0 0 16 12"},
            {"small arc, sweep 1", "M8 12A6 4 30 0 1 16 12"},
            {"large arc, sweep 0", "M8 12A6 4 30 1 0 16 12"},
            {"large arc, sweep 1", "M8 12A6 4 30 1 1 16 12"},
            {"relative arcs", "M4 8a3 3 0 0 1 6 0a3 5 -20 1 0 6 6"},
            {"arc radii too small for its ends", "M4 12a2 2 0 0 1 16 0"},
            {"relative moveto after a close", "M4 4h6v6h-6zm8 8h6v6h-6z"},
            {"line after a close starts at the subpath", "M4 4h8v8zl10 4"},
            {"curve after a close starts at the subpath", "M4 4h8v8zc6 0 8 4 8 12"},
        };
        for (const auto &[name, data] : sameData)
            QTest::newRow(name) << stroked(data) << stroked(data);
        // With a zero radius the arc becomes a straight line from (4, 12) to (20, 12), which the
        // reference spells as h16.
        QTest::newRow("arc with a zero radius is a line") << stroked("M4 12a0 5 0 0 1 16 0") << stroked("M4 12h16");
        // Arc flags are one digit each and need no separator: "1012 0" reads as flag 1, flag 0,
        // then the end point 12, 0. Read as an ordinary number it would be 1012.
        QTest::newRow("arc flags touching their neighbours") << stroked("M6 12a6 6 0 1012 0") << stroked("M6 12a6 6 0 1 0 12 0");
        QTest::newRow("rect corner radius from ry alone")
            << QByteArray("<svg viewBox='0 0 24 24'><rect x='3' y='5' width='18' height='14' ry='5' fill='none' stroke='#000'/></svg>")
            << QByteArray("<svg viewBox='0 0 24 24'><rect x='3' y='5' width='18' height='14' rx='5' ry='5' fill='none' stroke='#000'/></svg>");
        // A corner radius is limited to half the side: the width of 18 caps rx at 9, while ry
        // stays 3, being under half of 14.
        QTest::newRow("rect corner radius beyond half its side")
            << QByteArray("<svg viewBox='0 0 24 24'><rect x='3' y='5' width='18' height='14' rx='12' ry='3' fill='#000'/></svg>")
            << QByteArray("<svg viewBox='0 0 24 24'><rect x='3' y='5' width='18' height='14' rx='9' ry='3' fill='#000'/></svg>");
        // Both squares run in the same direction, so the default nonzero rule would fill the inner
        // one as well; only the even-odd rule leaves it open.
        QTest::newRow("even-odd fill leaves the hole")
            << QByteArray("<svg viewBox='0 0 24 24'><path fill-rule='evenodd' d='M3 3h18v18H3zM8 8h8v8H8z'/></svg>")
            << QByteArray("<svg viewBox='0 0 24 24'><path fill-rule='evenodd' d='M3 3h18v18H3zM8 8h8v8H8z'/></svg>");
        QTest::newRow("default fill, miter join and butt cap")
            << QByteArray("<svg viewBox='0 0 24 24'><path d='M4 20L12 4l3 14' stroke='#000' stroke-width='2'/></svg>")
            << QByteArray("<svg viewBox='0 0 24 24'><path d='M4 20L12 4l3 14' stroke='#000' stroke-width='2'/></svg>");
    }
    void pathDataDrawsAsWritten()
    {
        QFETCH(QByteArray, pathData);
        QFETCH(QByteArray, reference);
        QVERIFY2(GlyphDrawing::read(pathData).isValid(), qPrintable(GlyphDrawing::read(pathData).error()));
        // At 24 pixels one unit of the box is one pixel; 64 scales it by a fraction, so edges fall
        // between pixels.
        for (const int pixels : {24, 64})
            QCOMPARE(pixelsApart(onWhite(drawnByReader(pathData, pixels)), onWhite(drawnByQtSvg(reference, pixels)), kEdgeTolerance), 0);
    }

    // A source beyond the reader's words is refused with the reason, not drawn in part.
    void sourcesOutsideTheSubsetAreRefused_data()
    {
        QTest::addColumn<QByteArray>("source");
        QTest::addColumn<QString>("reason");
        // A valid circle comes before the faulty part, so a reader that kept what it had
        // understood so far would come back with a drawing instead of a refusal.
        const auto svg = [](const char *body) {
            return QByteArray("<svg viewBox='0 0 24 24'><circle cx='12' cy='12' r='3'/>") + body + QByteArray("</svg>");
        };
        QTest::newRow("element") << svg("<ellipse cx='12' cy='12' rx='4' ry='2'/>") << "<ellipse>";
        QTest::newRow("group") << svg("<g><path d='M1 1h4'/></g>") << "<g>";
        QTest::newRow("element inside a shape") << svg("<path d='M1 1h4'><title>t</title></path>") << "<title> inside";
        QTest::newRow("attribute") << svg("<path d='M1 1h4' transform='rotate(9)'/>") << "transform on <path>";
        // Written out in full because the helper fixes the attributes of the svg element, which is
        // where this fault has to be.
        QTest::newRow("attribute on svg") << QByteArray("<svg viewBox='0 0 24 24' width='24'></svg>") << "width on <svg>";
        QTest::newRow("paint server") << svg("<path d='M1 1h4' fill='url(#shade)'/>") << "fill=\"url(#shade)\"";
        QTest::newRow("unit") << svg("<path d='M1 1h4' stroke='#000' stroke-width='2px'/>") << "stroke-width=\"2px\"";
        QTest::newRow("cap") << svg("<path d='M1 1h4' stroke='#000' stroke-linecap='arrow'/>") << "stroke-linecap=\"arrow\"";
        QTest::newRow("path command") << svg("<path d='M1 1h4R2 2'/>") << "path command 'R'";
        QTest::newRow("missing coordinate") << svg("<path d='M1 1L2'/>") << "a number expected";
        QTest::newRow("lone point") << svg("<path d='M1 1L2 .'/>") << "a number expected";
        // The fourth arc value is a flag and may only be 0 or 1; here it is 2.
        QTest::newRow("arc flag") << svg("<path d='M1 1a2 2 0 2 0 4 4'/>") << "an arc flag";
        QTest::newRow("no move first") << svg("<path d='L1 1'/>") << "does not start with a move";
        QTest::newRow("missing radius") << svg("<circle cx='4' cy='4'/>") << "<circle> without r";
        QTest::newRow("not XML") << svg("<path d=\"M1 1h4\"") << "";
    }
    void sourcesOutsideTheSubsetAreRefused()
    {
        QFETCH(QByteArray, source);
        QFETCH(QString, reason);
        const GlyphDrawing drawing = GlyphDrawing::read(source);
        QVERIFY(!drawing.isValid());
        // The expected reason is a fragment of the message, so the wording around it may change.
        // It names the offending element, attribute or command, and the whole message is printed
        // when the fragment is absent.
        QVERIFY2(drawing.error().contains(reason), qPrintable(drawing.error()));
    }
};

CORVESSA_TEST(GlyphDrawingTest)
#include "tst_glyph_drawing.moc"
