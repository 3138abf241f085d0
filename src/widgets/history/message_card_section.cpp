/*
 * Builds the column of cards inside a message bubble and passes layout, painting, hits and taps on
 * to them. The constructor picks the pieces from the message in the order they are shown. layout
 * must run before paint and hitTest, because it wraps the texts and gives each slot its box, which
 * translate then moves into place. hitTest names a piece by its index in a text that activate
 * reads back. Pieces that act on taps hold a raw pointer to the handler, which must outlive them;
 * when it is null, a tap on the pieces defined here does nothing.
 */
#include "widgets/history/message_card_section.h"

#include "core/media/image_loader.h"
#include "utils/text_cap.h"
#include "widgets/desktop_typography.h"
#include "widgets/history/bubble_glyphs.h"
#include "widgets/history/bubble_text_block.h"
#include "widgets/history/card_glyphs.h"
#include "widgets/history/held_picture_placeholder.h"
#include "widgets/history/message_card_registry.h"
#include "widgets/history/message_card_rules.h"
#include "widgets/history/message_card_taps.h"
#include "widgets/kept_lines.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

using namespace MessageCardRules;

namespace {

// An upper bound, not a fixed size: the cards take the smaller of this and the width they are
// offered.
constexpr double kCardWidth = 280;
constexpr double kCardPadding = 12;
constexpr double kCardRadius = 8;
constexpr QRgb kAccent = 0xFF008069;

// The factor multiplies the alpha already in the value, unlike a plain setAlphaF. 0xFF008069 with
// 0.2 becomes 20 percent opaque, and a value that is already half transparent would come out at 10
// percent.
QColor cardColor(QRgb value, double alpha = 1)
{
    QColor c = QColor::fromRgba(value);
    c.setAlphaF(static_cast<float>(c.alphaF() * alpha));
    return c;
}

double advance(const QFont &f, const QString &text)
{
    return std::ceil(QFontMetricsF(f).horizontalAdvance(text));
}

// Lines drawn top to bottom from `y`; returns the y below them.
double drawLines(QPainter &p, const QStringList &lines, const QFont &f, const QColor &color, double x, double y, double width)
{
    p.setPen(color);
    // The layouts count lines with this same height. Another step here would let the text drift
    // out of the box that was reserved for it.
    const double h = DesktopTypography::lineHeight(f);
    for (const QString &line : lines) {
        // The lines were shortened to `width` beforehand; the extra pixel leaves room for rounding
        // in the measured text.
        drawShapedLine(p, QRectF(x, y, width + 1, h), Qt::AlignLeft, line, f);
        y += h;
    }
    return y;
}

// A one-pixel pen is centred on its path. Moving the path in by half a pixel puts the whole line
// inside the box and on the pixel grid; otherwise half of it would fall outside and the edge would
// look soft.
void paintCardFrame(QPainter &p, const QRectF &box, const MessageCardPalette &palette)
{
    p.setPen(QPen(palette.cardBorder, 1));
    p.setBrush(palette.cardFill);
    p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), kCardRadius, kCardRadius);
}

// Rounds the two upper corners and leaves the lower ones square, since the card goes on below the
// shape. Qt counts angles counter-clockwise from three o'clock, so the first arc runs from 180 to
// 90 degrees and the second from 90 to 0, each ending where the next line starts. The radius must
// not exceed half the width.
QPainterPath topRounded(const QRectF &r, double radius)
{
    QPainterPath path;
    path.moveTo(r.left(), r.bottom());
    path.lineTo(r.left(), r.top() + radius);
    path.arcTo(QRectF(r.left(), r.top(), 2 * radius, 2 * radius), 180, -90);
    path.lineTo(r.right() - radius, r.top());
    path.arcTo(QRectF(r.right() - 2 * radius, r.top(), 2 * radius, 2 * radius), 90, -90);
    path.lineTo(r.right(), r.bottom());
    path.closeSubpath();
    return path;
}

// ---- Location ----

class LocationCardPiece final : public MessageCardPiece {
public:
    LocationCardPiece(LocationCard card, const MessageCardTaps *actions) : _card(std::move(card)), _actions(actions) {}

    // Adds up the same heights and gaps that paint steps through, so the two must change together.
    // Offered 400, the card is 280 wide and its text gets 280 - 24 = 256; the place name may take
    // two lines and the address three.
    QSizeF layout(double width) override
    {
        _width = std::min(width, kCardWidth);
        const double text = _width - 2 * kCardPadding;
        _place = _card.placeName ? elidedLines(*_card.placeName, kPlace(), text, 2) : QStringList();
        _address = _card.address ? elidedLines(*_card.address, kAddress(), text, 3) : QStringList();
        double h = kStrip + kCardPadding + _place.size() * DesktopTypography::lineHeight(kPlace());
        // The 4 pixels separate the address from the place name and drop out when there is no name
        // above it.
        if (!_address.isEmpty())
            h += (_place.isEmpty() ? 0 : 4) + _address.size() * DesktopTypography::lineHeight(kAddress());
        // The link row is as high as the larger of its 16-pixel icon and its text line; paint
        // computes the same value as rowH.
        h += 8 + std::max(16.0, DesktopTypography::lineHeight(kLink())) + kCardPadding;
        return {_width, h};
    }
    void paint(QPainter &p, const QRectF &box, const HistoryPaintContext &context) const override
    {
        const MessageCardPalette &palette = MessageCardPalette::forTheme(context.dark);
        paintCardFrame(p, box, palette);
        // Moved in by half a pixel like the frame, so the strip follows the card's rounded top and
        // does not stick out past it.
        const QRectF strip(box.left() + 0.5, box.top() + 0.5, box.width() - 1, kStrip);
        p.setPen(Qt::NoPen);
        p.setBrush(cardColor(0xFFE0E0E0));
        p.drawPath(topRounded(strip, kCardRadius));
        // Half of 48 is taken off the centre on both axes, which centres the pin in the strip.
        CardGlyphs::paint(p, CardGlyph::locationPin, QRectF(strip.center() - QPointF(24, 24), QSizeF(48, 48)), cardColor(kAccent));
        const double x = box.left() + kCardPadding;
        const double width = box.width() - 2 * kCardPadding;
        double y = drawLines(p, _place, kPlace(), palette.primary, x, strip.bottom() + kCardPadding, width);
        if (!_address.isEmpty())
            y = drawLines(p, _address, kAddress(), palette.secondary, x, y + (_place.isEmpty() ? 0 : 4), width);
        y += 8;
        const double rowH = std::max(16.0, DesktopTypography::lineHeight(kLink()));
        CardGlyphs::paint(p, CardGlyph::map, QRectF(x, y + (rowH - 16) / 2, 16, 16), cardColor(kAccent));
        p.setFont(kLink());
        p.setPen(cardColor(kAccent));
        // The text starts 20 pixels in: 16 for the icon and 4 for the gap.
        p.drawText(QRectF(x + 20, y, width - 20, rowH), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("View on Google Maps"));
    }
    bool tappable() const override { return true; }
    // The card reports itself tappable even without a handler, so the null check has to be made
    // here.
    void activate(QWidget *, const QString &) override
    {
        if (_actions)
            _actions->openMap(_card.mapUrl);
    }

private:
    static constexpr double kStrip = 150;
    // The font accessors in these pieces look like constants but are functions. A QFont must not
    // be made before the application object exists, so each is built on first use; a static member
    // would be built at program start. Later calls return the same font, which keeps measuring and
    // painting in step.
    static const QFont &kPlace()
    {
        static const QFont f = DesktopTypography::sansFont(600, 14);
        return f;
    }
    static const QFont &kAddress()
    {
        static const QFont f = DesktopTypography::sansFont(400, 12);
        return f;
    }
    static const QFont &kLink()
    {
        static const QFont f = DesktopTypography::sansFont(500, 12);
        return f;
    }
    LocationCard _card;
    const MessageCardTaps *_actions;
    double _width = 0;
    // These lines are filled by layout for one width and read by paint, so a new width needs a new
    // layout first.
    QStringList _place;
    QStringList _address;
};

