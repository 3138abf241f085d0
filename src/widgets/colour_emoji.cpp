#include "widgets/colour_emoji.h"

#include "widgets/kept_table.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPaintDevice>
#include <QPainter>
#include <QRawFont>
#include <QTextLine>

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

namespace {

constexpr qsizetype kAdvancesKept = 4096;
constexpr qsizetype kPicturesKept = 512;

bool isPictograph(char32_t c)
{
    return c >= 0x1F000 && c <= 0x1FAFF;
}

bool isRegionalIndicator(char32_t c)
{
    return c >= 0x1F1E6 && c <= 0x1F1FF;
}

// Arrows, technical symbols, dingbats and the like: an emoji when the font has no glyph of its own.
bool isSymbol(char32_t c)
{
    return (c >= 0x2190 && c <= 0x2BFF) || c == 0x00A9 || c == 0x00AE || c == 0x203C || c == 0x2049 || c == 0x3030 || c == 0x303D
           || c == 0x3297 || c == 0x3299;
}

// What stays with the emoji before it: presentation selectors, skin tones, the keycap, tags.
bool extendsEmoji(char32_t c)
{
    return c == 0xFE0E || c == 0xFE0F || (c >= 0x1F3FB && c <= 0x1F3FF) || c == 0x20E3 || (c >= 0xE0020 && c <= 0xE007F);
}

constexpr char32_t kZeroWidthJoiner = 0x200D;

// Walks a text by code points (Qt keeps its own iterator private); a lone surrogate is itself.
class CodePoints {
public:
    explicit CodePoints(const QString &text) : _text(text) {}
    [[nodiscard]] bool hasNext() const { return _at < _text.size(); }
    [[nodiscard]] int index() const { return static_cast<int>(_at); }
    [[nodiscard]] char32_t peekNext() const { return at(_at).first; }
    char32_t next()
    {
        const auto [c, units] = at(_at);
        _at += units;
        return c;
    }

private:
    [[nodiscard]] std::pair<char32_t, int> at(qsizetype i) const
    {
        const QChar high = _text.at(i);
        if (high.isHighSurrogate() && i + 1 < _text.size() && _text.at(i + 1).isLowSurrogate())
            return {QChar::surrogateToUcs4(high, _text.at(i + 1)), 2};
        return {high.unicode(), 1};
    }

    const QString &_text;
    qsizetype _at = 0;
};

// The placeholder: a dash breaks lines on either side, as an emoji does, and is never trailing
// white space (a lone emoji keeps its width at the end of a line).
QChar placeholderFor(const QFont &font)
{
    return QRawFont::fromFont(font).supportsCharacter(char32_t(0x2014)) ? QChar(0x2014) : QChar(u'x');
}

struct AdvanceKey {
    QString emoji;
    QFont font;
    friend bool operator==(const AdvanceKey &, const AdvanceKey &) = default;
};

size_t qHash(const AdvanceKey &key, size_t seed = 0)
{
    return qHashMulti(seed, key.emoji, key.font);
}

struct PictureKey {
    QString emoji;
    QFont font;
    QRgb color = 0;
    int dprPercent = 100;
    friend bool operator==(const PictureKey &, const PictureKey &) = default;
};

size_t qHash(const PictureKey &key, size_t seed = 0)
{
    return qHashMulti(seed, key.emoji, key.font, key.color, key.dprPercent);
}

struct Picture {
    QImage image;
    QPointF baselineStart; // in the image, in device-independent pixels
};

Picture render(const QString &emoji, const QFont &font, const QColor &color, double dpr)
{
    const QFontMetricsF metrics(font);
    // Room around the advance box: emoji fonts reach above the ascent and past the advance.
    const double pad = std::ceil(metrics.height() / 2);
    const QSizeF box(ColourEmoji::advance(emoji, font) + 2 * pad, metrics.height() + 2 * pad);
    Picture picture;
    picture.image = QImage((box * dpr).toSize() + QSize(1, 1), QImage::Format_ARGB32_Premultiplied);
    picture.image.setDevicePixelRatio(dpr);
    picture.image.fill(Qt::transparent);
    // On whole pixels, so the emoji is rounded onto the pixel grid once, where it is drawn.
    picture.baselineStart = QPointF(pad, std::ceil(pad + metrics.ascent()));
    QPainter painter(&picture.image);
    painter.setFont(font);
    painter.setPen(color);
    painter.drawText(picture.baselineStart, emoji);
    return picture;
}

} // namespace

