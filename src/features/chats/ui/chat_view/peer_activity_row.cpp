/*
 * Paints a chat's activity row by hand: an optional microphone, the animated bubble, then an
 * elided line of text. A timer asks for repaints while the row is visible, and each paint works
 * out the animation phase from a clock, so a late or skipped tick does not slow the motion.
 * Changing the recording state replaces the bubble, while changing the text just repaints.
 */
#include "features/chats/ui/chat_view/peer_activity_row.h"

#include "widgets/desktop_shell_colors.h"
#include "widgets/desktop_typography.h"
#include "widgets/history/history_list_widget.h"
#include "widgets/history/typing_indicator_bubble.h"
#include "widgets/shell_glyphs.h"

#include <QPainter>

namespace {
constexpr int kLeft = 16;
constexpr int kTop = 2;
constexpr int kBottom = 8;
constexpr int kMicSize = 18;
constexpr int kMicGap = 8;
constexpr int kBubbleSize = 44;
constexpr int kTextGap = 10;
} // namespace

PeerActivityRow::PeerActivityRow(bool dark, QWidget *parent) : QWidget(parent), _dark(dark)
{
    setObjectName(QStringLiteral("PeerActivityRow"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    _frames.setInterval(HistoryListWidget::kAnimationFrameMs);
    connect(&_frames, &QTimer::timeout, this, qOverload<>(&QWidget::update));
    rebuildBubble();
}

PeerActivityRow::~PeerActivityRow() = default;

void PeerActivityRow::setRecording(bool recording)
{
    if (recording == _recording)
        return;
    _recording = recording;
    rebuildBubble();
    update();
}

void PeerActivityRow::setText(const QString &text)
{
    if (text == _text)
        return;
    _text = text;
    update();
}

// The bubble takes its colours at construction, so a change of dot colour needs a new one. The
// row's fixed height is taken from the bubble again each time.
void PeerActivityRow::rebuildBubble()
{
    const QColor bubble = _dark ? QColor(0x20, 0x2C, 0x33) : QColor(0xE9, 0xED, 0xEF);
    const QColor dots = _recording ? QColor::fromRgba(DesktopShellColors::accent) : (_dark ? QColor(0x8D, 0x99, 0xA0) : QColor(0x54, 0x65, 0x6F));
    _bubble = std::make_unique<TypingIndicatorBubble>(bubble, dots, kBubbleSize, 3.2);
    setFixedHeight(kTop + _bubble->heightForWidth(kBubbleSize * 3) + kBottom);
}

void PeerActivityRow::showEvent(QShowEvent *)
{
    // Restarting the clock begins the animation at phase 0 on each showing.
    _clock.start();
    _frames.start();
}

void PeerActivityRow::hideEvent(QHideEvent *)
{
    _frames.stop();
}

void PeerActivityRow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    int x = kLeft;
    const int bubbleHeight = _bubble->heightForWidth(kBubbleSize * 3);
    if (_recording) {
        ShellGlyphs::paint(painter, ShellGlyph::microphone, QRectF(x, kTop + (bubbleHeight - kMicSize) / 2.0, kMicSize, kMicSize),
                           QColor::fromRgba(DesktopShellColors::accent));
        x += kMicSize + kMicGap;
    }
    HistoryPaintContext context;
    context.dark = _dark;
    // The remainder over the cycle length gives a phase from 0 up to, but not including, 1. Before
    // the first showing the clock is invalid and must not be read, so the phase is 0.
    context.animationPhase = _clock.isValid() ? std::fmod(static_cast<double>(_clock.elapsed()), HistoryListWidget::kAnimationCycleMs) /
                                                    HistoryListWidget::kAnimationCycleMs
                                              : 0;
    if (!_text.isEmpty()) {
        const TextStyle style = DesktopTypography::listSubtitle(false, _dark);
        const QRectF bubbleRect = _bubble->bubbleRect();
        // The text keeps the same 16 px margin on the right as the row has on the left. In a row
        // 400 wide with a bubble 60 wide and no microphone, it runs from 86 to 384.
        const QRectF textRect(x + bubbleRect.width() + kTextGap, kTop, width() - x - bubbleRect.width() - kTextGap - kLeft, bubbleHeight);
        painter.setFont(style.font);
        painter.setPen(QColor::fromRgba(DesktopShellColors::accent));
        painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter, painter.fontMetrics().elidedText(_text, Qt::ElideRight, int(textRect.width())));
    }
    // Subtracting the bubble's own left offset puts its visible edge at x. The shift comes last
    // because the microphone and text are placed in widget coordinates.
    painter.translate(x - _bubble->bubbleRect().left(), kTop);
    _bubble->paint(painter, context);
}
