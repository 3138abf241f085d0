/*
 * Draws the host page's overlay: the top bar, the follower notice and the countdown. The bar is
 * laid out in full-size units and shrunk by one factor, `scale()`, which both the painting and the
 * placing of the real end button use. The host capsule's width follows the name, so `setValues()`
 * moves the button before it asks for a repaint. The small glyph painters save and restore the
 * painter, leaving the caller's pen and font as they were.
 */
#include "features/live/ui/live_host_chrome.h"

#include "features/live/ui/live_glass.h"
#include "features/live/ui/live_round_button.h"
#include "widgets/desktop_typography.h"
#include "widgets/shell_glyphs.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {

// Full-size units, before `scale()` is applied. The widths 110, 90 and 44 of the other parts are
// written out in `naturalWidth()`, `placeEnd()` and `paintEvent()`, and must agree there.
constexpr int kChromeCapsuleHeight = 48;
constexpr int kChromeGap = 10;
constexpr int kChromeHostMaxWidth = 200;
constexpr qint64 kCountdownGrowMs = 420;

void paintChromeHeart(QPainter &p, const QRectF &box, const QColor &color)
{
    QPainterPath heart;
    const qreal w = box.width(), h = box.height();
    // Two mirrored curves, from the bottom tip up to the notch and back down. Some control points
    // lie outside the box, but the curves themselves stay within it.
    heart.moveTo(box.left() + w / 2, box.top() + h * 0.9);
    heart.cubicTo(box.left() - w * 0.1, box.top() + h * 0.45, box.left() + w * 0.2, box.top() - h * 0.1, box.left() + w / 2, box.top() + h * 0.28);
    heart.cubicTo(box.left() + w * 0.8, box.top() - h * 0.1, box.left() + w * 1.1, box.top() + h * 0.45, box.left() + w / 2, box.top() + h * 0.9);
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawPath(heart);
    p.restore();
}

void paintChromePeople(QPainter &p, const QRectF &box, const QColor &color)
{
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    // Coordinates are on a grid of 24 units taken from the width alone, so the box should be
    // square.
    const qreal u = box.width() / 24;
    p.drawEllipse(QPointF(box.left() + 9 * u, box.top() + 8 * u), 3.5 * u, 3.5 * u);
    p.drawRoundedRect(QRectF(box.left() + 2 * u, box.top() + 13 * u, 14 * u, 8 * u), 4 * u, 4 * u);
    // The second figure is fainter so that it reads as standing behind; the restore below brings
    // the opacity back.
    p.setOpacity(0.7);
    p.drawEllipse(QPointF(box.left() + 16.5 * u, box.top() + 8.5 * u), 3 * u, 3 * u);
    p.drawRoundedRect(QRectF(box.left() + 13 * u, box.top() + 13.5 * u, 9 * u, 7.5 * u), 3.5 * u, 3.5 * u);
    p.restore();
}