namespace ColourEmoji {

QList<Run> find(const QString &text, const QFont &font)
{
    QList<Run> runs;
    std::optional<QRawFont> own; // the font itself, not its fallbacks; only made when a symbol needs asking about
    const auto fontLacks = [&](char32_t c) {
        if (!own)
            own = QRawFont::fromFont(font);
        return !own->supportsCharacter(c);
    };
    CodePoints it(text);
    while (it.hasNext()) {
        const int start = it.index();
        const char32_t c = it.next();
        if (!isPictograph(c) && !(isSymbol(c) && fontLacks(c)))
            continue;
        if (isRegionalIndicator(c) && it.hasNext() && isRegionalIndicator(it.peekNext()))
            it.next(); // a flag is a pair
        while (it.hasNext()) {
            const char32_t next = it.peekNext();
            if (extendsEmoji(next)) {
                it.next();
            } else if (next == kZeroWidthJoiner) {
                it.next();
                if (it.hasNext())
                    it.next(); // the joined emoji; its own modifiers follow in the loop
            } else {
                break;
            }
        }
        runs.append(Run{start, it.index() - start});
    }
    return runs;
}

double advance(const QString &emoji, const QFont &font)
{
    return keptValue<AdvanceKey, double>(AdvanceKey{emoji, font}, kAdvancesKept,
                                         [&] { return QFontMetricsF(font).horizontalAdvance(emoji); });
}

void draw(QPainter &painter, QPointF baselineStart, const QString &emoji, const QFont &font, const QColor &color)
{
    const double dpr = painter.device() ? painter.device()->devicePixelRatio() : 1.0;
    const Picture &picture = keptValue<PictureKey, Picture>(PictureKey{emoji, font, color.rgba(), static_cast<int>(std::lround(dpr * 100))},
                                                            kPicturesKept, [&] { return render(emoji, font, color, dpr); });
    QPointF topLeft = baselineStart - picture.baselineStart;
    // Qt puts a colour glyph on the pixel its position falls in (drawImage would round to the
    // nearest): the emoji land on the pixel Qt's own drawing used.
    const QTransform &device = painter.deviceTransform();
    if (device.type() <= QTransform::TxScale) {
        const double x = device.map(topLeft).x();
        topLeft.rx() += (std::floor(x + 1.0 / 128) - x) / device.m11();
    }
    painter.drawImage(topLeft, picture.image);
}

} // namespace ColourEmoji

EmojiStandIns::EmojiStandIns(const QString &text, const QFont &font) : _layoutText(text), _font(font)
{
    const QList<ColourEmoji::Run> runs = ColourEmoji::find(text, font);
    if (runs.isEmpty())
        return;
    const QChar placeholder = placeholderFor(font);
    _layoutText.clear();
    _layoutText.reserve(text.size());
    int copied = 0;
    for (const ColourEmoji::Run &run : runs) {
        _layoutText.append(QStringView(text).mid(copied, run.start - copied));
        _runs.append(StandIn{run.start, run.length, static_cast<int>(_layoutText.size()), text.mid(run.start, run.length), {}});
        _layoutText.append(placeholder);
        copied = run.start + run.length;
    }
    _layoutText.append(QStringView(text).mid(copied));
}

QList<QTextLayout::FormatRange> EmojiStandIns::layoutFormats(QList<QTextLayout::FormatRange> ranges) const
{
    if (_runs.isEmpty())
        return ranges;
    for (QTextLayout::FormatRange &range : ranges) {
        const int start = toLayout(range.start);
        range.length = toLayout(range.start + range.length, true) - start;
        range.start = start;
    }
    // Every placeholder in the plain font, whatever run it sits in, so its width is known; the
    // spacing after it makes up the rest of the emoji's advance.
    const QFontMetricsF metrics(_font);
    const double placeholderAdvance = metrics.horizontalAdvance(_layoutText.at(_runs.first().layoutPos));
    for (const StandIn &run : _runs) {
        QTextLayout::FormatRange range;
        range.start = run.layoutPos;
        range.length = 1;
        range.format.setFont(_font, QTextCharFormat::FontPropertiesAll);
        range.format.setFontLetterSpacingType(QFont::AbsoluteSpacing);
        range.format.setFontLetterSpacing(ColourEmoji::advance(run.emoji, _font) - placeholderAdvance);
        range.format.setForeground(Qt::transparent);
        ranges.append(range);
    }
    return ranges;
}

int EmojiStandIns::toLayout(int pos, bool afterEmoji) const
{
    int shift = 0;
    for (const StandIn &run : _runs) {
        if (pos >= run.textStart + run.textLength)
            shift += run.textLength - 1;
        else if (pos > run.textStart)
            return run.layoutPos + (afterEmoji ? 1 : 0);
        else
            break;
    }
    return pos - shift;
}

int EmojiStandIns::toText(int layoutPos) const
{
    int shift = 0;
    for (const StandIn &run : _runs) {
        if (layoutPos <= run.layoutPos)
            break;
        shift += run.textLength - 1;
    }
    return layoutPos + shift;
}

void EmojiStandIns::place(const QTextLayout &layout)
{
    for (StandIn &run : _runs) {
        const QTextLine line = layout.lineForTextPosition(run.layoutPos);
        if (!line.isValid())
            continue;
        // The placeholder's left edge, whichever way its line runs.
        const double x = std::min(line.cursorToX(run.layoutPos), line.cursorToX(run.layoutPos + 1));
        run.baselineStart = QPointF(x, line.y() + line.ascent());
    }
}

void EmojiStandIns::paint(QPainter &painter, QPointF origin, const QColor &color) const
{
    for (const StandIn &run : _runs)
        ColourEmoji::draw(painter, origin + run.baselineStart, run.emoji, _font, color);
}
