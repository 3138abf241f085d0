/*
 * Mirrors the started-call cell as a strip with the peer, the kind of call and a button to hang
 * up. The cell's change signal drives render(), which copies the name and kind into members and
 * sets the visibility; painting reads those copies, not the cell. A click runs endCall(), which
 * goes to the gateway and leaves the bar's own state alone, so hiding comes back through the cell.
 * The texts are painted by hand while the button is a child widget, so both take their places from
 * the same metrics.
 */
#include "features/calls/ui/started_call_bar.h"

#include "core/async/launch.h"
#include "widgets/desktop_shell_colors.h"
#include "widgets/desktop_typography.h"
#include "widgets/shell_glyphs.h"

#include <QAbstractButton>
#include <QPainter>

namespace {

struct StartedCallBarMetrics {
    static constexpr int height = 52;
    static constexpr int sideInset = 16;
    static constexpr int iconSize = 20;
    // 16 + 20 + 12 = 48: the text starts 12 px after the icon.
    static constexpr int textLeft = sideInset + iconSize + 12;
    static constexpr int endWidth = 64;
    static constexpr int endHeight = 32;
    static constexpr QRgb endRed = 0xFFE53935;
};

// The red pill that ends the call.
class EndCallPill : public QAbstractButton {
public:
    explicit EndCallPill(QWidget *parent) : QAbstractButton(parent)
    {
        setObjectName(QStringLiteral("startedCallEnd"));
        setText(QStringLiteral("End"));
        // Screen readers get the fuller name, since "End" alone does not say what ends.
        setAccessibleName(QStringLiteral("End call"));
        setCursor(Qt::PointingHandCursor);
        setFixedSize(StartedCallBarMetrics::endWidth, StartedCallBarMetrics::endHeight);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        // A factor of 100 leaves the red as it is; 115 darkens it while the button is pressed.
        p.setBrush(QColor::fromRgba(StartedCallBarMetrics::endRed).darker(isDown() ? 115 : 100));
        // A radius of half the height, 32 / 2 = 16, turns the short sides into half circles.
        p.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
        p.setPen(Qt::white);
        p.setFont(DesktopTypography::_sans(Qt::white, 600, 13).font);
        p.drawText(rect(), Qt::AlignCenter, text());
    }
};

} // namespace

StartedCallBar::StartedCallBar(Deps deps, bool dark, QWidget *parent)
    : QWidget(parent), _deps(deps), _dark(dark), _end(new EndCallPill(this))
{
    setObjectName(QStringLiteral("StartedCallBar"));
    setFixedHeight(StartedCallBarMetrics::height);
    connect(_end, &QAbstractButton::clicked, this, &StartedCallBar::endCall);
    connect(&_deps.startedCall, &StateCellBase::changed, this, &StartedCallBar::render);
    // The signal reports only later changes, so a call that is already in the cell is picked up
    // here.
    render();
}

QString StartedCallBar::subtitle() const
{
    return _video ? QStringLiteral("Video call") : QStringLiteral("Voice call");
}

void StartedCallBar::render()
{
    const std::optional<OutgoingCallScreen> &call = _deps.startedCall.value();
    if (call) {
        _peer = call->peerName;
        _video = call->isVideo;
        // When one call replaces another the bar is already visible, and setVisible(true) alone
        // would not repaint it with the new name.
        update();
    }
    setVisible(call.has_value());
}

void StartedCallBar::endCall()
{
    // The gateway forgets the call before it asks the service, so the bar goes at once.
    if (_deps.gateway)
        launchGuarded(_deps.gateway->endCurrentCall(), QStringLiteral("End started call"));
}

void StartedCallBar::resizeEvent(QResizeEvent *)
{
    using M = StartedCallBarMetrics;
    // In a bar 400 px wide: x = 400 - 16 - 64 = 320, y = (52 - 32) / 2 = 10.
    _end->move(width() - M::sideInset - M::endWidth, (height() - M::endHeight) / 2);
}

void StartedCallBar::paintEvent(QPaintEvent *)
{
    using M = StartedCallBarMetrics;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), _dark ? QColor(0x11, 0x1B, 0x21) : QColor(0xF0, 0xF2, 0xF5));
    p.fillRect(QRect(0, height() - 1, width(), 1), _dark ? QColor(0x2A, 0x39, 0x42) : QColor(0xE9, 0xED, 0xEF));
    ShellGlyphs::paint(p, _video ? ShellGlyph::videoCamera : ShellGlyph::phone, QRectF(M::sideInset, (height() - M::iconSize) / 2.0, M::iconSize, M::iconSize),
                       QColor::fromRgba(DesktopShellColors::accent));
    // Leaves 12 px before the button: a 400 px bar gives 260, so the text spans 48 to 308 and the
    // button begins at 320. Below 150 px the floor of 10 keeps the width positive.
    const int textWidth = std::max(width() - M::textLeft - M::sideInset - M::endWidth - 12, 10);
    const QColor ink = _dark ? QColor(0xE9, 0xED, 0xEF) : QColor(0x11, 0x1B, 0x21);
    const TextStyle name = DesktopTypography::_sans(ink, 600, 14);
    p.setFont(name.font);
    p.setPen(ink);
    p.drawText(QRect(M::textLeft, 7, textWidth, 20), Qt::AlignLeft | Qt::AlignVCenter, QFontMetrics(name.font).elidedText(_peer, Qt::ElideRight, textWidth));
    const QColor muted = _dark ? QColor(0x86, 0x96, 0xA0) : QColor(0x66, 0x77, 0x81);
    p.setFont(DesktopTypography::_sans(muted, 400, 12).font);
    p.setPen(muted);
    p.drawText(QRect(M::textLeft, 27, textWidth, 18), Qt::AlignLeft | Qt::AlignVCenter, subtitle());
}