void paintChromePower(QPainter &p, const QRectF &box, const QColor &color)
{
    p.save();
    p.setPen(QPen(color, box.width() / 10, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    const QRectF ring = box.adjusted(box.width() * 0.12, box.height() * 0.16, -box.width() * 0.12, -box.height() * 0.08);
    // The ring opens at the top, where the stroke comes in.
    p.drawArc(ring, 120 * 16, 300 * 16);
    p.drawLine(QPointF(box.center().x(), box.top() + box.height() * 0.05), QPointF(box.center().x(), box.center().y()));
    p.restore();
}

QString chromeCount(qint64 n)
{
    return QString::number(n);
}

// Ease-out-back: overshoots a little before it settles.
double chromeEaseOutBack(double t)
{
    constexpr double c1 = 1.70158;
    constexpr double c3 = c1 + 1;
    // Gives 0 at t = 0, peaks at about 1.1 near t = 0.58 and returns to exactly 1 at t = 1.
    return 1 + c3 * std::pow(t - 1, 3) + c1 * std::pow(t - 1, 2);
}

} // namespace

LiveHostTopBar::LiveHostTopBar(Backdrop backdrop, QWidget *parent)
    : QWidget(parent), _backdrop(std::move(backdrop)), _end(new LiveRoundButton(44, paintChromePower, this))
{
    _end->setObjectName(QStringLiteral("liveEndButton"));
    _end->setToolTip(QStringLiteral("End LIVE"));
    setFixedHeight(kHeight);
}

void LiveHostTopBar::setValues(const QString &name, const QImage &avatar, qint64 likes, qint64 viewers)
{
    _name = name;
    _avatar = avatar;
    _likes = likes;
    _viewers = viewers;
    // A new name can change the host capsule's width, and with it the button's place.
    placeEnd();
    update();
}

int LiveHostTopBar::naturalWidth() const
{
    // 200 + 10 + 110 + 10 + 90 + 10 + 44 = 474. It counts the host capsule at its widest, so the
    // scale does not jump when the name changes.
    return kChromeHostMaxWidth + kChromeGap + 110 + kChromeGap + 90 + kChromeGap + 44;
}

// Fits the capsule to the name, shortened to at most 128 pixels. A name 50 wide gives 12 + 36 + 10
// + 50 + 16 = 124; a full 128 would give 202 and is held to 200.
int LiveHostTopBar::hostCapsuleWidth() const
{
    const QFontMetrics name(DesktopTypography::sansFont(700, 14));
    const int nameRoom = kChromeHostMaxWidth - 12 - 36 - 10 - 14;
    return std::min(kChromeHostMaxWidth, 12 + 36 + 10 + name.horizontalAdvance(name.elidedText(_name, Qt::ElideRight, nameRoom)) + 16);
}

double LiveHostTopBar::scale() const
{
    // Shrinks but does not enlarge: a bar 237 wide is drawn at 0.5, one of 474 or more at 1.
    return std::min(1.0, double(width()) / naturalWidth());
}

void LiveHostTopBar::resizeEvent(QResizeEvent *)
{
    placeEnd();
}

void LiveHostTopBar::placeEnd()
{
    // After the viewers capsule, which follows the host capsule's own width.
    const double s = scale();
    // Kept at 24 pixels or more so it stays easy to hit: at scale 0.5 the computed 22 becomes 24.
    const int size = std::max(24, int(std::lround(44 * s)));
    _end->setFixedSize(size, size);
    // The same sum of widths and gaps that `paintEvent()` steps through. With a host capsule of
    // 124 the button starts at 354 at full size, 6 pixels from the top.
    const int left = hostCapsuleWidth() + kChromeGap + 110 + kChromeGap + 90 + kChromeGap;
    _end->move(int(std::lround(left * s)), int(std::lround((kHeight - 44 * s) / 2)));
}

void LiveHostTopBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const double s = scale();
    p.scale(s, s);
    const QImage backdrop = _backdrop ? _backdrop() : QImage();
    // The glass reads the backdrop at this bar's place; scaled, only its size follows.
    const QPoint origin = mapTo(window(), QPoint());
    // The bar's height is fixed on screen, so in scaled units it is `kHeight / s`. At 0.5 that is
    // 112, giving a top of 32, which is 16 real pixels above a capsule 24 high.
    const qreal top = (kHeight / s - kChromeCapsuleHeight) / 2;

    // The host capsule: avatar, name, and a small heart with the likes.
    const QFont nameFont = DesktopTypography::sansFont(700, 14);
    const QFont smallFont = DesktopTypography::sansFont(600, 11);
    // Must equal the room used in `hostCapsuleWidth()`, or the text and its capsule would no
    // longer fit each other.
    const int nameRoom = kChromeHostMaxWidth - 12 - 36 - 10 - 14;
    const QString name = QFontMetrics(nameFont).elidedText(_name, Qt::ElideRight, nameRoom);
    const int hostWidth = hostCapsuleWidth();
    QRectF capsule(0, top, hostWidth, kChromeCapsuleHeight);
    LiveGlass::paintCapsule(p, capsule, 20, backdrop, origin);
    const QRectF avatar(capsule.left() + 6, capsule.top() + 6, 36, 36);
    QPainterPath disc;
    disc.addEllipse(avatar);
    if (!_avatar.isNull()) {
        p.save();
        p.setClipPath(disc);
        // The whole picture is stretched to the 36-pixel square, so one that is not square is
        // distorted.
        p.drawImage(avatar, _avatar);
        p.restore();
    } else {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xE5, 0x39, 0x35));
        p.drawPath(disc);
        p.setPen(Qt::white);
        p.setFont(DesktopTypography::sansFont(700, 16));
        // A blank name shows a question mark instead of an initial.
        const QString initial = _name.trimmed().isEmpty() ? QStringLiteral("?") : _name.trimmed().left(1).toUpper();
        p.drawText(avatar, Qt::AlignCenter, initial);
    }
    p.setPen(Qt::white);
    p.setFont(nameFont);
    p.drawText(QRectF(avatar.right() + 10, capsule.top() + 6, nameRoom, 20), Qt::AlignLeft | Qt::AlignVCenter, name);
    paintChromeHeart(p, QRectF(avatar.right() + 10, capsule.top() + 29, 11, 11), QColor(0xFF, 0x40, 0x81));
    p.setFont(smallFont);
    p.setPen(QColor(255, 255, 255, 220));
    p.drawText(QRectF(avatar.right() + 25, capsule.top() + 26, 100, 16), Qt::AlignLeft | Qt::AlignVCenter, chromeCount(_likes));

    // The likes capsule, in large figures.
    qreal x = hostWidth + kChromeGap;
    capsule = QRectF(x, top + 2, 110, kChromeCapsuleHeight - 4);
    LiveGlass::paintCapsule(p, capsule, 22, backdrop, origin);
    paintChromeHeart(p, QRectF(capsule.left() + 14, capsule.center().y() - 9, 20, 18), QColor(0xFF, 0x40, 0x81));
    p.setPen(Qt::white);
    p.setFont(DesktopTypography::sansFont(800, 20));
    p.drawText(QRectF(capsule.left() + 40, capsule.top(), capsule.width() - 48, capsule.height()), Qt::AlignLeft | Qt::AlignVCenter, chromeCount(_likes));

    // The viewers capsule.
    x += 110 + kChromeGap;
    capsule = QRectF(x, top + 6, 90, kChromeCapsuleHeight - 12);
    LiveGlass::paintCapsule(p, capsule, 20, backdrop, origin);
    paintChromePeople(p, QRectF(capsule.left() + 12, capsule.center().y() - 10, 20, 20), Qt::white);
    // The pen is still the white set for the likes, since the capsule and glyph painters restore
    // the painter's state.
    p.setFont(DesktopTypography::sansFont(700, 14));
    p.drawText(QRectF(capsule.left() + 38, capsule.top(), capsule.width() - 44, capsule.height()), Qt::AlignLeft | Qt::AlignVCenter,
               chromeCount(_viewers));
}