// ---- Contact ----

class ContactCardPiece final : public MessageCardPiece {
public:
    explicit ContactCardPiece(ContactCard card) : _card(std::move(card)) {}

    QSizeF layout(double width) override
    {
        _width = std::min(width, kCardWidth);
        // What is left beside the circle: in a 280-pixel card 280 - 24 - 48 - 12 = 196.
        const double text = _width - 2 * kCardPadding - kCircle - 12;
        // layout runs again for each new width; without clearing, the rows would pile up.
        _lines.clear();
        _lines.append({QFontMetricsF(kName()).elidedText(capLineText(_card.name), Qt::ElideRight, text), true});
        // Phone comes before email, and a missing one takes no row. The flag stored with each text
        // picks the font and colour later: true for the name, false for these details.
        for (const std::optional<QString> &extra : {_card.phone, _card.email})
            if (extra)
                _lines.append({QFontMetricsF(kDetail()).elidedText(*extra, Qt::ElideRight, text), false});
        // The circle sets the least height: a short text column gives 24 + 48 = 72, and a column
        // taller than 48 makes the card grow.
        return {_width, 2 * kCardPadding + std::max(kCircle, columnHeight())};
    }
    void paint(QPainter &p, const QRectF &box, const HistoryPaintContext &context) const override
    {
        const MessageCardPalette &palette = MessageCardPalette::forTheme(context.dark);
        paintCardFrame(p, box, palette);
        const double inner = box.height() - 2 * kCardPadding;
        // Circle and text column are each centred in the inner height, so whichever is shorter
        // sits in the middle of the other.
        const QRectF circle(box.left() + kCardPadding, box.top() + kCardPadding + (inner - kCircle) / 2, kCircle, kCircle);
        p.setPen(Qt::NoPen);
        p.setBrush(cardColor(kAccent, 0.2));
        p.drawEllipse(circle);
        p.setFont(kInitial());
        p.setPen(cardColor(kAccent));
        p.drawText(circle, Qt::AlignCenter, _card.initial);
        const double x = circle.right() + 12;
        const double width = box.right() - kCardPadding - x;
        double y = box.top() + kCardPadding + (inner - columnHeight()) / 2;
        for (int i = 0; i < _lines.size(); ++i) {
            const QFont &f = _lines[i].second ? kName() : kDetail();
            // The same 2-pixel gap that columnHeight adds between rows; the column is centred by
            // that sum, so the two must agree.
            y += i > 0 ? 2 : 0;
            p.setPen(_lines[i].second ? palette.primary : palette.secondary);
            drawShapedLine(p, QRectF(x, y, width + 1, DesktopTypography::lineHeight(f)), Qt::AlignLeft, _lines[i].first, f);
            y += DesktopTypography::lineHeight(f);
        }
    }

private:
    // Used by layout for the card's height and by paint for centring, and valid once layout has
    // filled the rows.
    [[nodiscard]] double columnHeight() const
    {
        double h = 0;
        for (int i = 0; i < _lines.size(); ++i)
            h += (i > 0 ? 2 : 0) + DesktopTypography::lineHeight(_lines[i].second ? kName() : kDetail());
        return h;
    }

    static constexpr double kCircle = 48;
    static const QFont &kName()
    {
        static const QFont f = DesktopTypography::sansFont(600, 14);
        return f;
    }
    static const QFont &kDetail()
    {
        static const QFont f = DesktopTypography::sansFont(400, 12);
        return f;
    }
    static const QFont &kInitial()
    {
        static const QFont f = DesktopTypography::sansFont(700, 20);
        return f;
    }
    ContactCard _card;
    double _width = 0;
    QList<QPair<QString, bool>> _lines; // text, is the name
};

// ---- Coin transfer ----

class CoinCardPiece final : public MessageCardPiece {
public:
    explicit CoinCardPiece(CoinCard card) : _card(std::move(card)) {}

    // Follows paint from top to bottom: padding, header row, 6, amount, then the optional note and
    // party line with 4 above each. A part added to one method has to be added to the other.
    QSizeF layout(double width) override
    {
        _width = std::min(width, kCardWidth);
        const double text = _width - 2 * kPadH;
        _note = _card.note ? elidedLines(*_card.note, kNote(), text, 3) : QStringList();
        double h = kPadV + std::max(20.0, DesktopTypography::lineHeight(kTitle())) + 6 + DesktopTypography::lineHeight(kAmount());
        if (!_note.isEmpty())
            h += 4 + _note.size() * DesktopTypography::lineHeight(kNote());
        // Tests whether the line is set, not whether it has text, so an empty party line still
        // takes a row. paint makes the same test.
        if (_card.partyLine)
            h += 4 + DesktopTypography::lineHeight(kParty());
        return {_width, h + kPadV};
    }
    // The section adds this gap just when another piece follows.
    double gapBelow() const override { return 6; }
    void paint(QPainter &p, const QRectF &box, const HistoryPaintContext &context) const override
    {
        const bool dark = context.dark;
        p.setPen(QPen(cardColor(0xFFFFD54F), 1));
        p.setBrush(cardColor(dark ? 0xFF2A3942 : 0xFFFFF8E1));
        p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
        const double x = box.left() + kPadH;
        const double width = box.width() - 2 * kPadH;
        double y = box.top() + kPadV;
        const double headerH = std::max(20.0, DesktopTypography::lineHeight(kTitle()));
        // The icon is centred in the header row, which is at least 20 high, and the title starts
        // at 28, that is 20 for the icon and 8 for the gap.
        CardGlyphs::paint(p, _card.gift ? CardGlyph::gift : CardGlyph::coin, QRectF(x, y + (headerH - 20) / 2, 20, 20), cardColor(0xFFFFB300));
        p.setFont(kTitle());
        p.setPen(cardColor(0xFFFFA000));
        p.drawText(QRectF(x + 28, y, width - 28, headerH), Qt::AlignLeft | Qt::AlignVCenter, _card.title);
        y += headerH + 6;
        // drawLines returns the y below what it drew, which is where the note or, without one, the
        // party line continues.
        y = drawLines(p, {_card.amount}, kAmount(), dark ? Qt::white : Qt::black, x, y, width);
        if (!_note.isEmpty())
            y = drawLines(p, _note, kNote(), dark ? cardColor(0xFFFFFFFF, 0.7) : cardColor(0xFF000000, 0.54), x, y + 4, width);
        if (_card.partyLine)
            drawLines(p, {*_card.partyLine}, kParty(), dark ? cardColor(0xFFFFFFFF, 0.54) : cardColor(0xFF000000, 0.45), x, y + 4, width);
    }

private:
    static constexpr double kPadH = 12;
    static constexpr double kPadV = 10;
    static const QFont &kTitle()
    {
        static const QFont f = DesktopTypography::sansFont(700, 13);
        return f;
    }
    static const QFont &kAmount()
    {
        static const QFont f = DesktopTypography::sansFont(700, 22);
        return f;
    }
    static const QFont &kNote()
    {
        static const QFont f = DesktopTypography::sansFont(400, 12);
        return f;
    }
    static const QFont &kParty()
    {
        static const QFont f = DesktopTypography::sansFont(400, 11);
        return f;
    }
    CoinCard _card;
    double _width = 0;
    QStringList _note;
};

