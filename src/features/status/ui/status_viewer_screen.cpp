/*
 * Draws one person's statuses and turns clicks into calls on a StatusPlayer, which holds the
 * current item, the position and the pause state. The constructor builds one set of buttons for
 * own statuses and another for other people's, wires them up and starts the player last. After
 * that, a change in the player runs syncControls, which refreshes and places the buttons, and asks
 * for a repaint, which reads the player afresh. Comments and viewers load in coroutines that hold
 * the player's time and have to release it again as long as the screen still exists.
 */
#include "features/status/ui/status_viewer_screen.h"

#include "core/async/exceptions.h"
#include "core/async/launch.h"
#include "core/media/image_loader.h"
#include "features/status/ui/status_avatar.h"
#include "features/status/ui/status_sheets.h"
#include "widgets/desktop_typography.h"
#include "widgets/snackbar_helper.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>

namespace {

// Header geometry in logical pixels: segments from y 12 to 15, a gap of 10, then the avatar from
// 25 to 65. paintHeader and layoutControls each derive their rows from these values, so the
// painted avatar and the real buttons stay on one line.
constexpr double kHeaderTop = 12;
constexpr double kSegmentHeight = 3;
constexpr double kAvatarRadius = 20;
// Besides the bar's own height, this is the strip in which mousePressEvent ignores presses and the
// space a text item keeps free at the bottom.
constexpr double kBottomBarHeight = 72;
constexpr double kChevronSize = 40;
constexpr double kCardCornerRadius = 14;
// Used when a text item has no background colour or one that does not parse.
constexpr QRgb kTextBackground = 0xFF00A884;
constexpr QRgb kAudioBackground = 0xFF1A1A2E;

// The object name is what button() searches for, so renaming one breaks its look-up. A radius of
// 18 on a 36 by 36 button gives a circle.
QToolButton *statusViewerButton(QWidget *parent, const char *name, const QString &glyph, const QString &tip = {})
{
    auto *button = new QToolButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setText(glyph);
    button->setToolTip(tip);
    button->setCursor(Qt::PointingHandCursor);
    button->setFixedSize(36, 36);
    button->setStyleSheet(QStringLiteral("QToolButton{color:white;background:rgba(0,0,0,90);border:none;border-radius:18px;font-size:17px;}"
                                         "QToolButton:disabled{color:rgba(255,255,255,60);}"));
    return button;
}

// The part of the image that fills the area without distortion. The larger ratio is the scale, so
// one side fits exactly and the other is cropped equally at both ends: a 1000x500 image in a
// 400x800 area has ratios 0.4 and 1.6, shows 250x500 of itself and starts at x 375. The image must
// not be empty, as its sides are divisors.
QRectF coverSource(QSizeF image, QSizeF area)
{
    const double scale = std::max(area.width() / image.width(), area.height() / image.height());
    const QSizeF shown(area.width() / scale, area.height() / scale);
    return {(image.width() - shown.width()) / 2, (image.height() - shown.height()) / 2, shown.width(), shown.height()};
}

// The opposite of coverSource: the whole image stays visible and bars are left over. A 1600x900
// frame in a 400x800 area becomes 400x225 with its top at 287.5.
QRectF fitInside(QSizeF image, const QRectF &area)
{
    const QSizeF fitted = image.scaled(area.size(), Qt::KeepAspectRatio);
    return {area.center().x() - fitted.width() / 2, area.center().y() - fitted.height() / 2, fitted.width(), fitted.height()};
}

// The player's messages as toasts over the screen, unless the host gave its own.
StatusPlayer::Deps withScreenToasts(StatusPlayer::Deps deps, QWidget *screen)
{
    // The lambda keeps a bare pointer to the screen, so it must not run after the screen is gone.
    // The screen owns the player that receives these deps.
    if (deps.toast)
        return deps;
    deps.toast = [screen](StatusToastKind kind, const QString &text) {
        switch (kind) {
        case StatusToastKind::info:
            SnackbarHelper::showInfo(screen, text);
            break;
        case StatusToastKind::success:
            SnackbarHelper::showSuccess(screen, text);
            break;
        case StatusToastKind::error:
            SnackbarHelper::showError(screen, text);
            break;
        }
    };
    return deps;
}

} // namespace

