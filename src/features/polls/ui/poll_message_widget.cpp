/*
 * Draws a poll inside a chat message bubble and turns clicks on its option bars into votes.
 * layout() copies the store's state, measures the texts and records one box per option; paint(),
 * hitTest() and optionRect() then work from that copy and those boxes, so what is drawn and what
 * can be clicked agree until the next layout(). A click travels as text: hitTest() puts the option
 * id behind a prefix, and activate() parses it back and asks the store to vote. The card never
 * alters its own copy of the poll, so a changed vote shows only after another layout().
 */
#include "features/polls/ui/poll_message_widget.h"

#include "utils/text_cap.h"
#include "widgets/attach_glyphs.h"
#include "widgets/desktop_typography.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

namespace {

constexpr double kInset = 12;
constexpr double kSpinner = 24;
constexpr double kHeaderHeight = 16;
constexpr double kOptionBarHeight = 36;
constexpr double kBarBelow = 6;
constexpr double kBarRadius = 8;
constexpr double kBarPadding = 10;
constexpr double kIcon = 16;
constexpr QRgb kRedAccent = 0xFFFF5252;
constexpr QRgb kGrey = 0xFF9E9E9E;
constexpr QRgb kGrey600 = 0xFF757575;

QFont pieceFont(double px, int weight = QFont::Normal)
{
    QFont f(DesktopTypography::fontFamily());
    f.setPixelSize(qRound(px));
    f.setWeight(static_cast<QFont::Weight>(weight));
    return f;
}

QColor withAlpha(QRgb rgb, double alpha)
{
    QColor c = QColor::fromRgba(rgb);
    c.setAlphaF(float(alpha));
    return c;
}

// Built once and shared by layout() and paint(), so the question is measured with the very font it
// is drawn in.
const QFont &questionFont()
{
    static const QFont font = pieceFont(14, QFont::DemiBold);
    return font;
}

} // namespace

PollMessageWidget::PollMessageWidget(qint64 messageId, bool isGroup, bool isDark, PollCardStore *store)
    : _messageId(messageId), _isGroup(isGroup), _dark(isDark), _store(store)
{
    // The store is held by a QPointer and reads as null once it is destroyed, so each use tests it
    // first. Taking the state here lets face() answer before the first layout().
    if (_store)
        _state = _store->state(_messageId);
}

QString PollMessageWidget::face() const
{
    // The order of the tests decides the face: a poll already held stays visible during a reload,
    // but an error hides even a held poll.
    if (_state.loading && !_state.poll)
        return QStringLiteral("loading");
    if (_state.error)
        return QStringLiteral("error");
    return _state.poll ? QStringLiteral("poll") : QStringLiteral("unavailable");
}

QRectF PollMessageWidget::optionRect(int index) const
{
    return index >= 0 && index < int(_options.size()) ? _options.at(size_t(index)).box : QRectF();
}

QSizeF PollMessageWidget::layout(double availableWidth)
{
    // The state is refreshed together with the boxes built from it below; paint() relies on this
    // when it pairs options and boxes by index.
    if (_store)
        _state = _store->state(_messageId);
    // Cleared before the early returns, so a spinner or error face leaves no clickable boxes from
    // an earlier poll.
    _options.clear();
    const QString shown = face();
    if (shown == QStringLiteral("loading")) {
        _size = QSizeF(kSpinner + 2 * kInset, kSpinner + 2 * kInset);
        return _size;
    }
    if (shown != QStringLiteral("poll")) {
        const QFontMetricsF metrics(pieceFont(13));
        const QString text = _state.error.value_or(QStringLiteral("Poll unavailable"));
        _size = QSizeF(qMin(availableWidth, metrics.horizontalAdvance(text) + 2 * kInset + 1), metrics.height() + 2 * kInset);
        return _size;
    }
    // The minimum wins over the room given: 200 px available still yields a 220 px card, 280 stays
    // 280, and 900 becomes 320.
    const double width = qBound(kMinWidth, availableWidth, kMaxWidth);
    const double inner = width - 2 * kInset;
    // The huge height leaves only the width to limit the wrapping. paint() draws the same capped
    // text with the same font, width and wrap flag; change one side alone and the bars no longer
    // fit below the question.
    _questionHeight = QFontMetricsF(questionFont()).boundingRect(QRectF(0, 0, inner, 1e6), Qt::TextWordWrap, capDisplayText(_state.poll->question)).height();
    // With a question 17 px high the first bar starts at 12 + 16 + 8 + 17 + 10 = 63 and the second
    // at 63 + 36 + 6 = 105.
    double y = kInset + kHeaderHeight + 8 + _questionHeight + 10;
    for (const PollOption &option : _state.poll->options) {
        _options.push_back({option.id, QRectF(kInset, y, inner, kOptionBarHeight)});
        y += kOptionBarHeight + kBarBelow;
    }
    // After the loop y is already 6 px below the last bar, so the footer sits 12 px below it.
    // paint() finds the same spot by counting up from the bottom edge, so both sums must keep the
    // same inset and font.
    y += 6 + QFontMetricsF(pieceFont(11)).height() + kInset;
    _size = QSizeF(width, y);
    return _size;
}

