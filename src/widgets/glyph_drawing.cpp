/*
 * Reads a small subset of SVG into a list of shapes, each an outline with a pen and a brush, and
 * paints them scaled into a rectangle. GlyphDrawing::read() walks the XML: the root gives the view
 * box, and each child goes through readShape(), which checks its attributes, works out its style
 * and builds its outline, using PathDataReader and NumberScanner for path data. Input outside the
 * subset is refused by an exception rather than skipped; read() catches it, drops the shapes read
 * so far and keeps the reason as the error. The drawing can then be painted as it is, or used by
 * tinted() as a mask for one colour.
 */
#include "widgets/glyph_drawing.h"

#include <QPainter>
#include <QXmlStreamReader>

#include <cmath>
#include <numbers>
#include <optional>

namespace {

// Thrown inside the reader only; read() turns it into the drawing's error.
struct Refusal {
    // Ends up as the drawing's error text, so it should name the offending input.
    QString reason;
};

// Being noreturn lets functions such as geometryOf() and keyword() end in a refusal without a
// return value.
[[noreturn]] void refuse(QString reason)
{
    throw Refusal{std::move(reason)};
}

// Numbers and flags as SVG writes them: separated by white space and at most one comma, or by
// nothing where the next one cannot continue the last ("1.5.5" is 1.5 and .5, "2-3" is 2 and -3).
class NumberScanner {
public:
    explicit NumberScanner(QStringView text)
        : _text(text)
    {
    }

    [[nodiscard]] bool atEnd() const { return _at >= _text.size(); }
    // At the end this gives a null character, which equals no digit, sign, comma or command, so
    // callers can compare without testing atEnd() first.
    [[nodiscard]] QChar peek() const { return atEnd() ? QChar() : _text[_at]; }
    // Does no range check: call it only after atEnd() has returned false, as the loop in
    // PathDataReader::read() does.
    QChar take() { return _text[_at++]; }
    // Looks at one character only. A lone "-" passes here and is refused by number() afterwards.
    [[nodiscard]] bool atNumber() const
    {
        const QChar c = peek();
        return c.isDigit() || c == u'.' || c == u'-' || c == u'+';
    }

    void skipSpace()
    {
        while (!atEnd() && peek().isSpace())
            ++_at;
    }
    // Takes one comma at most, so in "1,,2" the second comma is left standing and number() refuses
    // it.
    void skipSeparator()
    {
        skipSpace();
        if (peek() == u',') {
            ++_at;
            skipSpace();
        }
    }

    // Finds where the number ends by hand, then converts that slice. For "1.5.5" the scan takes 1,
    // the point and 5, stops at the second point and returns 1.5; the next call starts at ".5".
    double number()
    {
        skipSeparator();
        const qsizetype start = _at;
        if (peek() == u'-' || peek() == u'+')
            ++_at;
        const qsizetype digitsFrom = _at;
        skipDigits();
        if (peek() == u'.') {
            ++_at;
            skipDigits();
        }
        // Refuses text with no digits: nothing after the sign, or a point alone. A single digit
        // also advances by one, which is why the character itself is checked.
        if (_at == digitsFrom || (_at == digitsFrom + 1 && _text[digitsFrom] == u'.'))
            refuse(QStringLiteral("a number expected at \"%1\"").arg(_text.mid(start, 12)));
        // The "e" belongs to the number only if a digit follows it, after an optional sign.
        // Otherwise _at stays before the "e", which is left for the caller to deal with.
        if (peek() == u'e' || peek() == u'E') {
            qsizetype exponent = _at + 1;
            if (exponent < _text.size() && (_text[exponent] == u'-' || _text[exponent] == u'+'))
                ++exponent;
            if (exponent < _text.size() && _text[exponent].isDigit()) {
                _at = exponent;
                skipDigits();
            }
        }
        return _text.sliced(start, _at - start).toDouble();
    }

    // An arc's flags are one digit each and may touch what follows ("a5 5 0 105 5").
    bool flag()
    {
        skipSeparator();
        const QChar c = peek();
        if (c != u'0' && c != u'1')
            refuse(QStringLiteral("an arc flag (0 or 1) expected at \"%1\"").arg(_text.mid(_at, 12)));
        // Steps over exactly one character. In "a5 5 0 105 5" the two flags take 1 and 0, and 5 5
        // remains as the end point; number() would have swallowed 105 whole.
        ++_at;
        return c == u'1';
    }