std::optional<QColor> statusColourFrom(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    QString value = *text;
    // Only the first "#" is replaced: "#FF8800" becomes "0xFFFF8800", which is opaque orange.
    const qsizetype hash = value.indexOf(u'#');
    if (hash >= 0)
        value.replace(hash, 1, QStringLiteral("0xFF"));
    bool ok = false;
    // Base 0 lets the prefix choose the base. "0x80FF0000" is read as hexadecimal with its own
    // alpha, while digits without a prefix are not.
    const qulonglong number = value.toULongLong(&ok, 0);
    if (!ok)
        return std::nullopt;
    // The mask keeps the low 32 bits. An eight-digit "#80FF8800" grows to "0xFF80FF8800", and
    // cutting off the added FF leaves 0x80FF8800 with the alpha it came with.
    return QColor::fromRgba(static_cast<QRgb>(number & 0xFFFFFFFFu));
}

// _deps is declared before _player in the class, so it is already filled when withScreenToasts
// copies its player part. Swapping the two members would read deps that do not exist yet.
StatusViewerScreen::StatusViewerScreen(StatusSummary summary, bool isOwnStatus, Deps deps, QWidget *parent)
    : QWidget(parent), _deps(std::move(deps)), _player(std::make_unique<StatusPlayer>(std::move(summary), isOwnStatus, withScreenToasts(_deps.player, this))),
      _close(statusViewerButton(this, "StatusClose", QStringLiteral("✕"))),
      _previous(statusViewerButton(this, "StatusPrevious", QStringLiteral("‹"))), _next(statusViewerButton(this, "StatusNext", QStringLiteral("›"))),
      _pause(nullptr), _bottomBar(new QWidget(this))
{
    setObjectName(QStringLiteral("StatusViewerScreen"));
    // Over the content: the item shows through the bar.
    _bottomBar->setStyleSheet(QStringLiteral("QWidget{background:transparent;}"));
    auto *bar = new QHBoxLayout(_bottomBar);
    bar->setContentsMargins(16, 12, 16, 16);
    bar->setSpacing(10);
    // Each branch creates only its own controls and the other branch's pointers stay null. Code
    // that touches them must test for null, as layoutControls does, or ask the player whose status
    // it is, as syncControls does.
    if (isOwnStatus) {
        _viewPill = statusViewerButton(this, "StatusViewPill", QString());
        _viewPill->setFixedSize(72, 30);
        _comments = statusViewerButton(_bottomBar, "StatusComments", QStringLiteral("💬"));
        _pause = statusViewerButton(_bottomBar, "StatusPause", QString());
        bar->addStretch();
        bar->addWidget(_comments);
        bar->addWidget(_pause);
        bar->addStretch();
        connect(_viewPill, &QToolButton::clicked, this, &StatusViewerScreen::openViewers);
        connect(_comments, &QToolButton::clicked, this, &StatusViewerScreen::openComments);
    } else {
        _stealth = statusViewerButton(this, "StatusStealth", QString());
        _download = statusViewerButton(this, "StatusDownload", QStringLiteral("⤓"), QStringLiteral("Download"));
        _reply = new QLineEdit(_bottomBar);
        _reply->setObjectName(QStringLiteral("StatusReplyBox"));
        _reply->setPlaceholderText(QStringLiteral("Type a reply…"));
        _reply->setMinimumHeight(38);
        _reply->setStyleSheet(QStringLiteral("QLineEdit{color:white;background:rgba(255,255,255,30);border:none;border-radius:19px;padding:0 14px;}"));
        // Presses on the reply box go to the box and not to this widget; the filter is how
        // eventFilter sees them.
        _reply->installEventFilter(this);
        _send = statusViewerButton(_bottomBar, "StatusSend", QStringLiteral("➤"), QStringLiteral("Send reply"));
        _pause = statusViewerButton(_bottomBar, "StatusPause", QString());
        bar->addWidget(_reply, 1);
        bar->addWidget(_send);
        bar->addWidget(_pause);
        connect(_stealth, &QToolButton::clicked, _player.get(), &StatusPlayer::toggleStealth);
        connect(_download, &QToolButton::clicked, _player.get(), &StatusPlayer::download);
        // Shared by the button and the Return key. The text goes to the player as it stands,
        // without a check for an empty one.
        const auto send = [this] { _player->sendReply(_reply->text()); };
        connect(_send, &QToolButton::clicked, this, send);
        connect(_reply, &QLineEdit::returnPressed, this, send);
    }
    // Both branches above have created _pause by now, so it needs no null check here or in
    // syncControls.
    connect(_pause, &QToolButton::clicked, _player.get(), &StatusPlayer::togglePause);
    connect(_close, &QToolButton::clicked, this, &StatusViewerScreen::closeRequested);
    // syncControls also disables this button when there is no way back, so the test is a second
    // bar. A press on the content calls previous() without one and leaves the edge case to the
    // player.
    connect(_previous, &QToolButton::clicked, this, [this] {
        if (_player->canGoBack())
            _player->previous();
    });
    connect(_next, &QToolButton::clicked, this, [this] {
        if (_player->canGoForward())
            _player->next();
    });
    // Controls are set at once, while update() only schedules a paint, so several changes in a row
    // can share one.
    connect(_player.get(), &StatusPlayer::changed, this, [this] {
        syncControls();
        update();
    });
    connect(_player.get(), &StatusPlayer::closeRequested, this, &StatusViewerScreen::closeRequested);
    // The signal only triggers a repaint; paintContent then looks in the cache again and finds the
    // picture there.
    if (_deps.images)
        connect(_deps.images, &ImageLoader::ready, this, [this] { update(); });
    // Gives the buttons their texts and states before the first signal. start() comes last so that
    // whatever it emits finds all controls made and connected.
    syncControls();
    _player->start();
}