LiveFollowerNotifyBanner::LiveFollowerNotifyBanner(std::function<QImage()> backdrop, QWidget *parent) : QWidget(parent), _backdrop(std::move(backdrop))
{
    // The notice is only to be read, so clicks pass through to what lies beneath it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    resize(300, 44);
}

void LiveFollowerNotifyBanner::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    LiveGlass::paintCapsule(p, QRectF(rect()), 16, _backdrop ? _backdrop() : QImage(), mapTo(window(), QPoint()));
    ShellGlyphs::paint(p, ShellGlyph::megaphone, QRectF(14, (height() - 18) / 2.0, 18, 18), Qt::white);
    p.setFont(DesktopTypography::sansFont(500, 13));
    p.setPen(QColor(255, 255, 255, 242));
    // Starts right of the megaphone and leaves 10 pixels free at the right edge.
    p.drawText(QRectF(42, 0, width() - 52, height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap,
               QStringLiteral("Notifying friends and followers you're LIVE…"));
}

// Keeps no state: the caller passes the number and the time it has been shown, and has to repaint
// for the growth to be seen.
void paintLiveCountdown(QPainter &p, const QRectF &area, int number, qint64 shownMs)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // Filled before the scaling, so the dimming covers the whole area while only the number grows.
    p.fillRect(area, QColor(0, 0, 0, 115));
    // Times beyond 420 ms are held at 1, so the number rests at full size.
    const double t = std::clamp(double(shownMs) / kCountdownGrowMs, 0.0, 1.0);
    // Runs from 0.82 through a peak of about 0.82 + 0.18 × 1.1 = 1.018 and settles at 1.
    const double scale = 0.82 + (1.0 - 0.82) * chromeEaseOutBack(t);
    // With the origin at the centre, and the text box centred on it, the number grows from its
    // middle.
    p.translate(area.center());
    p.scale(scale, scale);
    QFont font = DesktopTypography::sansFont(800, 112);
    p.setFont(font);
    const QRectF box(-150, -80, 300, 160);
    // A soft shadow under the number.
    for (int i = 6; i >= 1; --i) {
        p.setPen(QColor(0, 0, 0, 20));
        p.drawText(box.translated(0, i * 1.5), Qt::AlignCenter, QString::number(number));
    }
    p.setPen(QColor(255, 255, 255, 245));
    p.drawText(box, Qt::AlignCenter, QString::number(number));
    p.restore();
}