    [[nodiscard]] QStringView text() const { return _text; }

private:
    void skipDigits()
    {
        while (!atEnd() && peek().isDigit())
            ++_at;
    }

    QStringView _text;
    qsizetype _at = 0;
};

// An attribute holding one number and nothing else (no units: the glyphs are in grid units).
double wholeNumber(QStringView text, QAnyStringView name)
{
    // White space may surround the number, but "2px" leaves "px" unread and is refused.
    NumberScanner scanner(text);
    const double value = scanner.number();
    scanner.skipSpace();
    if (!scanner.atEnd())
        refuse(QStringLiteral("%1=\"%2\" is not a plain number").arg(name.toString(), text));
    return value;
}

// Takes the cosine and sine so that arcTo() computes them once; passing the sine negated turns the
// point back the other way.
QPointF rotated(QPointF p, double cosine, double sine)
{
    return {cosine * p.x() - sine * p.y(), sine * p.x() + cosine * p.y()};
}

// The signed angle from u to v, in radians.
double angleBetween(QPointF u, QPointF v)
{
    // The cross product and the dot product go to atan2, so the vectors need not have unit length
    // and the result lies between -pi and pi.
    return std::atan2(u.x() * v.y() - u.y() * v.x(), u.x() * v.x() + u.y() * v.y());
}

// An elliptical arc from the current point to `to`, as SVG states it (its two radii, the x axis'
// rotation in degrees and which of the four candidate arcs), turned into the centre, the start
// angle and the sweep, and drawn as cubic segments of at most a quarter turn each.
void arcTo(QPainterPath &path, QPointF from, QPointF to, double rx, double ry, double degrees, bool largeArc, bool sweep)
{
    // With equal ends half would be zero, and so would spread, which is divided by below.
    if (from == to)
        return;
    rx = std::abs(rx);
    ry = std::abs(ry);
    // A zero radius would also be divided by; SVG draws a straight line in this case.
    if (rx == 0 || ry == 0) {
        path.lineTo(to);
        return;
    }
    const double phi = qDegreesToRadians(degrees);
    const double cosine = std::cos(phi);
    const double sine = std::sin(phi);
    // Half the chord, turned into the ellipse's own axes. Seen from the chord's midpoint the arc
    // starts at half and ends at -half, which the formulas below rely on.
    const QPointF half = rotated((from - to) / 2, cosine, -sine);
    // Radii too small to join the ends grow, keeping their ratio, until they just do.
    const double lambda = half.x() * half.x() / (rx * rx) + half.y() * half.y() / (ry * ry);
    // Above 1 the ends lie too far apart for the radii. With both radii 5 and ends 20 apart, half
    // is 10 long, lambda is 4, and the radii double to 10, which just spans the gap.
    if (lambda > 1) {
        rx *= std::sqrt(lambda);
        ry *= std::sqrt(lambda);
    }
    const double rx2 = rx * rx;
    const double ry2 = ry * ry;
    const double spread = rx2 * half.y() * half.y() + ry2 * half.x() * half.x();
    // Once the radii have grown the numerator should be zero, but rounding can leave it slightly
    // negative; the max keeps the square root from yielding NaN.
    double factor = std::sqrt(std::max(0.0, (rx2 * ry2 - spread) / spread));
    // Two ellipses of this size pass through both ends, with centres on opposite sides of the
    // chord. The sign of factor picks one of them.
    if (largeArc == sweep)
        factor = -factor;
    const QPointF centreOnAxes(factor * rx * half.y() / ry, -factor * ry * half.x() / rx);
    const QPointF centre = rotated(centreOnAxes, cosine, sine) + (from + to) / 2;
    // Measuring from the centre and dividing by the radii puts both ends on a unit circle, where
    // their angles can be compared directly.
    const QPointF startOnCircle((half.x() - centreOnAxes.x()) / rx, (half.y() - centreOnAxes.y()) / ry);
    const QPointF endOnCircle((-half.x() - centreOnAxes.x()) / rx, (-half.y() - centreOnAxes.y()) / ry);
    const double start = angleBetween({1, 0}, startOnCircle);
    double extent = angleBetween(startOnCircle, endOnCircle);
    // angleBetween() gives the short way round, so a full turn is added or taken off when its
    // direction disagrees with the flag. A quarter turn of pi/2 with sweep clear becomes -3pi/2,
    // drawn in three segments.
    if (!sweep && extent > 0)
        extent -= 2 * std::numbers::pi;
    else if (sweep && extent < 0)
        extent += 2 * std::numbers::pi;

    const auto onEllipse = [&](double dx, double dy) { return centre + rotated(QPointF(rx * dx, ry * dy), cosine, sine); };
    // The small subtraction absorbs rounding: a half turn that comes out a hair above 2 quarters
    // still gives two segments, not three.
    const int segments = static_cast<int>(std::ceil(std::abs(extent) / (std::numbers::pi / 2) - 1e-9));
    const double step = extent / segments;
    // The usual length of the control arms for a cubic that follows a circle, about 0.552 for a
    // quarter turn. It carries the sign of step, so arcs in both directions work.
    const double handle = 4.0 / 3.0 * std::tan(step / 4);
    for (int i = 0; i < segments; ++i) {
        const double a = start + i * step;
        const double b = a + step;
        // The control points lie along the tangents, forward from the segment's start and back
        // from its end, which makes neighbouring segments join smoothly.
        const QPointF control1 = onEllipse(std::cos(a) - handle * std::sin(a), std::sin(a) + handle * std::cos(a));
        const QPointF control2 = onEllipse(std::cos(b) + handle * std::sin(b), std::sin(b) - handle * std::cos(b));
        // The last segment ends on the given point itself, not a computed one, so rounding cannot
        // separate the path from the reader's _current.
        const QPointF end = i + 1 == segments ? to : onEllipse(std::cos(b), std::sin(b));
        path.cubicTo(control1, control2, end);
    }
}

// Path data ("d") into a painter path: every command in its absolute and relative form, with
// implicit repeats (a moveto's further pairs are linetos) and the smooth curves' reflected
// control points.
class PathDataReader {
public:
    explicit PathDataReader(QStringView data)
        : _scanner(data)
    {
    }

