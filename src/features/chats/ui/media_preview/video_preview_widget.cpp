/*
 * Plays one local video inside a preview page. The widget starts black with a spinner and becomes
 * ready once, when the player first reports the clip as loaded or buffered; from then on it shows
 * the play button and paints the latest frame. Frames arrive by signal and are kept as an image,
 * so painting never touches the player.
 */
#include "features/chats/ui/media_preview/video_preview_widget.h"

#include "core/logging/log_categories.h"
#include "platform/multimedia/media_player.h"
#include "widgets/attach_glyphs.h"
#include "widgets/progress_ring.h"

#include <QPainter>
#include <QToolButton>
#include <QUrl>

namespace {
constexpr int kButtonSize = 48;
constexpr int kSpinnerSize = 32;
} // namespace

VideoPreviewWidget::VideoPreviewWidget(QString file, QWidget *parent)
    : QWidget(parent), _file(std::move(file)), _player(new MediaPlayer(MediaPlayer::Output::soundAndVideo, this)), _button(new QToolButton(this)),
      _spinner(new ProgressRing(kSpinnerSize, this))
{
    _player->setLoops(1);
    // The player's signals are connected before its source is set, so nothing it reports while
    // opening the file is lost.
    connect(_player, &MediaPlayer::frameChanged, this, [this](const MultimediaFrame &frame) {
        _frame = frame.toImage();
        update();
    });
    _button->setObjectName(QStringLiteral("videoPlayButton"));
    _button->setAutoRaise(true);
    _button->setCursor(Qt::PointingHandCursor);
    _button->setIconSize(QSize(kButtonSize, kButtonSize));
    _button->setFixedSize(kButtonSize + 8, kButtonSize + 8);
    _button->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
    _button->hide();
    connect(_button, &QToolButton::clicked, this, &VideoPreviewWidget::togglePlayback);
    connect(_player, &MediaPlayer::statusChanged, this, [this](MediaPlayer::Status status) {
        // Both states can occur for one clip; the flag lets only the first of them switch the page
        // over.
        if (!_ready && (status == MediaPlayer::Status::loaded || status == MediaPlayer::Status::buffered))
            becomeReady();
    });
    connect(_player, &MediaPlayer::errorOccurred, this, [this](const QString &message) {
        if (!_ready)
            qCDebug(lcMedia).noquote() << QStringLiteral("Failed to initialize video: ") + message;
    });
    // The icon follows the player only when the user taps it; a clip that ends keeps its pause
    // icon until the next tap, as it should not redraw by itself.
    _player->setSource(QUrl::fromLocalFile(_file));
    placeChildren();
}

VideoPreviewWidget::~VideoPreviewWidget()
{
    // Stops while the frame, button and spinner still exist, since the player's signals use them;
    // the player itself, a child object, is deleted later by the base class.
    _player->stop();
}

bool VideoPreviewWidget::isPlaying() const
{
    return _player->state() == MediaPlayer::State::playing;
}

void VideoPreviewWidget::togglePlayback()
{
    // Until the clip is loaded there is nothing to toggle.
    if (!_ready)
        return;
    if (isPlaying())
        _player->pause();
    else
        _player->play();
    // The icon is chosen from the state the player reports right after the call, not from the one
    // requested.
    updateButton();
}

void VideoPreviewWidget::becomeReady()
{
    _ready = true;
    _spinner->hide();
    _button->show();
    _button->raise();
    updateButton();
    placeChildren();
}

void VideoPreviewWidget::updateButton()
{
    const bool playing = isPlaying();
    // The icon shows what a tap will do: pause while playing, play otherwise. It is rendered for
    // the screen's pixel ratio.
    _button->setIcon(AttachGlyphs::pixmap(playing ? AttachGlyph::pause : AttachGlyph::play, kButtonSize, Qt::white, devicePixelRatioF()));
    _button->setToolTip(playing ? QStringLiteral("Pause") : QStringLiteral("Play"));
}

void VideoPreviewWidget::placeChildren()
{
    // In a 400 px wide page the 32 px spinner goes to x = 184 and the 56 px button to 172, so both
    // share one centre.
    _spinner->move((width() - kSpinnerSize) / 2, (height() - kSpinnerSize) / 2);
    _button->move((width() - _button->width()) / 2, (height() - _button->height()) / 2);
}

void VideoPreviewWidget::resizeEvent(QResizeEvent *)
{
    placeChildren();
}

void VideoPreviewWidget::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    if (!_ready) {
        p.fillRect(rect(), Qt::black);
        return;
    }
    // Ready but no frame yet: nothing is painted, and the parent's background shows.
    if (_frame.isNull())
        return;
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // Keeps the whole frame visible: 1920x1080 in a 400x400 page becomes 400x225, with 87.5 px
    // free above and below.
    const QSizeF fitted = QSizeF(_frame.size()).scaled(QSizeF(size()), Qt::KeepAspectRatio);
    p.drawImage(QRectF(QPointF((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted), _frame);
}
