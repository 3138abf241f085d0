/*
 * Paints the viewer's round buttons, the sender title and the popup menu directly with QPainter.
 * Setters and mouse handlers store state and ask for a repaint, and the paint handlers rebuild the
 * picture from that state. The header looks its avatar up in the image loader while painting,
 * requests it on a miss, and repaints once the loader reports that same address ready. The menu
 * measures, paints and hit-tests its rows with the same padding and row height, so a change to
 * either must stay shared by the three. It destroys itself after closing.
 */
#include "features/media_gallery/ui/media_viewer_chrome.h"

#include "core/media/image_loader.h"
#include "features/media_gallery/media_viewer_rules.h"
#include "features/media_gallery/ui/media_viewer_paint.h"
#include "widgets/desktop_typography.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QPainterPath>

#include <cmath>

namespace {
constexpr int kTitleButton = 40;
constexpr int kChevron = 44;
// Gives a 36 px avatar, which leaves 2 px above and below at the header's hinted height of 40.
constexpr int kAvatarRadius = 18;
} // namespace

MediaViewerButton::MediaViewerButton(MediaGlyph glyph, const QString &label, Look look, QWidget *parent, bool mirrored)
    : QAbstractButton(parent), _glyph(glyph), _look(look), _ink(MediaViewerPaint::ink()), _mirrored(mirrored)
{
    setToolTip(label);
    setAccessibleName(label);
    setCursor(Qt::PointingHandCursor);
    // Clicking leaves the keyboard focus where it was, so key presses keep reaching the widget
    // that had it.
    setFocusPolicy(Qt::NoFocus);
    const int side = look == Look::chevron ? kChevron : kTitleButton;
    setFixedSize(side, side);
    // Roughly 60 repaints a second, and only while busy: setBusy starts and stops this timer.
    _spin.setInterval(16);
    connect(&_spin, &QTimer::timeout, this, qOverload<>(&QWidget::update));
}

QSize MediaViewerButton::sizeHint() const
{
    // The constructor fixes the size, so the current size is also the one a layout should use.
    return size();
}

void MediaViewerButton::setInk(const QColor &ink)
{
    _ink = ink;
    update();
}

// Changes only the look. The button stays enabled and still emits clicks while busy, so a caller
// that wants them blocked has to disable it as well.
void MediaViewerButton::setBusy(bool busy)
{
    _busy = busy;
    if (busy) {
        // Restarting the clock makes the ring begin at phase 0, with its arc starting at the top.
        _spinClock.start();
        _spin.start();
    } else {
        _spin.stop();
    }
    update();
}

void MediaViewerButton::enterEvent(QEnterEvent *)
{
    _hovered = true;
    update();
}

void MediaViewerButton::leaveEvent(QEvent *)
{
    _hovered = false;
    update();
}

void MediaViewerButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(rect());
    if (_look == Look::chevron) {
        QColor disc(0x3B, 0x4A, 0x54);
        disc.setAlphaF(_hovered ? 0.95 : 0.85);
        p.setPen(Qt::NoPen);
        p.setBrush(disc);
        p.drawEllipse(box);
        // The 8 px inset leaves a 28 px glyph on the 44 px disc. This look is always white and
        // ignores the colour given to setInk.
        MediaGlyphs::paint(p, _glyph, box.adjusted(8, 8, -8, -8), Qt::white, _mirrored);
        return;
    }
    if (_hovered && isEnabled()) {
        p.setPen(Qt::NoPen);
        QColor hover = _ink;
        hover.setAlpha(20);
        p.setBrush(hover);
        p.drawEllipse(box);
    }
    if (_busy) {
        // One turn per second: 2250 ms gives 2.25, whose remainder 0.25 is a quarter turn.
        // Deriving the phase from elapsed time keeps the speed steady when timer ticks arrive
        // late.
        const double phase = std::fmod(_spinClock.elapsed() / 1000.0, 1.0);
        MediaViewerPaint::paintRing(p, box.center(), 20, 2, MediaViewerPaint::accent(), phase);
        return;
    }
    QColor ink = _ink;
    if (!isEnabled())
        ink.setAlphaF(0.38);
    MediaGlyphs::paint(p, _glyph, box.adjusted(8, 8, -8, -8), ink, _mirrored);
}