    // Use a reader for one call only, since the scanner's position and the path are carried in its
    // fields. Empty data is refused here too, because peek() then gives a null character.
    QPainterPath read()
    {
        _scanner.skipSpace();
        if (_scanner.peek() != u'M' && _scanner.peek() != u'm')
            refuse(QStringLiteral("path data \"%1\" does not start with a move").arg(_scanner.text().left(12)));
        // Space is skipped before the end is tested; otherwise trailing white space would be taken
        // as a command.
        while (_scanner.skipSpace(), !_scanner.atEnd()) {
            QChar command = _scanner.take();
            if (command == u'Z' || command == u'z') {
                close();
                continue;
            }
            if (!QStringView(u"MmLlHhVvCcSsQqTtAa").contains(command))
                refuse(QStringLiteral("path command '%1' in \"%2\"").arg(command).arg(_scanner.text()));
            // The body runs once before looking for a number, so a command with its numbers
            // missing is refused by the scanner. "M0 0 5 5 5 0" moves to 0,0 and then, with the
            // command switched to L, draws lines to 5,5 and 5,0.
            do {
                segment(command);
                if (command == u'M')
                    command = u'L';
                else if (command == u'm')
                    command = u'l';
                _scanner.skipSeparator();
            } while (_scanner.atNumber());
        }
        return _path;
    }

private:
    // The coordinates are read in separate statements because C++ does not fix the order in which
    // function arguments are evaluated. Relative points are all measured from the segment's start,
    // as _current changes only when segment() ends.
    QPointF point(bool relative)
    {
        const double x = _scanner.number();
        const double y = _scanner.number();
        return relative ? _current + QPointF(x, y) : QPointF(x, y);
    }