// ---- Poll (a poll the service has not stored yet) ----

class PollTextPiece final : public MessageCardPiece {
public:
    explicit PollTextPiece(QString text) : _text(std::move(text)) {}

    QSizeF layout(double width) override
    {
        // The lower bound keeps the text width positive in a very narrow bubble: offered 20, 20 -
        // 24 would be -4, and 1 is used instead.
        _lines = elidedLines(_text, kText(), std::max(1.0, std::min(width, kCardWidth) - 2 * kCardPadding), 4);
        // Shrinks to the widest wrapped line, unlike the framed cards that take the full card
        // width. paint draws no frame, so the padding is just empty space around the text.
        return {widestLine(_lines, kText()) + 2 * kCardPadding, _lines.size() * DesktopTypography::lineHeight(kText()) + 2 * kCardPadding};
    }
    double gapBelow() const override { return 0; }
    void paint(QPainter &p, const QRectF &box, const HistoryPaintContext &context) const override
    {
        const MessageCardPalette &palette = MessageCardPalette::forTheme(context.dark);
        drawLines(p, _lines, kText(), palette.primary, box.left() + kCardPadding, box.top() + kCardPadding, box.width() - 2 * kCardPadding);
    }

private:
    static const QFont &kText()
    {
        static const QFont f = DesktopTypography::sansFont(600, 14);
        return f;
    }
    QString _text;
    QStringList _lines;
};

// ---- Call ----

class CallCardPiece final : public MessageCardPiece {
public:
    // The call data is kept next to the display content because joinCall needs it when the pill is
    // tapped; nothing in here reads it for drawing.
    CallCardPiece(MessageCardRules::CallCardContent card, CallCard call, const MessageCardTaps *actions)
        : _card(std::move(card)), _call(std::move(call)), _actions(actions)
    {
    }

    QSizeF layout(double width) override
    {
        _width = std::min(width, kCardWidth);
        // The text column sets the height unless it is lower than the 24-pixel call icon.
        return {_width, 2 * kCardPadding + std::max(24.0, columnHeight())};
    }
    void paint(QPainter &p, const QRectF &box, const HistoryPaintContext &context) const override
    {
        const MessageCardPalette &palette = MessageCardPalette::forTheme(context.dark);
        paintCardFrame(p, box, palette);
        const double inner = box.height() - 2 * kCardPadding;
        const double top = box.top() + kCardPadding;
        const double left = box.left() + kCardPadding;
        const QRectF kindIcon(left, top + (inner - 24) / 2, 24, 24);
        if (_card.video)
            BubbleGlyphs::paint(p, BubbleGlyph::videoCamera, kindIcon, cardColor(kAccent));
        else
            CardGlyphs::paint(p, CardGlyph::phone, kindIcon, cardColor(kAccent));
        const QRectF direction(box.right() - kCardPadding - 20, top + (inner - 20) / 2, 20, 20);
        // There is no default label, so a compiler that checks enum switches can point here when a
        // direction is added.
        switch (_card.direction) {
        case CallDirection::Missed:
            CardGlyphs::paint(p, CardGlyph::missedCall, direction, cardColor(0xFFF44336));
            break;
        case CallDirection::Active:
            CardGlyphs::paint(p, CardGlyph::phone, direction, cardColor(0xFF4CAF50));
            break;
        case CallDirection::Outgoing:
            CardGlyphs::paint(p, CardGlyph::outgoingCall, direction, cardColor(kAccent));
            break;
        case CallDirection::Incoming:
            CardGlyphs::paint(p, CardGlyph::incomingCall, direction, cardColor(0xFF4CAF50));
            break;
        }
        const double x = kindIcon.right() + 12;
        // The title gets the space between the two icons. In a 280-pixel card x is 12 + 24 + 12 =
        // 48 and the right icon starts at 248, which leaves 248 - 8 - 48 = 192.
        const double width = direction.left() - 8 - x;
        // Starts from the same sum that layout used, so title, subtitle and pill are centred as
        // one block.
        double y = top + (inner - columnHeight()) / 2;
        p.setFont(kTitle());
        p.setPen(palette.primary);
        p.drawText(QRectF(x, y, width, DesktopTypography::lineHeight(kTitle())), Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetricsF(kTitle()).elidedText(_card.title, Qt::ElideRight, width));
        y += DesktopTypography::lineHeight(kTitle());
        if (_card.subtitle) {
            y += 2;
            drawLines(p, {*_card.subtitle}, kSubtitle(), palette.secondary, x, y, width);
            y += DesktopTypography::lineHeight(kSubtitle());
        }
        // The 8 pixels above the pill and its height are counted in columnHeight under the same
        // condition.
        if (_card.showsJoinPill) {
            y += 8;
            const QRectF pill(x, y, pillWidth(), pillHeight());
            p.setPen(Qt::NoPen);
            p.setBrush(cardColor(kAccent));
            p.drawRoundedRect(pill, 16, 16);
            CardGlyphs::paint(p, CardGlyph::phone, QRectF(pill.left() + 12, pill.center().y() - 7, 14, 14), Qt::white);
            p.setFont(kPill());
            p.setPen(Qt::white);
            // The label starts after 12 of padding, the 14-pixel icon and a gap of 4, in the order
            // that pillWidth adds them.
            p.drawText(QRectF(pill.left() + 30, pill.top(), pill.width() - 30, pill.height()), Qt::AlignLeft | Qt::AlignVCenter,
                       QStringLiteral("Join Call"));
        }
    }
    // Without the pill the card just reports a call, and hitTest gives no action for it.
    bool tappable() const override { return _card.showsJoinPill; }
    void activate(QWidget *context, const QString &) override
    {
        // Checked again, as activate can be called without a hit test before it.
        if (_actions && _card.showsJoinPill)
            _actions->joinCall(context, _card.callLink, _call);
    }

private:
    [[nodiscard]] static double pillHeight() { return std::max(14.0, DesktopTypography::lineHeight(kPill())) + 12; }
    // 42 pixels around the measured label: 30 before it and 12 after it. The text must be the one
    // paint draws, or the pill no longer fits it.
    [[nodiscard]] static double pillWidth() { return 12 + 14 + 4 + advance(kPill(), QStringLiteral("Join Call")) + 12; }
    [[nodiscard]] double columnHeight() const
    {
        double h = DesktopTypography::lineHeight(kTitle());
        if (_card.subtitle)
            h += 2 + DesktopTypography::lineHeight(kSubtitle());
        if (_card.showsJoinPill)
            h += 8 + pillHeight();
        return h;
    }

