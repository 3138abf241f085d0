/*
 * Shows a column of message boxes that slide and fade in, held by its bottom-left corner.
 * setEntries() rebuilds the rows, layoutRows() wraps their texts and fixes their offsets, and a
 * repeating tick() eases the widget's height to the new total until everything has come to rest.
 * Painting and click tests read the rows as last laid out, so a change to the entries has to go
 * through setEntries(). Time comes from the given clock throughout.
 */
#include "features/live/ui/broadcast_social_feed.h"

#include "widgets/desktop_typography.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kFeedPadH = 12;
constexpr int kFeedPadV = 8;
constexpr int kFeedGap = 6; // below each box
constexpr int kFeedEmojiColumn = 28;
constexpr int kFeedChipWidth = 86;
constexpr int kFeedChipHeight = 28;
constexpr qint64 kFeedFrameMs = 16;
// How far to the right of its place a new row starts.
constexpr int kFeedSlide = 12;

struct FeedFonts {
    QFont title;
    QFont message;
};

// Layout and painting both take their fonts from here. They must agree, because the lines are
// wrapped and the row heights summed with the metrics of these fonts.
FeedFonts feedFontsOf(bool chatLine)
{
    if (chatLine)
        return {DesktopTypography::sansFont(600, 11), DesktopTypography::sansFont(500, 14)};
    return {DesktopTypography::sansFont(600, 13), DesktopTypography::sansFont(500, 11)};
}