    void segment(QChar command)
    {
        const bool relative = command.isLower();
        const char16_t kind = command.toUpper().unicode();
        // The move is held back until a segment really follows the close, so a final "z" adds no
        // stray subpath. A moveto needs none, as it makes its own.
        if (kind != u'M' && _closed)
            _path.moveTo(_current);
        _closed = false;
        // These stay empty unless this segment is a curve of their kind. Storing them at the end
        // is what makes a smooth curve after, say, a line start without a reflected control point.
        std::optional<QPointF> cubicControl;
        std::optional<QPointF> quadControl;
        QPointF to;
        switch (kind) {
        case u'M':
            to = point(relative);
            _path.moveTo(to);
            _subpathStart = to;
            break;
        case u'L':
            to = point(relative);
            _path.lineTo(to);
            break;
        case u'H':
            to = QPointF(_scanner.number() + (relative ? _current.x() : 0), _current.y());
            _path.lineTo(to);
            break;
        case u'V':
            to = QPointF(_current.x(), _scanner.number() + (relative ? _current.y() : 0));
            _path.lineTo(to);
            break;
        case u'C':
        case u'S': {
            // reflected() needs the previous segment's control point, so the field must not be
            // overwritten before this.
            const QPointF first = kind == u'C' ? point(relative) : reflected(_cubicControl);
            cubicControl = point(relative);
            to = point(relative);
            _path.cubicTo(first, *cubicControl, to);
            break;
        }
        case u'Q':
        case u'T':
            quadControl = kind == u'Q' ? point(relative) : reflected(_quadControl);
            to = point(relative);
            _path.quadTo(*quadControl, to);
            break;
        case u'A': {
            const double rx = _scanner.number();
            const double ry = _scanner.number();
            const double rotation = _scanner.number();
            const bool largeArc = _scanner.flag();
            const bool sweep = _scanner.flag();
            to = point(relative);
            arcTo(_path, _current, to, rx, ry, rotation, largeArc, sweep);
            break;
        }
        }
        _current = to;
        _cubicControl = cubicControl;
        _quadControl = quadControl;
    }

    // A smooth curve's first control point mirrors the previous curve's last one about the
    // current point; after any other segment it is the current point.
    QPointF reflected(const std::optional<QPointF> &previous) const
    {
        // With the current point at (4, 0) and the last control point at (3, 2), the mirrored one
        // is (5, -2).
        return previous ? 2 * _current - *previous : _current;
    }

    // After a close the pen is back at the subpath's start, and a segment other than a move
    // starts a new subpath there.
    void close()
    {
        _path.closeSubpath();
        // Relative commands after the close count from here: in "M1 1h4v4zm1 0" the second move
        // lands on 2,1.
        _current = _subpathStart;
        _closed = true;
        _cubicControl.reset();
        _quadControl.reset();
    }