StatusViewerScreen::~StatusViewerScreen() = default;

// Searches nested children too, so buttons inside the bottom bar are found. The result is null for
// a button of the other mode, such as "StatusStealth" on one's own statuses.
QToolButton *StatusViewerScreen::button(const QString &objectName) const
{
    return findChild<QToolButton *>(objectName);
}

void StatusViewerScreen::syncControls()
{
    // May be null; the own-status branch then counts 0 views and hides the pill.
    const StatusUpdate *item = _player->current();
    _previous->setEnabled(_player->canGoBack());
    _next->setEnabled(_player->canGoForward());
    _pause->setText(_player->isPaused() ? QStringLiteral("▶") : QStringLiteral("⏸"));
    if (!_player->isOwnStatus()) {
        _pause->setToolTip(_player->isPaused() ? QStringLiteral("Resume") : QStringLiteral("Pause"));
        _stealth->setText(_player->isStealth() ? QStringLiteral("◌") : QStringLiteral("👁"));
        _stealth->setToolTip(_player->isStealth() ? QStringLiteral("Stealth mode: ON (view hidden)") : QStringLiteral("Stealth mode: OFF"));
        // The close button still wears the shared style, so its sheet is the one to return to when
        // stealth goes off.
        _stealth->setStyleSheet(_player->isStealth() ? QStringLiteral("QToolButton{color:#ffc107;background:rgba(0,0,0,90);border:none;border-radius:18px;font-size:17px;}")
                                                     : _close->styleSheet());
        _download->setVisible(_player->canDownload());
    } else {
        const int views = item ? item->viewCount : 0;
        _viewPill->setVisible(views > 0);
        _viewPill->setText(QStringLiteral("👁 %1").arg(views));
    }
    // Has to follow the setVisible calls: a hidden button takes no room in the header row.
    layoutControls();
}