// `text` broken into at most `maxLines` lines of `width`; the last one ends in "…" when text
// remains.
QStringList feedWrapped(const QString &text, const QFont &font, int width, int maxLines)
{
    QStringList lines;
    if (text.isEmpty())
        return lines;
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    while (lines.size() < maxLines) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        // The width decides where the line breaks, so it must be set before the line's length is
        // read.
        line.setLineWidth(width);
        const bool last = lines.size() == maxLines - 1;
        const int end = line.textStart() + line.textLength();
        // The last line is elided from its start to the end of the whole text, not just to its own
        // break, so the "…" appears whenever text is left over.
        if (last && end < text.size())
            lines.append(QFontMetrics(font).elidedText(text.mid(line.textStart()), Qt::ElideRight, width));
        else
            lines.append(text.mid(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();
    return lines;
}

double feedEaseOutCubic(double t)
{
    // Fast at first, slow at the end: t = 0.5 already gives 0.875.
    return 1 - std::pow(1 - t, 3);
}

} // namespace

BroadcastSocialFeed::BroadcastSocialFeed(Clock &clock, int width, std::function<void(const QString &)> onGreet, QWidget *parent)
    : QWidget(parent), _clock(clock), _width(width), _onGreet(std::move(onGreet))
{
    setAttribute(Qt::WA_TranslucentBackground);
    resize(_width, 0);
    hide();
}

void BroadcastSocialFeed::setEntries(const QList<BroadcastFeedEntry> &entries)
{
    const qint64 now = _clock.nowMs();
    _rows.clear();
    QHash<QString, qint64> since;
    for (const BroadcastFeedEntry &entry : entries.mid(0, kShownRows)) {
        _rows.append(Row{entry, {}, {}, 0, 0});
        // An entry that was already shown keeps its first time and does not fade in again. Ids
        // that have left are forgotten, so one that returns fades in anew.
        since.insert(entry.id, _shownSince.value(entry.id, now));
    }
    _shownSince = std::move(since);
    layoutRows();
    // Starts from the height now on screen, so a change in the middle of a resize carries on from
    // there without a jump.
    _fromHeight = height();
    _resizeStartMs = now;
    if (!_ticker)
        _ticker = _clock.repeating(kFeedFrameMs, this, [this] { tick(); });
    // Applies the first frame at once, including showing or hiding the widget, instead of waiting
    // for the ticker.
    tick();
}

void BroadcastSocialFeed::setAnchor(const QPoint &bottomLeft)
{
    _anchor = bottomLeft;
    place();
}

void BroadcastSocialFeed::layoutRows()
{
    int top = 0;
    for (Row &row : _rows) {
        const bool chat = row.entry.isChatLine();
        const FeedFonts fonts = feedFontsOf(chat);
        // At a width of 300 this leaves 300 - 24 - 28 = 248 for text, or 154 beside a greeting
        // chip.
        const int textWidth = _width - 2 * kFeedPadH - kFeedEmojiColumn - (row.entry.offersGreeting() ? kFeedChipWidth + 8 : 0);
        row.titleLines = feedWrapped(row.entry.title, fonts.title, textWidth, chat ? 1 : 2);
        row.messageLines = feedWrapped(row.entry.message, fonts.message, textWidth, chat ? 4 : 1);
        const int textHeight = int(row.titleLines.size()) * QFontMetrics(fonts.title).height() +
                               int(row.messageLines.size()) * QFontMetrics(fonts.message).height() + (row.messageLines.isEmpty() ? 0 : 2);
        row.top = top;
        // Text 30 high beside a chip gives max(30, 22, 28) + 16 = 46, so the next row starts 52
        // below this one's top.
        row.height = std::max({textHeight, 22, row.entry.offersGreeting() ? kFeedChipHeight : 0}) + 2 * kFeedPadV;
        top += row.height + kFeedGap;
    }
    // Includes the gap under the last box, which therefore ends 6 above the anchor; 0 without
    // rows.
    _targetHeight = top;
}

void BroadcastSocialFeed::tick()
{
    const qint64 now = _clock.nowMs();
    const double t = std::clamp(double(now - _resizeStartMs) / kResizeMs, 0.0, 1.0);
    // Growing from 0 to 104, the height is 91 at half the time.
    const int shown = int(std::lround(_fromHeight + (_targetHeight - _fromHeight) * feedEaseOutCubic(t)));
    if (shown != height())
        resize(_width, shown);
    setVisible(!_rows.isEmpty());
    // Must follow the resize: the position is worked out from the new height, which keeps the
    // bottom edge still while the top moves.
    place();
    update();
    bool rowsMoving = false;
    for (auto it = _shownSince.cbegin(); it != _shownSince.cend(); ++it)
        rowsMoving = rowsMoving || now - it.value() < kRowInMs;
    // Stops only when the height has settled and no row is still fading in; the next setEntries()
    // starts a new ticker.
    if (t >= 1 && !rowsMoving)
        _ticker.reset();
}

void BroadcastSocialFeed::place()
{
    move(_anchor.x(), _anchor.y() - height());
}

QRect BroadcastSocialFeed::sayHiRect(int row) const
{
    // An empty rectangle contains no point, so rows without a greeting can never be clicked.
    if (row < 0 || row >= _rows.size() || !_rows.at(row).entry.offersGreeting())
        return {};
    const Row &r = _rows.at(row);
    return QRect(_width - kFeedPadH - kFeedChipWidth, r.top + (r.height - kFeedChipHeight) / 2, kFeedChipWidth, kFeedChipHeight);
}

void BroadcastSocialFeed::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setClipRect(rect());
    const qint64 now = _clock.nowMs();
    for (int i = 0; i < _rows.size(); ++i) {
        const Row &row = _rows.at(i);
        // Tops grow from row to row, so the first one below the current height ends the painting.
        // A row partly inside is cut by the clip.
        if (row.top >= height())
            break;
        // A row with no recorded time counts as fully faded in.
        const double t = std::clamp(double(now - _shownSince.value(row.entry.id, now - kRowInMs)) / kRowInMs, 0.0, 1.0);
        const double eased = feedEaseOutCubic(t);
        p.save();
        p.setOpacity(t);
        // The fade is linear but the slide is eased: at t = 0.5 the row is half opaque and only
        // 1.5 from its place.
        p.translate(kFeedSlide * (1 - eased), 0);
        // The half-pixel inset centres the 1-wide outline on whole pixels, which keeps it sharp.
        const QRectF box(0.5, row.top + 0.5, _width - 1, row.height - 1);
        p.setPen(QPen(QColor(255, 255, 255, 31), 1));
        p.setBrush(QColor(0, 0, 0, 115));
        p.drawRoundedRect(box, 14, 14);

        p.setFont(DesktopTypography::sansFont(400, 18));
        p.setPen(Qt::white);
        p.drawText(QRectF(kFeedPadH - 2, row.top, kFeedEmojiColumn, row.height), Qt::AlignLeft | Qt::AlignVCenter, row.entry.emoji);

        const bool chat = row.entry.isChatLine();
        const FeedFonts fonts = feedFontsOf(chat);
        const QFontMetrics titleMetrics(fonts.title), messageMetrics(fonts.message);
        // Must be the same sum as in layoutRows(), or the text would no longer sit centred in the
        // row's height.
        const int textHeight = int(row.titleLines.size()) * titleMetrics.height() + int(row.messageLines.size()) * messageMetrics.height() +
                               (row.messageLines.isEmpty() ? 0 : 2);
        qreal y = row.top + (row.height - textHeight) / 2.0;
        const qreal x = kFeedPadH + kFeedEmojiColumn;
        // Takes no account of the chip: the lines were already wrapped to the narrower width where
        // there is one.
        const qreal textWidth = _width - x - kFeedPadH;
        p.setFont(fonts.title);
        p.setPen(chat ? QColor(255, 255, 255, 179) : QColor(Qt::white));
        for (const QString &line : row.titleLines) {
            p.drawText(QRectF(x, y, textWidth, titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter, line);
            y += titleMetrics.height();
        }
        y += row.messageLines.isEmpty() ? 0 : 2;
        p.setFont(fonts.message);
        QColor accent = row.entry.accent;
        // Replaces whatever alpha the entry's accent came with.
        accent.setAlphaF(0.95);
        p.setPen(chat ? QColor(Qt::white) : accent);
        for (const QString &line : row.messageLines) {
            p.drawText(QRectF(x, y, textWidth, messageMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter, line);
            y += messageMetrics.height();
        }
        if (row.entry.offersGreeting()) {
            // The same rectangle the click test uses, so the chip is drawn where it answers once
            // the row has slid into place.
            const QRectF chip = QRectF(sayHiRect(i)).adjusted(0.5, 0.5, -0.5, -0.5);
            p.setPen(QPen(QColor(255, 255, 255, 61), 1));
            p.setBrush(QColor(255, 255, 255, 41));
            p.drawRoundedRect(chip, 14, 14);
            p.setFont(DesktopTypography::sansFont(700, 12));
            p.setPen(Qt::white);
            p.drawText(chip, Qt::AlignCenter, QStringLiteral("👋 Say hi"));
        }
        p.restore();
    }
}

void BroadcastSocialFeed::mouseReleaseEvent(QMouseEvent *event)
{
    for (int i = 0; i < _rows.size(); ++i)
        if (sayHiRect(i).contains(event->position().toPoint())) {
            // Only a row that offers a greeting has a rectangle that can be hit, and reading
            // greetingName here relies on that.
            if (_onGreet)
                _onGreet(*_rows.at(i).entry.greetingName);
            return;
        }
    // A release outside the chips gets the default handling, which ignores it and so lets it reach
    // the parent widget.
    QWidget::mouseReleaseEvent(event);
}