    static const QFont &kTitle()
    {
        static const QFont f = DesktopTypography::sansFont(600, 15);
        return f;
    }
    static const QFont &kSubtitle()
    {
        static const QFont f = DesktopTypography::sansFont(400, 13);
        return f;
    }
    static const QFont &kPill()
    {
        static const QFont f = DesktopTypography::sansFont(600, 12);
        return f;
    }
    MessageCardRules::CallCardContent _card;
    CallCard _call;
    const MessageCardTaps *_actions;
    double _width = 0;
};

// ---- World feed ----

class WorldFeedHeaderPiece final : public MessageCardPiece {
public:
    explicit WorldFeedHeaderPiece(bool mine) : _mine(mine) {}

    // Ignores the offered width: the label is neither wrapped nor shortened, so in a very narrow
    // bubble this piece reports more than it was given. The leading 18 + 8 is the 26 by which
    // paint indents the label.
    QSizeF layout(double) override { return {18 + 8 + advance(kLabel(), kText), std::max(18.0, DesktopTypography::lineHeight(kLabel()))}; }
    double gapBelow() const override { return 6; }
    void paint(QPainter &p, const QRectF &box, const HistoryPaintContext &context) const override
    {
        const QColor color = _mine ? (context.dark ? QColor(Qt::white) : cardColor(0xFF065F46)) : cardColor(kAccent);
        CardGlyphs::paint(p, CardGlyph::movie, QRectF(box.left(), box.center().y() - 9, 18, 18), color);
        p.setFont(kLabel());
        p.setPen(color);
        p.drawText(box.adjusted(26, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, kText);
    }

private:
    static const QFont &kLabel()
    {
        static const QFont f = DesktopTypography::sansFont(700, 13);
        return f;
    }
    // Can be a static member, unlike the fonts, because a QString needs no application object.
    inline static const QString kText = QStringLiteral("Corvessa World");
    bool _mine;
};

// Stands in for the preview card when a message has a world-feed link but no preview entry at all.
// Its texts are fixed and its height is too, so layout has nothing to measure.
class WorldFeedPlaceholderPiece final : public MessageCardPiece {
public:
    WorldFeedPlaceholderPiece(QString link, const MessageCardTaps *actions) : _link(std::move(link)), _actions(actions) {}

    QSizeF layout(double width) override { return {std::min(width, kCardWidth), 120}; }
    void paint(QPainter &p, const QRectF &box, const HistoryPaintContext &context) const override
    {
        const bool dark = context.dark;
        // The gradient runs between the box's own corners, so it always spans the full height
        // wherever the box has been moved.
        QLinearGradient fill(box.topLeft(), box.bottomLeft());
        fill.setColorAt(0, cardColor(kAccent, 0.22));
        fill.setColorAt(1, cardColor(dark ? 0xFF0F1418 : 0xFFE7EEF2));
        p.setPen(QPen(dark ? cardColor(0xFFFFFFFF, 0.12) : cardColor(0xFF000000, 0.12), 1));
        p.setBrush(fill);
        p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
        const QRectF circle(box.center() - QPointF(26, 26), QSizeF(52, 52));
        p.setPen(Qt::NoPen);
        p.setBrush(cardColor(0xFF000000, 0.42));
        p.drawEllipse(circle);
        BubbleGlyphs::paint(p, BubbleGlyph::play, QRectF(circle.center() - QPointF(16, 16), QSizeF(32, 32)), Qt::white);
        const double width = box.width() - 24;
        // The two text lines are placed upward from 10 pixels above the lower edge: the hint ends
        // there and the title sits right on top of it. Both heights are therefore needed before
        // the title can be drawn.
        const double bottom = box.bottom() - 10;
        const double hintH = DesktopTypography::lineHeight(kHint());
        const double titleH = DesktopTypography::lineHeight(kTitle());
        p.setFont(kTitle());
        p.setPen(dark ? QColor(Qt::white) : cardColor(0xFF000000, 0.87));
        p.drawText(QRectF(box.left() + 12, bottom - hintH - titleH, width, titleH), Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetricsF(kTitle()).elidedText(QStringLiteral("Watch on Corvessa World"), Qt::ElideRight, width));
        p.setFont(kHint());
        p.setPen(dark ? cardColor(0xFFFFFFFF, 0.7) : cardColor(0xFF616161));
        p.drawText(QRectF(box.left() + 12, bottom - hintH, width, hintH), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Tap to open feed"));
    }
    bool tappable() const override { return true; }
    void activate(QWidget *, const QString &) override
    {
        // Passes on the link matched in the message, as there is no preview entry to take one
        // from.
        if (_actions)
            _actions->openWorldFeed(_link);
    }

private:
    static const QFont &kTitle()
    {
        static const QFont f = DesktopTypography::sansFont(700, 13);
        return f;
    }
    static const QFont &kHint()
    {
        static const QFont f = DesktopTypography::sansFont(400, 11.5);
        return f;
    }
    QString _link;
    const MessageCardTaps *_actions;
};

// ---- Link preview ----

class LinkPreviewPiece final : public MessageCardPiece {
public:
    LinkPreviewPiece(MessageCardRules::LinkPreviewContent preview, const MessageCardTaps *actions) : _preview(std::move(preview)), _actions(actions) {}