void StatusViewerScreen::layoutControls()
{
    const int w = width();
    // 12 + 3 + 10 = 25, the avatar's top in paintHeader. A button is centred on 25 + 20 = 45, so a
    // 36 high one starts at 27 and the 30 high pill at 30.
    const int headerRow = qRound(kHeaderTop + kSegmentHeight + 10);
    int right = w - 12;
    // From the right edge inwards. At width 400 the close button lands at x 352 and the next
    // visible 36 wide one at 310.
    for (QToolButton *b : {_close, _download, _stealth, _viewPill}) {
        // isVisibleTo() ignores whether the screen itself is shown yet. With isVisible() nothing
        // would be placed before the first show.
        if (!b || !b->isVisibleTo(this))
            continue;
        right -= b->width();
        b->move(right, headerRow + qRound(kAvatarRadius) - b->height() / 2);
        right -= 6;
    }
    // About the middle of the area above the bottom bar: (800 - 72) / 2 - 20 = 344 at a height of
    // 800.
    const int chevronY = qRound((height() - kBottomBarHeight) / 2 - kChevronSize / 2);
    _previous->move(8, chevronY);
    _next->move(w - 8 - _next->width(), chevronY);
    _bottomBar->setGeometry(0, height() - qRound(kBottomBarHeight), w, qRound(kBottomBarHeight));
}

// The header buttons, the chevrons and the bar have no layout manager at this level, so each new
// size has to place them by hand.
void StatusViewerScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutControls();
}

bool StatusViewerScreen::eventFilter(QObject *watched, QEvent *event)
{
    // Clicking into the reply box pauses a running player; typing does not resume it.
    if (watched == _reply && event->type() == QEvent::MouseButtonPress && !_player->isPaused())
        _player->togglePause();
    // The press is passed on, so the box still gets the focus and the cursor.
    return QWidget::eventFilter(watched, event);
}

void StatusViewerScreen::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Rounded corners: what lies outside them is the overlay's backdrop.
    QPainterPath card;
    card.addRoundedRect(QRectF(rect()), kCardCornerRadius, kCardCornerRadius);
    // The clip is set before anything is drawn and stays for the whole paint, so pictures, video
    // frames and fills cannot reach the corners.
    painter.setClipPath(card);
    painter.fillRect(rect(), Qt::black);
    paintContent(painter, QRectF(rect()));
    // A shade under the header and above the bottom bar keeps white controls readable on a
    // light picture.
    QLinearGradient top(0, 0, 0, 90);
    top.setColorAt(0, QColor(0, 0, 0, 120));
    top.setColorAt(1, QColor(0, 0, 0, 0));
    painter.fillRect(QRectF(0, 0, width(), 90), top);
    paintHeader(painter);
}

void StatusViewerScreen::paintHeader(QPainter &painter)
{
    // At least 1, because it is a divisor below. With no items the loop draws nothing, yet the
    // width is still computed.
    const int count = std::max(1, _player->count());
    const double gap = 4;
    // 12 pixels stay free on each side. At width 400 with 4 items a segment is (400 - 24 - 12) / 4
    // = 91 wide and the second one starts at 107.
    const double segmentWidth = (width() - 24 - gap * (count - 1)) / count;
    for (int i = 0; i < _player->count(); ++i) {
        QColor colour(Qt::white);
        // Only the current item's segment is fully white; those already seen are as dim as those
        // to come.
        if (i != _player->index())
            colour.setAlphaF(0.3);
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour);
        painter.drawRoundedRect(QRectF(12 + i * (segmentWidth + gap), kHeaderTop, segmentWidth, kSegmentHeight), 1.5, 1.5);
    }
    const StatusSummary &summary = _player->summary();
    const QRectF avatar(12, kHeaderTop + kSegmentHeight + 10, kAvatarRadius * 2, kAvatarRadius * 2);
    paintStatusAvatar(painter, avatar, summary.userName, summary.userAvatar, _deps.images);
    const double textLeft = avatar.right() + 10;
    painter.setPen(Qt::white);
    painter.setFont(DesktopTypography::sansFont(600, 15));
    painter.drawText(QRectF(textLeft, avatar.top() + 1, width() / 2.0, 20), Qt::AlignLeft | Qt::AlignVCenter, summary.userName);
    painter.setPen(QColor(255, 255, 255, 180));
    painter.setFont(DesktopTypography::sansFont(400, 12));
    painter.drawText(QRectF(textLeft, avatar.top() + 21, width() / 2.0, 18), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Just now"));
}

