/*
 * Shows the status player as a card over a blurred still of the window, with small cards for the
 * people before and after. showDesktopStatusViewer settles the index and grabs the window; the
 * overlay's constructor then builds the player and the cards, places them and starts the fade.
 * Both fades run through stepFade on the clock from the deps, and _closing picks the direction.
 * dismiss starts the fade out, at whose end the overlay closes and deletes itself. Opening a
 * neighbour dismisses this overlay and creates another from the same unblurred grab.
 */
#include "features/status/ui/status_viewer_overlay.h"

#include "core/media/image_loader.h"
#include "widgets/desktop_typography.h"

#include <QApplication>
#include <QEasingCurve>
#include <QGraphicsOpacityEffect>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

#include <algorithm>

namespace {

constexpr QSizeF kPeekSize(72, 128);
constexpr int kPeekInset = 24;
constexpr double kCardRadius = 14;
constexpr int kPeekTextLimit = 24;
constexpr QRgb kPeekTextBackground = 0xFF00A884;
constexpr QRgb kPeekDarkCard = 0xFF1A1A2E;
constexpr qint64 kFadeFrameMs = 16;

// Roughly a Gaussian blur of sigma 14: shrinking and growing again with smooth filtering.
QImage blurredBackdrop(const QImage &grab)
{
    if (grab.isNull())
        return grab;
    // A 1200 by 600 grab goes down to 100 by 50, up to 300 by 150 and then back to full size. The
    // 1 by 1 minimum keeps a tiny grab from shrinking to nothing.
    const QSize small = (grab.size() / 12).expandedTo(QSize(1, 1));
    QImage shrunk = grab.scaled(small, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    shrunk = shrunk.scaled(small * 3, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QImage blurred = shrunk.scaled(grab.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation).convertToFormat(QImage::Format_RGB32);
    QPainter painter(&blurred);
    painter.fillRect(blurred.rect(), QColor(0, 0, 0, 140)); // black at 55 %
    return blurred;
}

// A neighbour's card at the window's edge: its first live item's picture, or the item's colour
// and text, or a dark card; the name along the bottom. A click runs `activate`.
class StatusPeekCard : public QWidget {
public:
    StatusPeekCard(const StatusSummary &summary, const QDateTime &now, ImageLoader *images, std::function<void()> activate, QWidget *parent)
        : QWidget(parent), _name(summary.userName), _images(images), _activate(std::move(activate))
    {
        // The live item is chosen once, here; without one, _item keeps its default value.
        const QList<StatusUpdate> live = summary.activeUpdates(now);
        if (!live.isEmpty())
            _item = live.first();
        setFixedSize(kPeekSize.toSize());
        setCursor(Qt::PointingHandCursor);
        setObjectName(QStringLiteral("StatusPeekCard"));
        if (_images)
            connect(_images, &ImageLoader::ready, this, [this] { update(); });
    }

    [[nodiscard]] QString pictureUrl() const
    {
        // A thumbnail wins over the media itself. The media url is used for images only, so
        // another type without a thumbnail gets an empty url and is painted as text or as the dark
        // card.
        if (_item.thumbnailUrl && !_item.thumbnailUrl->isEmpty())
            return *_item.thumbnailUrl;
        if (_item.type == StatusType::image && _item.mediaUrl)
            return *_item.mediaUrl;
        return {};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setOpacity(0.72);
        const QRectF card = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath clip;
        clip.addRoundedRect(card, 10, 10);
        painter.setClipPath(clip);
        const QString url = pictureUrl();
        QImage picture;
        if (!url.isEmpty() && _images) {
            // The lookup, the failure check and the request must name the same url and size, here
            // 144 by 256. Once the loader signals ready, the repaint finds the picture in the
            // cache; the failure check stops a failed one from being requested at each repaint.
            picture = _images->cached(url, size() * 2);
            if (picture.isNull() && !_images->failed(url, size() * 2))
                _images->request(url, size() * 2);
        }
        if (!picture.isNull()) {
            painter.drawImage(card, picture);
        } else if (_item.type == StatusType::text) {
            painter.fillRect(card, statusColourFrom(_item.backgroundColor).value_or(QColor::fromRgba(kPeekTextBackground)));
            painter.setPen(Qt::white);
            painter.setFont(DesktopTypography::sansFont(600, 10));
            // The bottom inset of 26 keeps the text clear of the name strip, which is 22 high.
            painter.drawText(card.adjusted(6, 6, -6, -26), Qt::AlignCenter | Qt::TextWordWrap, statusPeekText(_item.text));
        } else {
            painter.fillRect(card, QColor::fromRgba(kPeekDarkCard));
            painter.setPen(QPen(QColor(255, 255, 255, 70), 2));
            painter.drawEllipse(card.center() - QPointF(0, 10), 14, 14);
        }
        painter.fillRect(QRectF(card.left(), card.bottom() - 22, card.width(), 22), QColor(0, 0, 0, 120));
        painter.setPen(Qt::white);
        painter.setFont(DesktopTypography::sansFont(500, 10));
        const QRectF nameRect(card.left() + 5, card.bottom() - 22, card.width() - 10, 22);
        painter.drawText(nameRect, Qt::AlignVCenter | Qt::AlignLeft, painter.fontMetrics().elidedText(_name, Qt::ElideRight, qRound(nameRect.width())));
        // The clip follows the border's own path and would cut off the outer half of its line.
        painter.setClipping(false);
        painter.setPen(QPen(QColor(255, 255, 255, 90), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(card, 10, 10);
    }
    // Not passing the press to the base class leaves it accepted, so it doesn't travel on to the
    // overlay, which would take it as a click outside the card and dismiss.
    void mousePressEvent(QMouseEvent *) override { _activate(); }

private:
    QString _name;
    StatusUpdate _item;
    ImageLoader *_images;
    std::function<void()> _activate;
};

} // namespace

// A 1200 by 800 window gives 432 by 720. Windows less than 1000 wide get the minimum width of 360.
QSizeF statusOverlayCardSize(QSizeF window)
{
    return {std::clamp(window.width() * 0.36, 360.0, 500.0), std::clamp(window.height() * 0.9, 520.0, 920.0)};
}

// Looks just one step each way and gives -1 for a position outside the list or a person with
// nothing live at `now`; it doesn't search further along for somebody who has. The range test must
// come before at().
StatusNeighbours statusNeighbours(const QList<StatusSummary> &all, int index, const QDateTime &now)
{
    const auto live = [&all, &now](int position) {
        return position >= 0 && position < all.size() && !all.at(position).activeUpdates(now).isEmpty() ? position : -1;
    };
    if (index < 0)
        return {};
    return {live(index - 1), live(index + 1)};
}

QString statusPeekText(const QString &text)
{
    return text.size() > kPeekTextLimit ? text.left(kPeekTextLimit) + QStringLiteral("…") : text;
}

// Members are initialised in the order the class declares them, so _grab must be declared before
// _backdrop, and _request and _deps before _screen, which read them here.
StatusViewerOverlay::StatusViewerOverlay(QWidget *window, QImage backdrop, Request request, StatusViewerScreen::Deps deps, std::function<void()> closed)
    : QWidget(window), _request(std::move(request)), _deps(std::move(deps)), _closed(std::move(closed)), _grab(std::move(backdrop)),
      _backdrop(blurredBackdrop(_grab)),
      _screen(new StatusViewerScreen(_request.summary, _request.isOwn, _deps, this))
{
    setObjectName(QStringLiteral("StatusViewerOverlay"));
    setAccessibleName(QStringLiteral("Dismiss status viewer"));
    setAttribute(Qt::WA_DeleteOnClose);
    setGeometry(window->rect());
    // The overlay is placed by hand rather than by a layout, so it watches the window to follow
    // its size.
    window->installEventFilter(this);
    const StatusNeighbours neighbours = statusNeighbours(_request.all, _request.index, _deps.player.clock->now());
    if (neighbours.previous >= 0)
        _previousPeek = makePeek(neighbours.previous);
    if (neighbours.next >= 0)
        _nextPeek = makePeek(neighbours.next);
    // The player closes its own overlay, whatever else lies above it.
    connect(_screen, &StatusViewerScreen::closeRequested, this, &StatusViewerOverlay::dismiss);
    layoutChildren();
    // Starting the fade before show() puts the opacity effect in place for the first painted
    // frame.
    startFade();
    raise();
    show();
    _screen->setFocus();
}

StatusViewerOverlay::~StatusViewerOverlay()
{
    if (parentWidget())
        parentWidget()->removeEventFilter(this);
}

QWidget *StatusViewerOverlay::makePeek(int position)
{
    QPointer<StatusViewerOverlay> self(this);
    return new StatusPeekCard(_request.all.at(position), _deps.player.clock->now(), _deps.images,
                              [self, position] {
                                  if (self)
                                      self->openNeighbour(position);
                              },
                              this);
}

QRect StatusViewerOverlay::cardRect() const
{
    const QSizeF card = statusOverlayCardSize(size());
    return QRectF((width() - card.width()) / 2, (height() - card.height()) / 2, card.width(), card.height()).toRect();
}

// In a 1280 by 800 window the peeks sit at y = (800 - 128) / 2 = 336, the next one at x = 1280 -
// 24 - 72 = 1184. Either peek may be null.
void StatusViewerOverlay::layoutChildren()
{
    const QRect card = cardRect();
    _screen->setGeometry(card);
    const int peekY = (height() - qRound(kPeekSize.height())) / 2;
    if (_previousPeek)
        _previousPeek->move(kPeekInset, peekY);
    if (_nextPeek)
        _nextPeek->move(width() - kPeekInset - qRound(kPeekSize.width()), peekY);
}

void StatusViewerOverlay::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutChildren();
}

bool StatusViewerOverlay::eventFilter(QObject *watched, QEvent *event)
{
    // The new geometry leads to resizeEvent, which places the children again. The event is not
    // consumed, so the window still handles its own resize.
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}

void StatusViewerOverlay::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    if (_backdrop.isNull())
        painter.fillRect(rect(), QColor(0, 0, 0, 140));
    else
        painter.drawImage(rect(), _backdrop);
    // The card's strong shadow: a few widening translucent rounded rectangles under it.
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QRectF card = QRectF(cardRect()).translated(0, 10);
    // Six layers, from 24 down to 4 wide, overlap most near the card, so the shadow is darkest
    // there. The radius grows with the spread to keep the corners parallel.
    for (int spread = 24; spread > 0; spread -= 4) {
        painter.setBrush(QColor(0, 0, 0, 14));
        painter.drawRoundedRect(card.adjusted(-spread, -spread, spread, spread), kCardRadius + spread, kCardRadius + spread);
    }
}

void StatusViewerOverlay::mousePressEvent(QMouseEvent *event)
{
    // A press the player ignores also arrives here, since Qt hands it to the parent, hence the
    // test against the card.
    if (!cardRect().contains(event->position().toPoint()))
        dismiss();
}

void StatusViewerOverlay::startFade()
{
    // Closing during the opening fade finds the effect still installed; after a finished opening
    // it was removed and a new one is needed.
    auto *effect = qobject_cast<QGraphicsOpacityEffect *>(graphicsEffect());
    if (!effect) {
        effect = new QGraphicsOpacityEffect(this);
        setGraphicsEffect(effect);
    }
    _fadeFrom = _opacity;
    effect->setOpacity(_opacity);
    Clock &clock = *_deps.player.clock;
    _fadeStartedAt = clock.nowMs();
    _fadeTimer = clock.singleShot(kFadeFrameMs, this, [this] { stepFade(); });
}

void StatusViewerOverlay::stepFade()
{
    Clock &clock = *_deps.player.clock;
    const qint64 elapsed = clock.nowMs() - _fadeStartedAt;
    // Opening from 0, 110 ms of 220 gives t = 0.5 and an opacity of 1 - 0.5³ = 0.875. Clamping
    // keeps a late frame from overshooting.
    const double t = std::clamp(double(elapsed) / kFadeMs, 0.0, 1.0);
    const QEasingCurve easeOut(QEasingCurve::OutCubic);
    // Closing runs the same curve backwards, from wherever the opening had got to.
    _opacity = _closing ? _fadeFrom * easeOut.valueForProgress(1.0 - t) : _fadeFrom + (1.0 - _fadeFrom) * easeOut.valueForProgress(t);
    if (auto *effect = qobject_cast<QGraphicsOpacityEffect *>(graphicsEffect()))
        effect->setOpacity(_opacity);
    if (t < 1.0) {
        // The last frame falls on the fade's end, so it always finishes at exactly 220 ms.
        _fadeTimer = clock.singleShot(std::min(kFadeFrameMs, kFadeMs - elapsed), this, [this] { stepFade(); });
        return;
    }
    _fadeTimer.reset();
    // close() also deletes the overlay, through WA_DeleteOnClose.
    if (_closing) {
        close();
        return;
    }
    // Fully shown: drawing through the effect's off-screen copy would only cost time.
    setGraphicsEffect(nullptr);
}

void StatusViewerOverlay::dismiss()
{
    // A second call does nothing, so _closed runs at most once, and it runs as the fade out
    // begins, not when it ends.
    if (std::exchange(_closing, true))
        return;
    // Fading out, it is no longer there for the user: clicks reach the window, time stops.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    _screen->player().hold();
    // Gives up the keyboard focus too, so that keys don't go on to the fading player.
    if (_screen->hasFocus() || _screen->isAncestorOf(QApplication::focusWidget()))
        parentWidget()->setFocus();
    if (_closed)
        _closed();
    startFade();
}

void StatusViewerOverlay::openNeighbour(int position)
{
    if (_closing || position < 0 || position >= _request.all.size())
        return;
    // Everything the next overlay needs is copied to locals, because the timer's callback must not
    // depend on this overlay still existing.
    QPointer<QWidget> window = parentWidget();
    const StatusSummary neighbour = _request.all.at(position);
    const QList<StatusSummary> all = _request.all;
    const StatusViewerScreen::Deps deps = _deps;
    const std::function<void()> closed = _closed;
    // The unblurred grab is handed on because the next constructor blurs and dims it itself;
    // _backdrop would be darkened twice.
    const QImage grab = _grab;
    // Emptied before dismiss() so that moving to a neighbour doesn't report a close; the copy goes
    // to the next overlay, which reports it when dismissed.
    _closed = {};
    dismiss();
    // After the next frame, over the window as it was: this overlay, fading out, is not part of
    // the next one's backdrop.
    QTimer::singleShot(0, window, [window, neighbour, all, position, deps, closed, grab] {
        if (window)
            new StatusViewerOverlay(window, grab, {neighbour, all, position, false}, deps, closed);
    });
}

StatusViewerOverlay *showDesktopStatusViewer(QWidget *context, const StatusSummary &summary, QList<StatusSummary> all, int index, bool isOwnStatus,
                                             StatusViewerScreen::Deps deps, std::function<void()> closed)
{
    if (all.isEmpty())
        all = {summary};
    // An index within the list is taken as given. Otherwise the first entry with the same user id
    // is used, and if there is none, -1 leaves the player without neighbours.
    if (index < 0 || index >= all.size()) {
        index = -1;
        for (int i = 0; i < all.size(); ++i)
            if (all.at(i).userId == summary.userId) {
                index = i;
                break;
            }
    }
    QWidget *window = context->window();
    // Grabbed before the overlay exists, so it is not part of its own backdrop.
    const QImage backdrop = window->grab().toImage();
    // The window owns the overlay, which deletes itself after closing, so a caller must not rely
    // on the returned pointer beyond that.
    return new StatusViewerOverlay(window, backdrop, {summary, std::move(all), index, isOwnStatus}, std::move(deps), std::move(closed));
}