    // Room for the picture is reserved before it has loaded, so the card does not jump when it
    // arrives. Just a picture that failed gives its 200 pixels back, at the next layout.
    QSizeF layout(double width) override
    {
        _width = std::min(width, kCardWidth);
        const double text = _width - 2 * kCardPadding;
        _title = _preview.title ? elidedLines(*_preview.title, kTitle(), text, 2) : QStringList();
        _description = _preview.description ? elidedLines(*_preview.description, kDescription(), text, 2) : QStringList();
        double h = showsImage() ? kImage : 0;
        h += kCardPadding;
        // Each gap belongs to the part below it and depends on what stands above, so a missing
        // part leaves no hole. paint repeats the same conditions.
        if (_preview.siteName)
            h += DesktopTypography::lineHeight(kSite());
        if (!_title.isEmpty())
            h += (_preview.siteName ? 4 : 0) + _title.size() * DesktopTypography::lineHeight(kTitle());
        // Looks at the title alone: with a site name but no title the description follows the site
        // name without a gap.
        if (!_description.isEmpty())
            h += (_title.isEmpty() ? 0 : 4) + _description.size() * DesktopTypography::lineHeight(kDescription());
        // The host row is counted even when the host is empty, so the card has the same foot in
        // either case.
        h += 4 + DesktopTypography::lineHeight(kHost()) + kCardPadding;
        return {_width, h};
    }
    void paint(QPainter &p, const QRectF &box, const HistoryPaintContext &context) const override
    {
        const MessageCardPalette &palette = MessageCardPalette::forTheme(context.dark);
        paintCardFrame(p, box, palette);
        double y = box.top();
        if (showsImage()) {
            const QRectF image(box.left() + 0.5, box.top() + 0.5, box.width() - 1, kImage);
            paintImage(p, image, context);
            // Added even if paintImage has just found that the picture failed. This pass still
            // paints into the box laid out with the picture, and the text moves up after the next
            // layout.
            y += kImage;
        }
        const double x = box.left() + kCardPadding;
        const double width = box.width() - 2 * kCardPadding;
        y += kCardPadding;
        if (_preview.siteName)
            y = drawLines(p, {QFontMetricsF(kSite()).elidedText(capLineText(*_preview.siteName), Qt::ElideRight, width)}, kSite(),
                          context.dark ? cardColor(0xFFFFFFFF, 0.54) : cardColor(0xFF757575), x, y, width);
        if (!_title.isEmpty())
            y = drawLines(p, _title, kTitle(), palette.primary, x, y + (_preview.siteName ? 4 : 0), width);
        if (!_description.isEmpty())
            y = drawLines(p, _description, kDescription(), palette.secondary, x, y + (_title.isEmpty() ? 0 : 4), width);
        drawLines(p, {_preview.host}, kHost(), cardColor(kAccent), x, y + 4, width);
    }
    bool tappable() const override { return true; }
    void activate(QWidget *, const QString &) override
    {
        if (_actions)
            _actions->openPreview(_preview.url);
    }

private:
    // Asked by layout and paint alike, so the two agree on whether there is a picture area.
    [[nodiscard]] bool showsImage() const { return _preview.image && !_imageFailed; }

    // Draws what the loader can give right now and never waits: a held picture's placeholder, the
    // picture itself, or nothing while it loads. Expects an image link to be present, which
    // showsImage has checked.
    void paintImage(QPainter &p, const QRectF &box, const HistoryPaintContext &context) const
    {
        if (!context.images)
            return;
        // Comes before the cache and the request, so a picture that waits for a click is not
        // fetched by merely painting the card.
        if (context.images->awaitsClick(*_preview.image)) {
            p.save();
            p.setClipPath(topRounded(box, kCardRadius), Qt::IntersectClip);
            HeldPicturePlaceholder::paint(p, box, *_preview.image, context.dark);
            p.restore();
            return;
        }
        // Twice the card's size, 560 by 400, which keeps the picture sharp on a display scaled up
        // to 200 percent. The same size goes to cached, failed and request, so the three calls ask
        // about the same decoded picture.
        const QSize decode(static_cast<int>(kCardWidth * 2), static_cast<int>(kImage * 2));
        const QImage picture = context.images->cached(*_preview.image, decode);
        if (picture.isNull()) {
            if (context.images->failed(*_preview.image, decode)) {
                // A picture that cannot be had takes no room: lay the card out again without it.
                _imageFailed = true;
                // The flag must be set first, because the layout that follows reads it through
                // showsImage.
                notify(true);
                return;
            }
            // Nothing is drawn on this pass; a later paint finds the picture in the cache.
            context.images->request(*_preview.image, decode);
            return;
        }
        // Scales the picture to cover the area and centres it, so the overhang is cut off evenly.
        // A square picture in a 279 by 200 area becomes 279 by 279 and loses 39.5 pixels at the
        // top and at the bottom.
        const QSizeF scaled = QSizeF(picture.size()).scaled(box.size(), Qt::KeepAspectRatioByExpanding);
        p.save();
        // Intersecting keeps any clip already set on the painter; replacing it could draw outside
        // the region being repainted. The restore below removes this clip again before the texts
        // are drawn.
        p.setClipPath(topRounded(box, kCardRadius), Qt::IntersectClip);
        p.drawImage(QRectF(box.center() - QPointF(scaled.width() / 2, scaled.height() / 2), scaled), picture);
        p.restore();
    }

    static constexpr double kImage = 200;
    static const QFont &kSite()
    {
        static const QFont f = DesktopTypography::sansFont(500, 11);
        return f;
    }
    static const QFont &kTitle()
    {
        static const QFont f = DesktopTypography::sansFont(600, 14);
        return f;
    }
    static const QFont &kDescription()
    {
        static const QFont f = DesktopTypography::sansFont(400, 12);
        return f;
    }
    static const QFont &kHost()
    {
        static const QFont f = DesktopTypography::sansFont(500, 11);
        return f;
    }
    MessageCardRules::LinkPreviewContent _preview;
    const MessageCardTaps *_actions;
    double _width = 0;
    QStringList _title;
    QStringList _description;
    // Mutable because the failure is noticed inside the const paint. It is never reset, so this
    // piece does not ask for the picture again; a newly built one does.
    mutable bool _imageFailed = false;
};

// ---- Group-link action row ----

class LinkCtaRowPiece final : public MessageCardPiece {
public:
    LinkCtaRowPiece(QString messageKey, CorvessaChatLinkMatch match, const std::optional<QString> &previewType, const MessageCardTaps *actions)
        : _messageKey(std::move(messageKey)), _match(std::move(match)), _actions(actions)
    {
        // The callback captures this piece, and the guard handed over with it is a member, so the
        // watch ends when the piece does. The piece must stay at one address for that reason. It
        // passes false, unlike the failed picture above, because a new label or busy state leaves
        // the row's size as it was.
        if (_actions)
            _actions->watchGroupLink(_messageKey, _match, previewType, &_guard, [this] { notify(false); });
    }