// Paints the current item by its type over the black already filled in, which is what remains when
// there is no item. For an image it may also start a load.
void StatusViewerScreen::paintContent(QPainter &painter, const QRectF &area)
{
    const StatusUpdate *item = _player->current();
    if (!item)
        return;
    switch (item->type) {
    case StatusType::text: {
        painter.fillRect(area, statusColourFrom(item->backgroundColor).value_or(QColor::fromRgba(kTextBackground)));
        const QString text = item->text.trimmed();
        // The item's own size wins. Otherwise the trimmed length picks one, so spaces around the
        // text do not change the font; the text itself is drawn as it came.
        QFont font = DesktopTypography::sansFont(700, item->fontSize ? *item->fontSize : statusTextFontSizeForLength(text.size()));
        if (item->fontFamily && !item->fontFamily->isEmpty())
            font.setFamily(*item->fontFamily);
        painter.setFont(font);
        painter.setPen(statusColourFrom(item->textColor).value_or(QColor(Qt::white)));
        // 80 at the top clears the header, which ends at 65; 72 + 20 at the bottom clears the bar.
        painter.drawText(area.adjusted(32, 80, -32, -kBottomBarHeight - 20), Qt::AlignCenter | Qt::TextWordWrap, item->text);
        break;
    }
    case StatusType::image: {
        const QSize size = area.size().toSize();
        if (item->mediaUrl && _deps.images) {
            // The look-up and the request below use the same address and size, so the picture a
            // later paint looks for is the one requested. Until it is there the card stays black.
            const QImage picture = _deps.images->cached(*item->mediaUrl, size);
            if (picture.isNull())
                _deps.images->request(*item->mediaUrl, size);
            else
                painter.drawImage(area, picture, coverSource(picture.size(), area.size()));
        }
        break;
    }
    case StatusType::video: {
        const QImage frame = _player->video() ? _player->video()->currentFrame() : QImage();
        // Both tests are needed: the state can be playing while no frame has come yet, and a frame
        // left over in another state is not shown.
        if (_player->videoState() == StatusPlayer::VideoState::playing && !frame.isNull()) {
            painter.drawImage(fitInside(frame.size(), area), frame);
        } else {
            // The spinner: a white arc, drawn still (the player repaints as frames arrive).
            painter.setPen(QPen(QColor(255, 255, 255, 200), 3, Qt::SolidLine, Qt::RoundCap));
            painter.setBrush(Qt::NoBrush);
            // Qt counts angles in sixteenths of a degree, from three o'clock and anticlockwise.
            // This starts at the top and runs 270 degrees clockwise.
            painter.drawArc(QRectF(area.center() - QPointF(18, 18), QSizeF(36, 36)), 90 * 16, -270 * 16);
        }
        break;
    }
    case StatusType::audio: {
        painter.fillRect(area, QColor::fromRgba(kAudioBackground));
        // Shifted up by 30 to leave room for the caption, which starts 20 below the card's middle.
        // The capsule, the lower half ring and the stem below form a microphone around this point.
        const QPointF c = area.center() - QPointF(0, 30);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::white);
        painter.drawRoundedRect(QRectF(c.x() - 14, c.y() - 34, 28, 48), 14, 14);
        painter.setPen(QPen(Qt::white, 4, Qt::SolidLine, Qt::RoundCap));
        painter.setBrush(Qt::NoBrush);
        painter.drawArc(QRectF(c.x() - 24, c.y() - 20, 48, 44), 180 * 16, 180 * 16);
        painter.drawLine(c + QPointF(0, 24), c + QPointF(0, 36));
        const QString caption = item->text.trimmed();
        if (!caption.isEmpty()) {
            painter.setPen(Qt::white);
            painter.setFont(DesktopTypography::sansFont(500, 16));
            painter.drawText(QRectF(area.left() + 24, c.y() + 50, area.width() - 48, 80), Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, caption);
        }
        break;
    }
    }
}