    NumberScanner _scanner;
    QPainterPath _path;
    QPointF _current;
    QPointF _subpathStart;
    std::optional<QPointF> _cubicControl;
    std::optional<QPointF> _quadControl;
    bool _closed = false;
};

// An empty result means "none", which is different from a colour that cannot be parsed; the latter
// is refused.
std::optional<QColor> paint(QStringView value, QStringView name)
{
    if (value == u"none")
        return std::nullopt;
    const QColor colour = QColor::fromString(value);
    if (!colour.isValid())
        refuse(QStringLiteral("%1=\"%2\" is not a colour").arg(name, value));
    return colour;
}

// Pairs a word an attribute may hold with the Qt value it stands for.
template <typename Value>
struct Keyword {
    QStringView word;
    Value meaning;
};

// The words must match exactly, case included, and a value not in the list is refused rather than
// replaced by a default.
template <typename Value>
Value keyword(QStringView value, QStringView name, std::initializer_list<Keyword<Value>> words)
{
    for (const Keyword<Value> &word : words)
        if (value == word.word)
            return word.meaning;
    refuse(QStringLiteral("%1=\"%2\"").arg(name, value));
}

// What SVG draws with no presentation attribute: filled in black, not stroked, a stroke one unit
// wide with butt caps and mitred joins cut at four times its width.
GlyphDrawing::Shape shapeStyledBy(const QXmlStreamAttributes &attributes)
{
    std::optional<QColor> fill = QColor(Qt::black);
    std::optional<QColor> stroke;
    QPen pen(Qt::black, 1, Qt::SolidLine, Qt::FlatCap, Qt::SvgMiterJoin);
    pen.setMiterLimit(4);
    Qt::FillRule fillRule = Qt::WindingFill;
    // Geometry attributes match no branch and are passed over; readShape() has already refused
    // names it does not know.
    for (const QXmlStreamAttribute &attribute : attributes) {
        const QStringView name = attribute.name();
        const QStringView value = attribute.value();
        if (name == u"fill")
            fill = paint(value, name);
        else if (name == u"stroke")
            stroke = paint(value, name);
        else if (name == u"stroke-width")
            pen.setWidthF(wholeNumber(value, name));
        else if (name == u"stroke-linecap")
            pen.setCapStyle(keyword<Qt::PenCapStyle>(value, name, {{u"butt", Qt::FlatCap}, {u"round", Qt::RoundCap}, {u"square", Qt::SquareCap}}));
        else if (name == u"stroke-linejoin")
            pen.setJoinStyle(keyword<Qt::PenJoinStyle>(value, name, {{u"miter", Qt::SvgMiterJoin}, {u"round", Qt::RoundJoin}, {u"bevel", Qt::BevelJoin}}));
        else if (name == u"fill-rule")
            fillRule = keyword<Qt::FillRule>(value, name, {{u"nonzero", Qt::WindingFill}, {u"evenodd", Qt::OddEvenFill}});
    }
    if (pen.widthF() < 0)
        refuse(QStringLiteral("a negative stroke-width"));
    GlyphDrawing::Shape shape;
    // The outline is still empty and only carries the fill rule to readShape(), which puts it on
    // the finished outline.
    shape.outline.setFillRule(fillRule);
    // A zero width has to become no pen at all, because Qt draws a pen of width 0 as a line one
    // pixel wide.
    if (stroke && pen.widthF() > 0) {
        pen.setColor(*stroke);
        shape.pen = pen;
    } else {
        shape.pen = Qt::NoPen;
    }
    shape.brush = fill ? QBrush(*fill) : QBrush(Qt::NoBrush);
    return shape;
}

// The attributes an element takes beside the presentation ones.
QStringView geometryOf(QStringView element)
{
    // The names are separated by single spaces, the form listed() splits.
    if (element == u"path")
        return u"d";
    if (element == u"circle")
        return u"cx cy r";
    if (element == u"rect")
        return u"x y width height rx ry";
    refuse(QStringLiteral("<%1> is not one of the glyph reader's elements").arg(element));
}

bool listed(QStringView words, QStringView word)
{
    // Splitting compares whole words, so "r" is not accepted on a rect just because "rx" is.
    return words.split(u' ').contains(word);
}

GlyphDrawing::Shape readShape(const QXmlStreamReader &xml)
{
    const QStringView element = xml.name();
    const QStringView geometry = geometryOf(element);
    const QXmlStreamAttributes attributes = xml.attributes();
    // Checked before anything is built, so an attribute the reader does not support, such as
    // transform, gives an error instead of a glyph that looks wrong.
    for (const QXmlStreamAttribute &attribute : attributes)
        if (!listed(geometry, attribute.name())
            && !listed(u"fill fill-rule stroke stroke-width stroke-linecap stroke-linejoin", attribute.name()))
            refuse(QStringLiteral("%1 on <%2>").arg(attribute.qualifiedName(), element));
    // Keeps an absent attribute apart from one set to 0, which the corner radii below depend on.
    const auto given = [&](const char *name) -> std::optional<double> {
        if (!attributes.hasAttribute(QLatin1StringView(name)))
            return std::nullopt;
        return wholeNumber(attributes.value(QLatin1StringView(name)), QLatin1StringView(name));
    };
    const auto required = [&](const char *name) {
        const std::optional<double> value = given(name);
        if (!value)
            refuse(QStringLiteral("<%1> without %2").arg(element, QLatin1StringView(name)));
        return *value;
    };

    GlyphDrawing::Shape shape = shapeStyledBy(attributes);
    // Saved now because a path replaces the whole outline, fill rule included.
    const Qt::FillRule fillRule = shape.outline.fillRule();
    if (element == u"path") {
        if (!attributes.hasAttribute(QLatin1StringView("d")))
            refuse(QStringLiteral("<path> without d"));
        shape.outline = PathDataReader(attributes.value(QLatin1StringView("d"))).read();
    } else if (element == u"circle") {
        const double r = required("r");
        shape.outline.addEllipse(QPointF(given("cx").value_or(0), given("cy").value_or(0)), r, r);
    } else {
        // An absent corner radius takes the other's value; neither passes half its side.
        const QRectF box(given("x").value_or(0), given("y").value_or(0), required("width"), required("height"));
        const std::optional<double> rx = given("rx");
        const std::optional<double> ry = given("ry");
        // For a box 10 wide and 4 high with only rx="3", the horizontal radius stays 3 and the
        // vertical one takes the 3 but is cut to 2. With neither given, both are 0 and the corners
        // are square.
        shape.outline.addRoundedRect(box, std::min(rx.value_or(ry.value_or(0)), box.width() / 2),
                                     std::min(ry.value_or(rx.value_or(0)), box.height() / 2));
    }
    shape.outline.setFillRule(fillRule);
    return shape;
}

QRectF viewBoxOf(const QXmlStreamReader &xml)
{
    const QXmlStreamAttributes attributes = xml.attributes();
    // Namespace declarations are not among the attributes QXmlStreamReader reports, so xmlns
    // passes while width or height is refused.
    for (const QXmlStreamAttribute &attribute : attributes)
        if (attribute.name() != u"viewBox")
            refuse(QStringLiteral("%1 on <svg>").arg(attribute.qualifiedName()));
    // A missing viewBox yields empty text, which the first number() refuses.
    NumberScanner box(attributes.value(QLatin1StringView("viewBox")));
    const double x = box.number();
    const double y = box.number();
    const double width = box.number();
    const double height = box.number();
    // paint() divides by both sides, so neither may be zero.
    if (width <= 0 || height <= 0)
        refuse(QStringLiteral("an empty viewBox"));
    return {x, y, width, height};
}

} // namespace