    [[nodiscard]] QString label() const
    {
        // The handler knows the current state of the link. Without one the label follows from the
        // link's kind alone, so a join link reads "Join group" even if it leads to a channel.
        return _actions ? _actions->groupLinkLabel(_messageKey, _match) : ctaLabel(_match.kind, _match.kind == CorvessaChatLinkKind::channel);
    }
    [[nodiscard]] bool busy() const { return _actions && _actions->groupLinkBusy(_messageKey, _match); }

    // Always 45 high: 4 of space, a 1-pixel line and the 40-pixel button. Neither the label nor
    // the busy ring affects it, so a state change needs no new layout.
    QSizeF layout(double width) override { return {std::min(width, kCardWidth), 4 + 1 + kButton}; }
    double gapBelow() const override { return 0; }
    void paint(QPainter &p, const QRectF &box, const HistoryPaintContext &context) const override
    {
        const bool dark = context.dark;
        p.fillRect(QRectF(box.left(), box.top() + 4, box.width(), 1), dark ? cardColor(0xFFFFFFFF, 0.24) : cardColor(0xFF000000, 0.12));
        const QRectF button(box.left(), box.top() + 5, box.width(), kButton);
        // While busy the ring takes the place of the label, and the return keeps the two from
        // overlapping.
        if (busy()) {
            const QRectF ring(button.center() - QPointF(10, 10), QSizeF(20, 20));
            QPen pen(dark ? QColor(Qt::white) : cardColor(0xFF111B21), 2);
            pen.setCapStyle(Qt::RoundCap);
            p.setPen(pen);
            p.setBrush(Qt::NoBrush);
            // drawArc counts in sixteenths of a degree, and a negative angle turns clockwise.
            // Phase 0.25 gives -1440, a quarter turn, and a phase running from 0 to 1 makes one
            // full turn. The arc itself covers 270 degrees, which leaves the gap that makes the
            // turning visible.
            const int start = static_cast<int>(-360 * 16 * context.animationPhase);
            p.drawArc(ring.adjusted(1, 1, -1, -1), start, 270 * 16);
            return;
        }
        p.setFont(kLabel());
        p.setPen(cardColor(kAccent));
        p.drawText(button, Qt::AlignCenter, label());
    }
    bool tappable() const override { return !busy(); }
    void activate(QWidget *context, const QString &) override
    {
        // The state is asked again here, as the link may have become busy since the pointer was
        // tested; a second tap then starts nothing.
        if (_actions && !busy())
            _actions->tapGroupLink(context, _messageKey, _match);
    }
    // Reports movement just while the ring is shown, so an idle row asks for no repeated painting.
    bool animates() const override { return busy(); }

private:
    static constexpr double kButton = 40;
    static const QFont &kLabel()
    {
        static const QFont f = DesktopTypography::sansFont(600, 14);
        return f;
    }
    QString _messageKey;
    CorvessaChatLinkMatch _match;
    const MessageCardTaps *_actions;
    QObject _guard; // ends the state connection with the piece
};

// ---- View once ----

class ViewOncePiece final : public MessageCardPiece {
public:
    ViewOncePiece(ViewOncePlaceholder kind, const MessageCardTaps *actions) : _kind(kind), _actions(actions) {}