// The base class is not called, so the press counts as handled here and does not travel on to the
// parent widget.
void StatusViewerScreen::mousePressEvent(QMouseEvent *event)
{
    if (event->position().y() > height() - kBottomBarHeight)
        return; // the bottom bar swallows clicks on its empty parts
    // The middle itself belongs to the next item: at width 400, x 200 goes forward and x 199 goes
    // back.
    if (event->position().x() >= width() / 2.0)
        _player->next();
    else
        _player->previous();
}

void StatusViewerScreen::openComments()
{
    const StatusUpdate *item = _player->current();
    // Without a loader from the host the button does nothing; calling an empty std::function would
    // throw.
    if (!item || !_deps.loadComments)
        return;
    // The id is copied into the coroutine, so a later change of the current item does not alter
    // what is loaded.
    launchGuarded(runComments(item->id), QStringLiteral("Status comments"));
}

void StatusViewerScreen::openViewers()
{
    const StatusUpdate *item = _player->current();
    if (!item || !_deps.loadViewers)
        return;
    launchGuarded(runViewers(item->id), QStringLiteral("Status viewers"));
}

// The player's time stands still from the click until the dialog closes, so the last item
// cannot close the player (and the dialog with it) while the user reads or types.
QCoro::Task<> StatusViewerScreen::runComments(qint64 statusId)
{
    // Becomes null when the screen is destroyed during the wait. After the co_await the code goes
    // through self and not through bare members.
    QPointer<StatusViewerScreen> self(this);
    _player->hold();
    try {
        const QList<StatusComment> comments = co_await _deps.loadComments(statusId);
        // The player went with the screen, so there is no hold left to release.
        if (!self)
            co_return;
        // Copied out of the screen, so the dialog's callback does not have to reach back into it
        // to add a comment.
        auto add = self->_deps.addComment;
        openStatusCommentsDialog(
            self, comments, [add, statusId](QString text) { return add(statusId, std::move(text)); }, self->_deps.dark,
            [self] {
                // The dialog's closing ends the hold taken above. The screen may be gone by then,
                // hence the test.
                if (self)
                    self->_player->release();
            },
            self->_deps.images);
    } catch (...) {
        // Reached when loading or opening the dialog throws. No closing callback can be counted on
        // then, so the hold is released here; without it the player would stand still for good.
        if (self) {
            SnackbarHelper::showError(self, QStringLiteral("Failed to load comments: ") + describeException(std::current_exception()));
            self->_player->release();
        }
    }
}

// Same course as runComments, with the same hold and release, but the sheet gets no callback for
// adding anything.
QCoro::Task<> StatusViewerScreen::runViewers(qint64 statusId)
{
    QPointer<StatusViewerScreen> self(this);
    _player->hold();
    try {
        const QList<StatusViewer> viewers = co_await _deps.loadViewers(statusId);
        if (!self)
            co_return;
        openStatusViewersSheet(
            self, viewers, self->_deps.dark,
            [self] {
                if (self)
                    self->_player->release();
            },
            self->_deps.images);
    } catch (...) {
        if (self) {
            SnackbarHelper::showError(self, QStringLiteral("Failed to load viewers: ") + describeException(std::current_exception()));
            self->_player->release();
        }
    }
}