GlyphDrawing GlyphDrawing::read(QByteArrayView source)
{
    GlyphDrawing drawing;
    QXmlStreamReader xml(source.toByteArray());
    try {
        if (!xml.readNextStartElement() || xml.name() != u"svg")
            refuse(QStringLiteral("no <svg> element"));
        drawing._viewBox = viewBoxOf(xml);
        while (xml.readNextStartElement()) {
            drawing._shapes.push_back(readShape(xml));
            // This also reads the shape's end tag. Without it the loop's next call would stop at
            // that tag and end after the first shape.
            if (xml.readNextStartElement())
                refuse(QStringLiteral("<%1> inside a shape").arg(xml.name()));
        }
        // Malformed XML ends the loop just as the closing tag does, so only this check tells them
        // apart.
        if (xml.hasError())
            refuse(xml.errorString());
    } catch (const Refusal &refusal) {
        // Shapes read before the refusal are dropped, so a broken source never paints half a
        // glyph.
        drawing._shapes.clear();
        drawing._error = refusal.reason;
    }
    return drawing;
}

QImage GlyphDrawing::tinted(QByteArrayView source, QSize pixels, const QColor &color)
{
    const GlyphDrawing drawing = read(source);
    // Checked in debug builds only. Elsewhere a source that cannot be read gives a fully
    // transparent image, since paint() then draws nothing.
    Q_ASSERT_X(drawing.isValid(), "GlyphDrawing::tinted", qPrintable(drawing.error()));
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    drawing.paint(p, QRectF(QPointF(0, 0), QSizeF(pixels)));
    // SourceIn keeps the alpha already in the image and replaces the colour, so the glyph's own
    // colours do not matter: an edge pixel half covered by an opaque shape gets the tint at half
    // strength.
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.fillRect(image.rect(), color);
    return image;
}

void GlyphDrawing::paint(QPainter &painter, const QRectF &target) const
{
    // Also covers a failed read, where the view box may never have been set and the scale below
    // would divide by its size.
    if (_shapes.empty())
        return;
    painter.save();
    // Points pass through these steps from last to first: the view box origin goes to zero, then
    // scaling, then the shift to the target. With a 24 by 24 view box at the origin and a 48 by 48
    // target, (12, 12) lands 24 right and 24 down from the target's corner. The axes scale
    // separately, so a target of other proportions stretches the glyph.
    painter.translate(target.topLeft());
    painter.scale(target.width() / _viewBox.width(), target.height() / _viewBox.height());
    painter.translate(-_viewBox.topLeft());
    // Shapes are painted in the order they were read, so later ones cover earlier ones.
    for (const Shape &shape : _shapes) {
        painter.setPen(shape.pen);
        painter.setBrush(shape.brush);
        painter.drawPath(shape.outline);
    }
    painter.restore();
}