    // Sizes come from the fixed texts, not from the offered width, which is ignored. Each sum
    // lists icon, gaps and text in the order paint places them, so a changed offset must be
    // changed in both methods.
    QSizeF layout(double) override
    {
        switch (_kind) {
        case ViewOncePlaceholder::Sent:
            return {14 + 24 + 8 + advance(kSent(), QStringLiteral("View once")) + 14, 12 + std::max(24.0, DesktopTypography::lineHeight(kSent())) + 12};
        case ViewOncePlaceholder::OpenedLabel:
        case ViewOncePlaceholder::AudioOpened:
            // No padding and no frame: 16 for the icon, 6 for the gap, then the text, which paint
            // starts at 22.
            return {16 + 6 + advance(kOpened(), openedText()), std::max(16.0, DesktopTypography::lineHeight(kOpened()))};
        case ViewOncePlaceholder::Media:
            return {200, 120};
        case ViewOncePlaceholder::Audio:
            // Two lines share the column, so the wider one decides the width. The 16 + 32 + 12
            // before it is the x offset of 60 used in paint.
            return {16 + 32 + 12 + std::max(advance(kFirst(), QStringLiteral("View once voice message")), advance(kSecond(), kHint)) + 16,
                    12 + std::max(32.0, DesktopTypography::lineHeight(kFirst()) + DesktopTypography::lineHeight(kSecond())) + 12};
        case ViewOncePlaceholder::None:
            break;
        }
        // An empty size for None, a kind the section does not create a piece for.
        return {};
    }
    void paint(QPainter &p, const QRectF &box, const HistoryPaintContext &context) const override
    {
        const MessageCardPalette &palette = MessageCardPalette::forTheme(context.dark);
        const QColor primary = cardColor(kAccent);
        switch (_kind) {
        case ViewOncePlaceholder::Sent: {
            // A copy, since the palette is shared by all cards and must keep its own alpha.
            QColor fill = palette.surfaceHighest;
            fill.setAlphaF(0.6F);
            QColor border = palette.outlineVariant;
            border.setAlphaF(0.6F);
            p.setPen(QPen(border, 1));
            p.setBrush(fill);
            p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
            CardGlyphs::paint(p, CardGlyph::viewOnce, QRectF(box.left() + 14, box.center().y() - 12, 24, 24), primary);
            p.setFont(kSent());
            p.setPen(palette.onSurface);
            p.drawText(box.adjusted(14 + 24 + 8, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("View once"));
            break;
        }
        case ViewOncePlaceholder::OpenedLabel:
        case ViewOncePlaceholder::AudioOpened: {
            const bool audio = _kind == ViewOncePlaceholder::AudioOpened;
            // The audio label uses the palette's muted tone, while the other label is a fainter
            // white or black at 40 percent.
            const QColor color = audio ? palette.onSurfaceVariant : (context.dark ? cardColor(0xFFFFFFFF, 0.4) : cardColor(0xFF000000, 0.4));
            CardGlyphs::paint(p, audio ? CardGlyph::micOff : CardGlyph::eyeOff, QRectF(box.left(), box.center().y() - 8, 16, 16), color);
            p.setFont(kOpened());
            p.setPen(color);
            p.drawText(box.adjusted(22, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, openedText());
            break;
        }
        case ViewOncePlaceholder::Media: {
            p.setPen(QPen(palette.outlineVariant, 1));
            p.setBrush(palette.surfaceHighest);
            p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
            // Icon, gap and both text lines are summed first so that the block can be centred in
            // the fixed 120 pixels.
            const double column = 40 + 8 + DesktopTypography::lineHeight(kMedia()) + 4 + DesktopTypography::lineHeight(kSecond());
            double y = box.center().y() - column / 2;
            CardGlyphs::paint(p, CardGlyph::viewOnce, QRectF(box.center().x() - 20, y, 40, 40), primary);
            // 40 for the icon and 8 for the gap, as in the sum above.
            y += 48;
            p.setFont(kMedia());
            p.setPen(palette.onSurfaceVariant);
            p.drawText(QRectF(box.left() + 12, y, box.width() - 24, DesktopTypography::lineHeight(kMedia())), Qt::AlignCenter, QStringLiteral("View once"));
            y += DesktopTypography::lineHeight(kMedia()) + 4;
            p.setFont(kSecond());
            p.setPen(hintColor(palette));
            p.drawText(QRectF(box.left() + 12, y, box.width() - 24, DesktopTypography::lineHeight(kSecond())), Qt::AlignCenter, kHint);
            break;
        }
        case ViewOncePlaceholder::Audio: {
            p.setPen(QPen(palette.outlineVariant, 1));
            p.setBrush(palette.surfaceHighest);
            p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 24, 24);
            CardGlyphs::paint(p, CardGlyph::viewOnce, QRectF(box.left() + 16, box.center().y() - 16, 32, 32), primary);
            const double x = box.left() + 16 + 32 + 12;
            // Just the two lines are centred here; the icon is centred on its own, so their
            // heights need not match.
            const double column = DesktopTypography::lineHeight(kFirst()) + DesktopTypography::lineHeight(kSecond());
            double y = box.center().y() - column / 2;
            p.setFont(kFirst());
            p.setPen(palette.onSurfaceVariant);
            p.drawText(QRectF(x, y, box.right() - x, DesktopTypography::lineHeight(kFirst())), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("View once voice message"));
            y += DesktopTypography::lineHeight(kFirst());
            p.setFont(kSecond());
            p.setPen(hintColor(palette));
            p.drawText(QRectF(x, y, box.right() - x, DesktopTypography::lineHeight(kSecond())), Qt::AlignLeft | Qt::AlignVCenter, kHint);
            break;
        }
        case ViewOncePlaceholder::None:
            break;
        }
    }
    // The sent and the already opened kinds are plain labels. hitTest and activate both rely on
    // this answer, so a new kind that can be opened has to be added here.
    bool tappable() const override { return _kind == ViewOncePlaceholder::Media || _kind == ViewOncePlaceholder::Audio; }
    void activate(QWidget *context, const QString &) override
    {
        if (_actions && tappable())
            _actions->openViewOnce(context);
    }

private:
    // layout measures this text and paint draws it, so both take it from here.
    [[nodiscard]] QString openedText() const
    {
        return _kind == ViewOncePlaceholder::AudioOpened ? QStringLiteral("Opened") : QStringLiteral("Viewed");
    }
    // Lowers the alpha by a factor instead of setting it, so a palette tone that is already
    // translucent stays in proportion.
    static QColor hintColor(const MessageCardPalette &palette)
    {
        QColor c = palette.onSurfaceVariant;
        c.setAlphaF(c.alphaF() * 0.85F);
        return c;
    }

    static const QFont &kSent()
    {
        static const QFont f = DesktopTypography::sansFont(700, 13);
        return f;
    }
    static const QFont &kOpened()
    {
        static const QFont f = DesktopTypography::sansFont(400, 13, true);
        return f;
    }
    static const QFont &kMedia()
    {
        static const QFont f = DesktopTypography::sansFont(400, 12);
        return f;
    }
    static const QFont &kFirst()
    {
        static const QFont f = DesktopTypography::sansFont(400, 13);
        return f;
    }
    static const QFont &kSecond()
    {
        static const QFont f = DesktopTypography::sansFont(400, 11);
        return f;
    }
    inline static const QString kHint = QStringLiteral("Open on mobile app");
    ViewOncePlaceholder _kind;
    const MessageCardTaps *_actions;
};

} // namespace

const MessageCardPalette &MessageCardPalette::forTheme(bool dark)
{
    // The values are matched to the struct's fields by position. Most of them have the same type,
    // so a field moved or inserted there shifts the colours without a compile error, and both
    // tables must be updated together.
    static const MessageCardPalette light{false,
                                          cardColor(0xFFF5F5F5),
                                          cardColor(0xFFE0E0E0),
                                          cardColor(0xFF000000),
                                          cardColor(0xFF757575),
                                          cardColor(0xFFE3E3E3),
                                          cardColor(0xFFC4C7C5),
                                          cardColor(0xFF111B21),
                                          cardColor(0xFF44474E)};
    static const MessageCardPalette darkPalette{true,
                                                cardColor(0xFF2A3942),
                                                cardColor(0xFF3A4A52),
                                                cardColor(0xFFFFFFFF),
                                                cardColor(0xFFFFFFFF, 0.7),
                                                cardColor(0xFF36434B),
                                                cardColor(0xFF44474E),
                                                cardColor(0xFFE9EDEF),
                                                cardColor(0xFFC4C7C5)};
    return dark ? darkPalette : light;
}

// Decides once which pieces the message gets; later calls just go through the list. The order of
// the blocks is the order on screen, from top to bottom. The message pointer must not be null,
// while the handler and the card registry may be.
MessageCardSection::MessageCardSection(const Inputs &in)
{
    const Message &m = *in.message;
    const MessageCardTaps *actions = in.actions;
    // The box stays empty until layout fills it, so no position hits a piece before that.
    const auto add = [this](std::unique_ptr<MessageCardPiece> piece) { _pieces.push_back({std::move(piece), {}}); };

    const ViewOncePlaceholder viewOnce = viewOncePlaceholder(m, in.isMine);
    // Does not end the choice: a view-once message with other parts gets their pieces below the
    // placeholder.
    if (viewOnce != ViewOncePlaceholder::None)
        add(std::make_unique<ViewOncePiece>(viewOnce, actions));
    if (const Location *location = m.parts.find<Location>()) {
        // Without a handler the link is built on an empty address, which does no harm because the
        // piece then has nowhere to send a tap.
        const QString mapUrl = actions ? actions->mapSearchUrl() : QString();
        add(std::make_unique<LocationCardPiece>(locationCard(*location, mapUrl), actions));
    }
    if (const SharedContact *contact = m.parts.find<SharedContact>())
        add(std::make_unique<ContactCardPiece>(contactCard(*contact)));
    if (const CoinTransfer *transfer = m.parts.find<CoinTransfer>())
        add(std::make_unique<CoinCardPiece>(coinCard(*transfer, in.isMine)));
    if (isPollMessage(m)) {
        // Only a stored poll can be loaded and voted on by its feature's card.
        std::unique_ptr<MessageCardPiece> poll;
        if (m.id > 0 && in.cardKinds)
            poll = in.cardKinds->make(MessageCardKind::poll, {&m, in.isMine, in.isGroupChat, actions});
        // The plain text covers four cases: an unsent poll, no registry, a kind nobody registered
        // and a factory that returned null. A poll message thus always gets exactly one card.
        add(poll ? std::move(poll) : std::make_unique<PollTextPiece>(unsentPollText(m)));
    }
    // Needs the call data itself; a message that is a call by its type alone gets no card. Unlike
    // the poll there is no fallback, and a null piece is simply not added.
    if (m.parts.has<CallCard>() && in.cardKinds)
        if (std::unique_ptr<MessageCardPiece> call = in.cardKinds->make(MessageCardKind::call, {&m, in.isMine, in.isGroupChat, actions}))
            add(std::move(call));
    const std::optional<CorvessaChatLinkMatch> &link = in.specialLink;
    // A world-feed link changes how previews are shown: one header with one card replaces the
    // usual card for each entry. If the message was deleted, neither is added.
    if (link && link->kind == CorvessaChatLinkKind::worldFeed) {
        if (!m.isDeleted) {
            add(std::make_unique<WorldFeedHeaderPiece>(in.isMine));
            // Without a handler the host list is empty, and worldFeedLinkPreview still finds an
            // entry by an equal url or falls back to the first.
            const CorvessaWebHosts hosts = actions ? actions->webHosts() : CorvessaWebHosts{};
            if (const std::optional<LinkPreview> entry = worldFeedLinkPreview(m, *link, hosts))
                add(std::make_unique<LinkPreviewPiece>(linkPreview(*entry), actions));
            else
                add(std::make_unique<WorldFeedPlaceholderPiece>(link->url, actions));
        }
    } else {
        for (const LinkPreview &entry : m.parts.all<LinkPreview>())
            add(std::make_unique<LinkPreviewPiece>(linkPreview(entry), actions));
    }
    // Added last so that the action row closes the column under the previews. A world-feed link
    // has no such row, as its card is itself the way in.
    if (link && link->kind != CorvessaChatLinkKind::worldFeed && !m.isDeleted)
        add(std::make_unique<LinkCtaRowPiece>(in.rowKey, *link, MessageCardRules::entityTypeFromPreviews(m), actions));
}

MessageCardSection::~MessageCardSection() = default;

// The call card's class is private to this unit, so code that builds call cards elsewhere, such as
// a registered factory, gets one through here.
std::unique_ptr<MessageCardPiece> makeCallCardPiece(MessageCardRules::CallCardContent content, CallCard call, const MessageCardTaps *taps)
{
    return std::make_unique<CallCardPiece>(std::move(content), std::move(call), taps);
}

// Stacks the pieces from y = 0 and returns the widest width and the total height. A gap counts
// just between two pieces: heights of 100 and 50 with a gap of 6 give boxes at 0 and 106 and a
// total of 156. The boxes are set afresh each time, so an earlier translate is lost and has to be
// repeated afterwards.
QSizeF MessageCardSection::layout(double contentWidth)
{
    double y = 0;
    double width = 0;
    for (size_t i = 0; i < _pieces.size(); ++i) {
        Slot &slot = _pieces[i];
        const QSizeF size = slot.piece->layout(contentWidth);
        slot.box = QRectF(QPointF(0, y), size);
        width = std::max(width, size.width());
        y += size.height() + (i + 1 < _pieces.size() ? slot.piece->gapBelow() : 0);
    }
    return {width, y};
}

// Offsets add up: two calls without a layout in between move the boxes twice. hitTest and paint
// work with the moved boxes.
void MessageCardSection::translate(QPointF offset)
{
    for (Slot &slot : _pieces)
        slot.box.translate(offset);
}

void MessageCardSection::paint(QPainter &painter, const HistoryPaintContext &context) const
{
    for (const Slot &slot : _pieces) {
        // Each piece leaves its own pen, brush and font behind; saving around it keeps them from
        // reaching the next piece or the caller.
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        slot.piece->paint(painter, slot.box, context);
        painter.restore();
    }
}

// The default treats the whole piece as one target and gives no inner value. A piece with several
// targets overrides this and names the one at the position, which comes back to it through
// activate.
HistoryHit MessageCardPiece::hitTest(QPointF) const
{
    return tappable() ? HistoryHit(HistoryHit::Kind::Action) : HistoryHit();
}

// Names the piece under the pointer by its index. The second piece gives "card:1", or "card:1:7"
// if it reports an inner value of "7". Positions in a gap between pieces hit nothing, and on an
// edge shared by two boxes the upper piece wins because it is tested first.
HistoryHit MessageCardSection::hitTest(QPointF pos) const
{
    for (size_t i = 0; i < _pieces.size(); ++i) {
        if (!_pieces[i].box.contains(pos))
            continue;
        // Pieces get positions relative to their own top left corner, so they need not know where
        // the section was moved to.
        const HistoryHit hit = _pieces[i].piece->hitTest(pos - _pieces[i].box.topLeft());
        if (hit.kind != HistoryHit::Kind::Action)
            return {};
        QString value = QStringLiteral("card:") + QString::number(i);
        if (!hit.value.isEmpty())
            value += QLatin1Char(':') + hit.value;
        return {HistoryHit::Kind::Action, value, -1, hit.tooltip};
    }
    return {};
}

void MessageCardSection::activate(const HistoryHit &hit, QWidget *context)
{
    static const QString kPrefix = QStringLiteral("card:");
    // Hits made by other parts of the row may arrive here too; without the prefix they are left
    // alone.
    if (hit.kind != HistoryHit::Kind::Action || !hit.value.startsWith(kPrefix))
        return;
    // The target inside the piece names what was under the pointer (a poll option by its id), so
    // a row laid out again between press and release still acts on what was pressed.
    const qsizetype separator = hit.value.indexOf(QLatin1Char(':'), kPrefix.size());
    bool ok = false;
    // For "card:1:7" the separator is at 6, so one character from position 5 is read, giving index
    // 1. For "card:1" there is no separator, and a length of -1 makes mid take the rest. Just the
    // first colon after the prefix splits the text, so an inner value may contain colons itself.
    const int index = hit.value.mid(kPrefix.size(), separator < 0 ? -1 : separator - kPrefix.size()).toInt(&ok);
    // The hit may come from an earlier state of the row with more pieces, so the index is checked
    // against the present count; text that is not a number is dropped as well.
    if (ok && index >= 0 && index < count())
        piece(index)->activate(context, separator < 0 ? QString() : hit.value.mid(separator + 1));
}

// One moving piece is enough to keep the section animating; an empty section never does.
bool MessageCardSection::animates() const
{
    return std::any_of(_pieces.begin(), _pieces.end(), [](const Slot &slot) { return slot.piece->animates(); });
}

// Reaches the pieces present now. They are all created in the constructor, so one call after that
// covers the whole section.
void MessageCardSection::setChangeNotifier(const MessageCardPiece::ChangeNotifier &notify)
{
    for (Slot &slot : _pieces)
        slot.piece->setChangeNotifier(notify);
}