void PollMessageWidget::paint(QPainter &p, const QRectF &box, bool dark) const
{
    if (!_loadAsked && _store) {
        // Set before the call, so a repaint during ensureLoaded() cannot ask again. It is never
        // reset, so this card asks for one load at most; the flag is mutable because paint() is
        // const.
        _loadAsked = true;
        _store->ensureLoaded(_messageId, _isGroup);
    }
    p.save();
    // From here on coordinates are relative to the card, as are the stored boxes and the point
    // given to hitTest().
    p.translate(box.topLeft());
    p.setRenderHint(QPainter::Antialiasing);
    const QString shown = face();
    if (shown == QStringLiteral("loading")) {
        p.setPen(QPen(QColor::fromRgba(kAccent), 2, Qt::SolidLine, Qt::RoundCap));
        // Qt counts arc angles in sixteenths of a degree: this starts at twelve o'clock and runs
        // 270 degrees clockwise, the negative direction. The 1 px inset is half the pen width and
        // keeps the stroke inside the spinner's square.
        p.drawArc(QRectF(kInset + 1, kInset + 1, kSpinner - 2, kSpinner - 2), 90 * 16, -270 * 16);
        p.restore();
        return;
    }
    if (shown != QStringLiteral("poll")) {
        p.setFont(pieceFont(13));
        p.setPen(QColor::fromRgba(kRedAccent));
        p.drawText(QRectF(kInset, kInset, _size.width() - 2 * kInset, _size.height() - 2 * kInset), Qt::AlignLeft | Qt::AlignVCenter,
                   _state.error.value_or(QStringLiteral("Poll unavailable")));
        p.restore();
        return;
    }
    const PollData &poll = *_state.poll;
    const QColor accent = QColor::fromRgba(kAccent);
    const double inner = _size.width() - 2 * kInset;

    // Header.
    AttachGlyphs::paint(p, AttachGlyph::pollChart, QRectF(kInset, kInset, kIcon, kIcon), accent);
    const QFont headerFont = pieceFont(11, QFont::DemiBold);
    const QString header = PollTexts::header(poll);
    p.setFont(headerFont);
    p.setPen(accent);
    const double headerX = kInset + kIcon + 4;
    const double headerWidth = QFontMetricsF(headerFont).horizontalAdvance(header);
    p.drawText(QRectF(headerX, kInset, headerWidth + 1, kHeaderHeight), Qt::AlignLeft | Qt::AlignVCenter, header);
    if (poll.isClosed) {
        const QFont badgeFont = pieceFont(9, QFont::Bold);
        const QFontMetricsF badgeMetrics(badgeFont);
        const QString badge = QStringLiteral("CLOSED");
        const QRectF badgeBox(headerX + headerWidth + 4, kInset + (kHeaderHeight - badgeMetrics.height() - 4) / 2,
                              badgeMetrics.horizontalAdvance(badge) + 12, badgeMetrics.height() + 4);
        p.setPen(Qt::NoPen);
        p.setBrush(withAlpha(kRedAccent, 0.15));
        p.drawRoundedRect(badgeBox, 8, 8);
        p.setFont(badgeFont);
        p.setPen(QColor::fromRgba(kRedAccent));
        p.drawText(badgeBox, Qt::AlignCenter, badge);
    }

    // Question.
    p.setFont(questionFont());
    p.setPen(dark ? QColor(Qt::white) : QColor(Qt::black));
    p.drawText(QRectF(kInset, kInset + kHeaderHeight + 8, inner, _questionHeight), Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, capDisplayText(poll.question));

    // Options.
    for (qsizetype i = 0; i < poll.options.size() && i < qsizetype(_options.size()); ++i) {
        const PollOption &option = poll.options.at(i);
        const QRectF bar = _options.at(size_t(i)).box;
        const double share = PollTexts::share(option, poll.totalVotes);
        p.setPen(Qt::NoPen);
        p.setBrush(option.isVoted ? withAlpha(kAccent, 0.12) : withAlpha(kGrey, 0.12));
        p.drawRoundedRect(bar, kBarRadius, kBarRadius);
        // A share outside 0 to 1 is clamped so the fill cannot leave the bar. On a 320 px card the
        // bar is 296 px wide, and a share of 0.25 fills 74 px.
        const double filled = bar.width() * qBound(0.0, share, 1.0);
        if (filled > 0) {
            QPainterPath track;
            track.addRoundedRect(bar, kBarRadius, kBarRadius);
            p.save();
            // The fill is a plain rectangle; clipping it to the bar's outline rounds its corners.
            // The inner save and restore confine the clip to the fill, or the icon and texts would
            // be clipped too.
            p.setClipPath(track);
            p.fillRect(QRectF(bar.left(), bar.top(), filled, bar.height()), option.isVoted ? withAlpha(kAccent, 0.35) : withAlpha(kGrey, 0.20));
            p.restore();
        }
        const QRectF row = bar.adjusted(kBarPadding, 0, -kBarPadding, 0);
        AttachGlyphs::paint(p, option.isVoted ? AttachGlyph::checkCircle : AttachGlyph::radioCircle,
                            QRectF(row.left(), row.center().y() - kIcon / 2, kIcon, kIcon),
                            option.isVoted ? accent : QColor::fromRgba(kGrey));
        const QFont figureFont = pieceFont(12, QFont::DemiBold);
        const QString figure = PollTexts::figure(option, poll.totalVotes);
        const double figureWidth = QFontMetricsF(figureFont).horizontalAdvance(figure) + 1;
        const QFont textFont = pieceFont(13, option.isVoted ? QFont::DemiBold : QFont::Normal);
        // The figure is measured first and the option text gets what remains: in a 276 px row with
        // a 31 px figure, 276 - 16 - 6 - 31 - 6 = 217 px, beyond which the text is elided.
        const QRectF textBox(row.left() + kIcon + 6, row.top(), row.width() - kIcon - 6 - figureWidth - 6, row.height());
        p.setFont(textFont);
        p.setPen(dark ? QColor(Qt::white) : QColor(0, 0, 0, 222));
        p.drawText(textBox, Qt::AlignLeft | Qt::AlignVCenter, QFontMetricsF(textFont).elidedText(capLineText(option.text), Qt::ElideRight, textBox.width()));
        p.setFont(figureFont);
        p.setPen(option.isVoted ? accent : QColor::fromRgba(kGrey600));
        p.drawText(QRectF(row.right() - figureWidth, row.top(), figureWidth, row.height()), Qt::AlignRight | Qt::AlignVCenter, figure);
    }

    // Footer.
    const QFont footerFont = pieceFont(11);
    const double footerTop = _size.height() - kInset - QFontMetricsF(footerFont).height();
    p.setFont(footerFont);
    p.setPen(dark ? QColor(255, 255, 255, 138) : QColor::fromRgba(kGrey600));
    p.drawText(QRectF(kInset, footerTop, inner, QFontMetricsF(footerFont).height()), Qt::AlignLeft | Qt::AlignVCenter, PollTexts::footer(poll));
    p.restore();
}

HistoryHit PollMessageWidget::hitTest(QPointF local) const
{
    // These tests match the poll face, with closed polls left out; the gaps between bars fall
    // through to the bubble hit.
    if (_state.poll && !_state.error && !_state.poll->isClosed)
        for (const OptionSlot &slot : _options)
            if (slot.box.contains(local))
                return {HistoryHit::Kind::Action, QString::fromLatin1(kOptionHitPrefix) + QString::number(slot.id)};
    return {HistoryHit::Kind::Bubble};
}

void PollMessageWidget::activate(const HistoryHit &hit)
{
    if (hit.kind != HistoryHit::Kind::Action || !hit.value.startsWith(QLatin1String(kOptionHitPrefix)) || !_store)
        return;
    bool ok = false;
    // "poll-option:42" yields 42, and a suffix that is not a number casts no vote. Only the text
    // is checked here; keeping closed polls out is hitTest()'s part.
    const qint64 optionId = hit.value.mid(int(qstrlen(kOptionHitPrefix))).toLongLong(&ok);
    if (ok)
        _store->vote(_messageId, optionId);
}