// The loader may be null or may go away later; the header then shows the sender's initial.
MediaSenderHeader::MediaSenderHeader(ImageLoader *images, QWidget *parent) : QWidget(parent), _images(images)
{
    setObjectName(QStringLiteral("mediaSenderHeader"));
    if (_images)
        connect(_images, &ImageLoader::ready, this, [this](const QString &source) {
            // The loader announces pictures for other users too, so other addresses are filtered
            // out to avoid needless repaints.
            if (source == _avatarUrl)
                update();
        });
}

// Derives the texts once per item, so painting doesn't have to work them out again.
void MediaSenderHeader::setItem(const GalleryMediaItem &item)
{
    _name = MediaViewerRules::senderDisplayName(item);
    _initial = MediaViewerRules::senderInitial(item);
    _time = MediaViewerRules::formatHeaderTimestamp(item.message.createdAt.dateTime);
    _avatarUrl = MediaViewerRules::senderAvatarUrl(item);
    update();
}

void MediaSenderHeader::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF avatar(0, (height() - 2 * kAvatarRadius) / 2.0, 2 * kAvatarRadius, 2 * kAvatarRadius);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xDF, 0xE5, 0xE7));
    p.drawEllipse(avatar);
    const QSize avatarSize(2 * kAvatarRadius, 2 * kAvatarRadius);
    const QImage picture = _images && !_avatarUrl.isEmpty() ? _images->cached(_avatarUrl, avatarSize) : QImage();
    if (!picture.isNull()) {
        QPainterPath clip;
        clip.addEllipse(avatar);
        p.save();
        p.setClipPath(clip);
        // Scales to cover the circle and lets the clip cut the excess: a 72 x 36 picture stays 72
        // x 36 and loses 18 px on each side.
        const QSize covered = picture.size().scaled(avatarSize, Qt::KeepAspectRatioByExpanding);
        p.drawImage(QRectF(avatar.center() - QPointF(covered.width() / 2.0, covered.height() / 2.0), QSizeF(covered)), picture);
        p.restore();
    } else {
        // A miss requests the picture and draws the initial for now; the ready signal brings the
        // repaint that replaces it.
        if (_images && !_avatarUrl.isEmpty())
            _images->request(_avatarUrl, avatarSize);
        QFont initialFont(DesktopTypography::fontFamily());
        initialFont.setPixelSize(14);
        initialFont.setWeight(QFont::DemiBold);
        p.setFont(initialFont);
        p.setPen(QColor(0x54, 0x65, 0x6F));
        p.drawText(avatar, Qt::AlignCenter, _initial);
    }
    const double textLeft = avatar.right() + 12;
    // Stays at zero rather than going negative when the header is narrower than the avatar and its
    // gap.
    const double textWidth = std::max(0.0, width() - textLeft);
    QFont nameFont(DesktopTypography::fontFamily());
    nameFont.setPixelSize(15);
    nameFont.setWeight(QFont::DemiBold);
    QFont timeFont(DesktopTypography::fontFamily());
    timeFont.setPixelSize(12);
    const QFontMetricsF nameMetrics(nameFont);
    const QFontMetricsF timeMetrics(timeFont);
    // Centres the two lines as one block, so the name and time stay together at other heights.
    const double top = (height() - nameMetrics.height() - timeMetrics.height()) / 2;
    p.setFont(nameFont);
    p.setPen(MediaViewerPaint::ink());
    p.drawText(QRectF(textLeft, top, textWidth, nameMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
               nameMetrics.elidedText(_name, Qt::ElideRight, textWidth));
    QColor timeColour = MediaViewerPaint::ink();
    timeColour.setAlphaF(0.65);
    p.setFont(timeFont);
    p.setPen(timeColour);
    p.drawText(QRectF(textLeft, top + nameMetrics.height(), textWidth, timeMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
               timeMetrics.elidedText(_time, Qt::ElideRight, textWidth));
}

namespace {
constexpr int kMenuPadding = 8;
constexpr int kMenuMinWidth = 180;
const QColor kDestructive(0xEA, 0x00, 0x38);

QFont menuFont()
{
    QFont font(DesktopTypography::fontFamily());
    font.setPixelSize(14);
    return font;
}
} // namespace

MediaViewerMenu::MediaViewerMenu(QList<MediaViewerMenuEntry> entries, QWidget *parent)
    : QWidget(parent, Qt::Popup | Qt::FramelessWindowHint), _entries(std::move(entries))
{
    setObjectName(QStringLiteral("mediaViewerMenu"));
    // The menu must be created with new, and a plain pointer to it must not be used after it
    // closes.
    setAttribute(Qt::WA_DeleteOnClose);
    // Without tracking, move events arrive only while a button is held, and rows would not
    // highlight on hover.
    setMouseTracking(true);
    resize(sizeHint());
}

QSize MediaViewerMenu::sizeHint() const
{
    const QFontMetrics metrics(menuFont());
    int widest = 0;
    for (const MediaViewerMenuEntry &e : _entries)
        widest = std::max(widest, metrics.horizontalAdvance(e.label));
    // Left inset, icon, gap, widest label and right margin: a 150 px label gives 220 px, while a
    // 100 px one gives 170 and is raised to 180. Three entries make 16 + 3 * 48 = 160 px of
    // height.
    return QSize(std::max(kMenuMinWidth, 16 + 18 + 12 + widest + 24), 2 * kMenuPadding + static_cast<int>(_entries.size()) * kRowHeight);
}

void MediaViewerMenu::popup(const QPoint &globalPos)
{
    QPoint at = globalPos;
    if (const QScreen *screen = QGuiApplication::screenAt(globalPos)) {
        const QRect free = screen->availableGeometry();
        // On a screen spanning 0 to 1919, a 180 px menu asked for at 1850 moves to 1739. The inner
        // max keeps the upper bound from dropping below the lower one when the menu is larger than
        // the screen, which std::clamp does not allow.
        at.setX(std::clamp(at.x(), free.left(), std::max(free.left(), free.right() - width())));
        at.setY(std::clamp(at.y(), free.top(), std::max(free.top(), free.bottom() - height())));
    }
    move(at);
    show();
}

int MediaViewerMenu::rowAt(QPoint pos) const
{
    if (!rect().contains(pos))
        return -1;
    const int row = (pos.y() - kMenuPadding) / kRowHeight;
    // The padding needs its own test because integer division rounds towards zero: y = 3 gives -5
    // / 48 = 0, which would pass for the first row.
    return pos.y() >= kMenuPadding && row < _entries.size() ? row : -1;
}

void MediaViewerMenu::choose(const QString &value)
{
    // Closing first means receivers run with the menu already hidden. Qt defers the deletion to
    // the event loop, so the object and a value that refers into its entries are still alive for
    // the signal.
    close();
    Q_EMIT chosen(value);
}

void MediaViewerMenu::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), Qt::white);
    p.setPen(QColor(0xE9, 0xED, 0xEF));
    // The half-pixel inset centres the 1 px pen on whole pixels, so antialiasing doesn't blur the
    // border.
    p.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    p.setFont(menuFont());
    for (int i = 0; i < _entries.size(); ++i) {
        const MediaViewerMenuEntry &e = _entries[i];
        const QRect row(0, kMenuPadding + i * kRowHeight, width(), kRowHeight);
        if (i == _hovered)
            p.fillRect(row, QColor(0xF0, 0xF2, 0xF5));
        const QColor colour = e.destructive ? kDestructive : MediaViewerPaint::ink();
        MediaGlyphs::paint(p, e.glyph, QRectF(16, row.center().y() - 9, 18, 18), colour);
        p.setPen(colour);
        // The text starts at 46 and keeps 16 px free on the right, 8 less than sizeHint reserves,
        // so the widest label has some slack.
        p.drawText(QRect(16 + 18 + 12, row.top(), width() - 46 - 16, row.height()), Qt::AlignLeft | Qt::AlignVCenter, e.label);
    }
}

void MediaViewerMenu::mouseMoveEvent(QMouseEvent *event)
{
    const int row = rowAt(event->position().toPoint());
    // Repaints only when the pointer enters another row, not on each move.
    if (row != _hovered) {
        _hovered = row;
        update();
    }
}

void MediaViewerMenu::mouseReleaseEvent(QMouseEvent *event)
{
    // The row under the release counts, so a press dragged to another row chooses the one it ends
    // on. Padding and positions outside give -1 and only dismiss the menu.
    const int row = rowAt(event->position().toPoint());
    if (row < 0) {
        close();
        return;
    }
    choose(_entries[row].value);
}

void MediaViewerMenu::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape)
        close();
}
