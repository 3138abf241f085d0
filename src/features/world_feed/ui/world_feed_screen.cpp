/*
 * Turns wheel, keys and clicks into calls on a pager that holds the posts, and paints whatever the
 * pager then reports. The constructor fills in missing dependencies, builds the pager and the post
 * actions, connects the repaint signals and starts the pager last. Painting and hit testing share
 * the same rectangle helpers and page layout, so what is drawn is what can be clicked. A slide is
 * only a visual offset: the pager's index has already moved when it begins. Dialogs run as
 * coroutines that check the screen still exists before they touch it again.
 */
#include "features/world_feed/ui/world_feed_screen.h"

#include "core/async/clock.h"
#include "core/async/launch.h"
#include "core/media/image_loader.h"
#include "features/world_feed/ui/world_comments_dialog.h"
#include "features/world_feed/ui/world_feed_glyphs.h"
#include "features/world_feed/ui/world_interests_dialog.h"
#include "features/world_feed/world_post.h"
#include "platform/media/video_playback.h"
#include "widgets/desktop_theme.h"
#include "widgets/desktop_typography.h"
#include "widgets/snackbar_helper.h"

#include <QEasingCurve>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QShowEvent>
#include <QToolTip>
#include <QVariantAnimation>
#include <QWheelEvent>

namespace {

// Still faintly visible, though at this opacity the header's buttons take no clicks until it is
// shown again.
constexpr double kHiddenHeaderOpacity = 0.35;
constexpr int kHeaderButton = 40;
constexpr int kStateButtonHeight = 40;
constexpr int kStateButtonWidth = 150;

} // namespace

WorldFeedScreen::WorldFeedScreen(Deps deps, QWidget *parent)
    : QWidget(parent),
      _d(std::move(deps)),
      _slide(new QVariantAnimation(this)),
      _spin(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("worldFeedScreen"));
    // This default has to be set before the pager is built, since the pager receives `_d.pager`
    // right after.
    if (!_d.pager.showError)
        _d.pager.showError = [this](const QString &message) { SnackbarHelper::showError(this, message); };
    _pager = std::make_unique<WorldFeedPager>(_d.pager);
    // Works on a copy and fills only the empty fields, so a value the caller supplied wins over
    // the screen's own.
    WorldPostActions::Deps actions = _d.actions;
    if (!actions.repository)
        actions.repository = _d.pager.repository;
    if (actions.share.baseUrl.isEmpty())
        actions.share.baseUrl = _d.pager.baseUrl;
    if (!actions.share.images)
        actions.share.images = _d.images;
    if (!actions.dark)
        actions.dark = [this] { return dialogsDark(); };
    _actions = std::make_unique<WorldPostActions>(std::move(actions));
    setFocusPolicy(Qt::StrongFocus);
    // Qt no longer clears the background with this set, so paintEvent must cover the whole
    // rectangle itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(false);

    _slide->setDuration(kSlideMs);
    _slide->setEasingCurve(QEasingCurve::OutCubic);
    _slide->setStartValue(0.0);
    _slide->setEndValue(1.0);
    // The tick's value is not stored: paintEvent reads it from the animation, so a repaint is all
    // that is needed.
    connect(_slide, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
    // An index of -1 means no page is sliding out; the last repaint then draws the current page
    // alone.
    connect(_slide, &QVariantAnimation::finished, this, [this] {
        _slideFrom = -1;
        update();
    });
    _spin->setDuration(1000);
    _spin->setLoopCount(-1);
    _spin->setStartValue(0.0);
    _spin->setEndValue(1.0);
    connect(_spin, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        _spinnerPhase = value.toDouble();
        update();
    });

    connect(_pager.get(), &WorldFeedPager::changed, this, [this] {
        // Waiting means either no posts yet with a load running, or a current post that is a video
        // whose player is not ready. The size test comes before at(), which needs a valid index.
        const bool waiting = (_pager->posts().isEmpty() && _pager->isLoading())
                             || (_pager->currentIndex() < _pager->posts().size() && WorldPost::isVideo(_pager->posts().at(_pager->currentIndex()))
                                 && !_pager->playerReady(_pager->currentIndex()));
        if (waiting && _spin->state() != QAbstractAnimation::Running)
            _spin->start();
        else if (!waiting)
            _spin->stop();
        update();
    });
    // A new video frame needs only a repaint, as videoOf fetches the current frame while painting.
    connect(_pager.get(), &WorldFeedPager::frameChanged, this, qOverload<>(&QWidget::update));
    if (_d.images)
        connect(_d.images, &ImageLoader::ready, this, qOverload<>(&QWidget::update));
    // The casts to the shared base let one loop connect cells of different value types; either
    // pointer may be null.
    for (StateCellBase *cell : {static_cast<StateCellBase *>(_d.uploading), static_cast<StateCellBase *>(_d.uploadPercent)})
        if (cell)
            connect(cell, &StateCellBase::changed, this, qOverload<>(&QWidget::update));
    // Comes after the connections so that a signal sent during the start already finds its
    // handlers.
    _pager->start();
}

WorldFeedScreen::~WorldFeedScreen() = default;

// The index must be in range, as at() does not check it for the caller. The rectangle may lie
// partly outside the widget, which is how a sliding page is placed.
WorldPostPage WorldFeedScreen::pageAt(int index, QRect rect) const
{
    return WorldPostPage(_pager->posts().at(index), _d.pager.baseUrl, rect, true, true);
}

QString WorldFeedScreen::uploadingText() const
{
    if (!_d.uploading || !_d.uploading->value())
        return {};
    // A missing cell and a negative value both mean the share is unknown; 0 is a known share and
    // shows as "Uploading… 0%".
    const int percent = _d.uploadPercent ? _d.uploadPercent->value() : -1;
    return percent < 0 ? QStringLiteral("Uploading…") : QStringLiteral("Uploading… %1%").arg(percent);
}

// Lays the page out at its resting place, ignoring a running slide. Code that compares it with a
// mouse position must therefore end the slide first, as clickAt does.
std::optional<WorldPostPage> WorldFeedScreen::currentPage() const
{
    const int index = _pager->currentIndex();
    if (index < 0 || index >= _pager->posts().size())
        return std::nullopt;
    return pageAt(index, rect());
}

double WorldFeedScreen::headerOpacity() const
{
    return _pager->headerVisible() ? 1.0 : kHiddenHeaderOpacity;
}

// Returns the default value until the player exists and is ready, so painting and hit testing see
// the same state. The position comes from the pager, the frame and duration from the player.
WorldPostVideo WorldFeedScreen::videoOf(int index) const
{
    WorldPostVideo video;
    VideoPlayback *player = _pager->player(index);
    if (!player || !_pager->playerReady(index))
        return video;
    video.ready = true;
    video.frame = player->currentFrame();
    video.durationMs = player->durationMs();
    video.positionMs = _pager->positionMs(index);
    return video;
}

// Leaves it to the pager whether a step is possible and compares the index before and after; if it
// did not move, no slide starts and a running one goes on.
void WorldFeedScreen::stepBy(int direction)
{
    const int before = _pager->currentIndex();
    _pager->step(direction);
    if (_pager->currentIndex() == before)
        return;
    _slideFrom = before;
    // Stopping short of the end emits no finished(), so the index just stored survives, and
    // start() then runs from 0 again.
    _slide->stop();
    _slide->start();
}

void WorldFeedScreen::finishSlide()
{
    // Jumping to the end stops the animation and runs the finished handler; the assignment below
    // gives the same result when no slide was running.
    if (_slide->state() == QAbstractAnimation::Running)
        _slide->setCurrentTime(_slide->duration());
    _slideFrom = -1;
    update();
}

// Places the buttons from the right edge inwards. At width 400 "create" starts at x 348 and
// "search" at 304; with no composer, "search" moves to 348. A button without its callback gets an
// empty rectangle, which contains no point, so painting, tooltips and clicks all skip it.
QRect WorldFeedScreen::headerButtonRect(HeaderButton button) const
{
    const int top = (kHeaderHeight - kHeaderButton) / 2 + 4;
    int right = width() - 12;
    if (_d.openComposer) {
        if (button == HeaderButton::create)
            return {right - kHeaderButton, top, kHeaderButton, kHeaderButton};
        right -= kHeaderButton + 4;
    }
    if (_d.openSearch && button == HeaderButton::search)
        return {right - kHeaderButton, top, kHeaderButton, kHeaderButton};
    return {};
}

// Centres a lone button and sets a pair side by side. With the centre at x 200, "create" covers 44
// to 194 and "find" starts at 206, a gap of 12; either one alone starts at 125. A missing callback
// gives an empty rectangle, as in the header.
QRect WorldFeedScreen::stateButtonRect(StateButton button) const
{
    const int top = height() / 2 + 70;
    const QPoint centre = rect().center();
    switch (button) {
    case StateButton::retry:
        return {centre.x() - kStateButtonWidth / 2, top, kStateButtonWidth, kStateButtonHeight};
    case StateButton::create:
        if (!_d.openComposer)
            return {};
        return {_d.openSearch ? centre.x() - kStateButtonWidth - 6 : centre.x() - kStateButtonWidth / 2, top, kStateButtonWidth,
                kStateButtonHeight};
    case StateButton::find:
        if (!_d.openSearch)
            return {};
        return {_d.openComposer ? centre.x() + 6 : centre.x() - kStateButtonWidth / 2, top, kStateButtonWidth, kStateButtonHeight};
    case StateButton::none:
        break;
    }
    return {};
}

void WorldFeedScreen::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    painter.setRenderHint(QPainter::Antialiasing);
    const int index = _pager->currentIndex();
    // Without a current post there is no page to lay out, so the loading, error or empty state
    // takes its place, still under the header.
    if (_pager->posts().isEmpty() || index >= _pager->posts().size()) {
        paintState(painter);
        paintHeader(painter);
        return;
    }
    // While a page slides in, the one it replaces slides out on the other side.
    const double progress = _slideFrom >= 0 ? _slide->currentValue().toDouble() : 1.0;
    // Moving to a higher index brings the new page in from below, moving to a lower one from
    // above.
    const int direction = _slideFrom >= 0 && _slideFrom < index ? 1 : -1;
    // At height 800 and progress 0.25, a forward step puts the new page at y 600 and the old one
    // at -200, so they always meet edge to edge. A backward step mirrors this: -600 and 200.
    const int offset = static_cast<int>((1.0 - progress) * height()) * direction;
    // The old index is checked against the list as it is now, because the slide keeps only an
    // index and not the post.
    if (_slideFrom >= 0 && _slideFrom < _pager->posts().size() && progress < 1.0) {
        const QRect out = rect().translated(0, offset - direction * height());
        pageAt(_slideFrom, out).paint(painter, _d.images, videoOf(_slideFrom), _galleryImage.value(_pager->pageKey(_slideFrom)), _spinnerPhase);
    }
    // A page with no entry in the gallery map yields 0, the first image. The map goes by page key
    // instead of index, so a choice does not depend on the post's position.
    pageAt(index, rect().translated(0, offset)).paint(painter, _d.images, videoOf(index), _galleryImage.value(_pager->pageKey(index)), _spinnerPhase);
    // Painted last so that the band and buttons lie over both sliding pages.
    paintHeader(painter);
}

void WorldFeedScreen::paintHeader(QPainter &painter) const
{
    painter.save();
    // Applies to the band, title, upload text and buttons alike; restore() below puts the caller's
    // opacity back.
    painter.setOpacity(headerOpacity());
    // The band reaches 24 pixels below the header strip, 80 in all, so its dark tint fades out
    // over the post instead of ending in an edge.
    QLinearGradient band(0, 0, 0, kHeaderHeight + 24);
    band.setColorAt(0, QColor(0, 0, 0, 166));
    band.setColorAt(0.5, QColor(0, 0, 0, 89));
    band.setColorAt(1, Qt::transparent);
    painter.fillRect(QRect(0, 0, width(), kHeaderHeight + 24), band);

    const QFont title = DesktopTypography::sansFont(QFont::Bold, 22);
    painter.setFont(title);
    painter.setPen(Qt::white);
    // Measured to fit the text, because the upload ring is placed from this rectangle's right
    // edge.
    const QRect titleRect(16, 4, QFontMetrics(title).horizontalAdvance(QStringLiteral("World")) + 2, kHeaderHeight);
    painter.drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("World"));
    if (_d.uploading && _d.uploading->value()) {
        const int x = titleRect.right() + 14;
        WorldFeedGlyphs::spinner(painter, QRectF(x, 4 + (kHeaderHeight - 14) / 2.0, 14, 14), Qt::white, _spinnerPhase);
        painter.setFont(DesktopTypography::sansFont(QFont::Normal, 13));
        painter.drawText(QRect(x + 20, 4, 160, kHeaderHeight), Qt::AlignLeft | Qt::AlignVCenter, uploadingText());
    }
    // The inset shrinks only the drawing: a 22-pixel glyph sits in a 40-pixel button, and the
    // whole button takes clicks.
    if (const QRect search = headerButtonRect(HeaderButton::search); !search.isEmpty())
        WorldFeedGlyphs::search(painter, QRectF(search).adjusted(9, 9, -9, -9), Qt::white);
    if (const QRect create = headerButtonRect(HeaderButton::create); !create.isEmpty())
        WorldFeedGlyphs::add(painter, QRectF(create).adjusted(7, 7, -7, -7), Qt::white);
    painter.restore();
}

void WorldFeedScreen::paintStateButton(QPainter &painter, StateButton button, const QString &label, bool filled) const
{
    const QRect r = stateButtonRect(button);
    if (r.isEmpty())
        return;
    painter.setPen(filled ? Qt::NoPen : QPen(QColor(255, 255, 255, 160), 1.2));
    painter.setBrush(filled ? QColor(Qt::white) : QColor(Qt::transparent));
    // The half-pixel inset keeps the antialiased outline from being cut at the edges, and a radius
    // of half the height rounds the ends fully.
    painter.drawRoundedRect(QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5), r.height() / 2.0, r.height() / 2.0);
    const QColor ink = filled ? QColor(Qt::black) : QColor(Qt::white);
    QRectF icon(r.left() + 16, r.center().y() - 9, 18, 18);
    // "Retry" has no glyph; its icon shrinks to zero width so that the label below can be placed
    // by the same formula.
    if (button == StateButton::create)
        WorldFeedGlyphs::add(painter, icon, ink);
    else if (button == StateButton::find)
        WorldFeedGlyphs::people(painter, icon, ink);
    else
        icon = QRectF(r.left() + 16, r.center().y(), 0, 0);
    painter.setPen(ink);
    painter.setFont(DesktopTypography::sansFont(QFont::DemiBold, 14));
    // Measured from the button's left edge, the label runs from 40 to 133 beside a glyph and from
    // 22 to 133 without one.
    painter.drawText(QRectF(icon.right() + 6, r.top(), r.right() - icon.right() - 22, r.height()), Qt::AlignCenter, label);
}

void WorldFeedScreen::paintState(QPainter &painter) const
{
    // Loading is tested before the error, so a retry shows the ring even if an earlier error text
    // is still held. clickAt tests in the same order.
    if (_pager->isLoading()) {
        WorldFeedGlyphs::spinner(painter, QRectF(rect().center() - QPointF(18, 18), QSizeF(36, 36)), Qt::white, _spinnerPhase);
        return;
    }
    // The error text doubles as the failure flag: empty means the feed loaded but holds nothing.
    const bool failed = !_pager->loadError().isEmpty();
    const QRectF icon(rect().center().x() - 32, height() / 2.0 - 110, 64, 64);
    if (failed)
        WorldFeedGlyphs::error(painter, icon, QColor(255, 255, 255, 200));
    else
        WorldFeedGlyphs::explore(painter, icon, QColor(255, 255, 255, 200));
    painter.setPen(Qt::white);
    painter.setFont(DesktopTypography::sansFont(QFont::Bold, 20));
    painter.drawText(QRect(24, height() / 2 - 34, width() - 48, 30), Qt::AlignCenter,
                     failed ? QStringLiteral("Error loading World") : QStringLiteral("Nothing here yet"));
    painter.setPen(QColor(255, 255, 255, 179));
    painter.setFont(DesktopTypography::sansFont(QFont::Normal, 14));
    painter.drawText(QRect(32, height() / 2 + 2, width() - 64, 56), Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap,
                     failed ? _pager->loadError() : QStringLiteral("Be the first to post or follow creators to see content."));
    if (failed) {
        paintStateButton(painter, StateButton::retry, QStringLiteral("Retry"), true);
    } else {
        paintStateButton(painter, StateButton::create, QStringLiteral("Create Post"), true);
        paintStateButton(painter, StateButton::find, QStringLiteral("Find Creators"), false);
    }
}

bool WorldFeedScreen::event(QEvent *event)
{
    // A faded header gives no tooltips, matching clickAt, where its buttons do not react either.
    if (event->type() == QEvent::ToolTip && _pager->headerVisible()) {
        const auto *help = static_cast<QHelpEvent *>(event);
        if (headerButtonRect(HeaderButton::search).contains(help->pos()))
            QToolTip::showText(help->globalPos(), QStringLiteral("Find creators"), this);
        else if (headerButtonRect(HeaderButton::create).contains(help->pos()))
            QToolTip::showText(help->globalPos(), QStringLiteral("Create post"), this);
        else
            QToolTip::hideText();
        // Reports the event as handled, so the base class does not go on to show or hide a tooltip
        // of its own.
        return true;
    }
    return QWidget::event(event);
}

void WorldFeedScreen::wheelEvent(QWheelEvent *event)
{
    // Accepted even when no step follows, so the scroll does not pass on to a parent widget.
    // Without a clock the wheel never pages, while the keys still do.
    event->accept();
    // Qt counts scrolling towards the user as negative; the feed counts it towards later posts.
    const int direction = _d.clock ? _wheel.feed(-event->angleDelta().y(), -event->pixelDelta().y(), _d.clock->nowMs()) : 0;
    if (direction != 0)
        stepBy(direction);
}

void WorldFeedScreen::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Down:
    case Qt::Key_PageDown:
    case Qt::Key_J:
        stepBy(1);
        break;
    case Qt::Key_Up:
    case Qt::Key_PageUp:
    case Qt::Key_K:
        stepBy(-1);
        break;
    default:
        // The base class ignores keys it does not use, which lets them travel on to the parent.
        QWidget::keyPressEvent(event);
    }
}

// Qt sends a release for both halves of a double click, so clickAt runs once before
// mouseDoubleClickEvent and once after it.
void WorldFeedScreen::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        clickAt(event->position().toPoint());
}

void WorldFeedScreen::mouseDoubleClickEvent(QMouseEvent *event)
{
    // The header strip is left out so that quick clicks on its buttons do not like the post
    // beneath.
    if (event->button() != Qt::LeftButton || event->position().y() < kHeaderHeight)
        return;
    const int index = _pager->currentIndex();
    if (index < _pager->posts().size())
        if (const std::optional<qint64> id = WorldPost::id(_pager->posts().at(index)))
            _pager->toggleLike(*id);
}

void WorldFeedScreen::clickAt(QPoint point)
{
    // The hit test below uses the resting layout, so the page must be at rest before the point is
    // compared with it.
    finishSlide();
    if (point.y() < kHeaderHeight) {
        // A hidden header only comes back; it takes no other click.
        if (!_pager->headerVisible()) {
            _pager->showHeader();
            return;
        }
        // Contains the point only if the callback is set, so it can be called without a further
        // check. A click in the strip that misses both buttons falls through to the page.
        if (headerButtonRect(HeaderButton::search).contains(point)) {
            _d.openSearch(this);
            return;
        }
        if (headerButtonRect(HeaderButton::create).contains(point)) {
            _d.openComposer(this);
            return;
        }
    }
    // Follows the branches of paintState, so only a button that is on screen can be hit; while
    // loading there is none.
    if (_pager->posts().isEmpty()) {
        if (_pager->isLoading())
            return;
        if (!_pager->loadError().isEmpty()) {
            if (stateButtonRect(StateButton::retry).contains(point))
                _pager->reload();
        } else if (stateButtonRect(StateButton::create).contains(point)) {
            _d.openComposer(this);
        } else if (stateButtonRect(StateButton::find).contains(point)) {
            _d.openSearch(this);
        }
        return;
    }
    const std::optional<WorldPostPage> page = currentPage();
    // Whether the bar is shown depends on the video's state, so the hit test is told the same
    // thing the painter would work out.
    if (page)
        activate(page->hitTest(point, page->showsBar(videoOf(_pager->currentIndex()))));
}

// Needs a current post, since at() is called without a check; clickAt gets here only after
// currentPage returned a page. Liking and comments also need an id and do nothing for a post
// without one.
void WorldFeedScreen::activate(const WorldPostPage::Hit &hit)
{
    const int index = _pager->currentIndex();
    const QVariantMap &post = _pager->posts().at(index);
    const std::optional<qint64> id = WorldPost::id(post);
    switch (hit.target) {
    case WorldPostTarget::like:
        if (id)
            _pager->toggleLike(*id);
        break;
    case WorldPostTarget::comments:
        if (id)
            launchGuarded(openComments(*id), QStringLiteral("World comments"));
        break;
    case WorldPostTarget::share:
        launchGuarded(_actions->sharePost(this, post), QStringLiteral("World share"));
        break;
    case WorldPostTarget::menu:
        // Opens at the centre of the menu button, in global coordinates, wherever inside the
        // button the click fell.
        if (const std::optional<WorldPostPage> page = currentPage())
            _actions->openMenu(this, mapToGlobal(page->buttonRect(WorldPostTarget::menu).center()), post);
        break;
    case WorldPostTarget::profile:
        _actions->openProfile(this, post);
        break;
    case WorldPostTarget::galleryDot:
        // Replaces an earlier choice for the same page; paintEvent picks it up on the repaint.
        _galleryImage.insert(_pager->pageKey(index), hit.index);
        update();
        break;
    case WorldPostTarget::media:
        if (WorldPost::isVideo(post))
            _pager->togglePlayback(index);
        break;
    default:
        break;
    }
}

// Asked anew for each dialog, so a theme change counts from the next one opened.
bool WorldFeedScreen::dialogsDark() const
{
    return _d.dark ? _d.dark() : DesktopTheme::isDark();
}

QCoro::Task<> WorldFeedScreen::openComments(qint64 postId)
{
    // The screen can be destroyed while the dialog is open; this pointer then turns null, whereas
    // `this` would dangle.
    QPointer<WorldFeedScreen> self(this);
    const int index = _pager->currentIndex();
    // Refers into the pager's list, so it is read only before the wait below, during which that
    // list can change.
    const QVariantMap &post = _pager->posts().at(index);
    CommentsDialog::Deps deps{.repository = _d.pager.repository, .clock = _d.clock, .images = _d.images, .openSearch = _d.searchFor};
    auto *dialog = new CommentsDialog(std::move(deps), postId, WorldPost::commentsCount(post), WorldPost::relatedSearchText(post), dialogsDark());
    const qint64 count = co_await showCommentsDialog(this, dialog);
    // By the post's id: the feed may have reloaded or put a post in front meanwhile.
    if (self)
        _pager->setCommentsCount(postId, count);
}

void WorldFeedScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The exchange is evaluated first and marks the screen as shown whatever the other tests say,
    // so later shows never ask again.
    if (std::exchange(_shownOnce, true) || !_d.askInterests || !_d.pager.repository)
        return;
    launchGuarded(askInterests(), QStringLiteral("World interests"));
}

// Dereferences the repository unchecked, relying on the test in showEvent. Closing the screen
// during the wait skips the reload.
QCoro::Task<> WorldFeedScreen::askInterests()
{
    QPointer<WorldFeedScreen> self(this);
    const bool chosen = co_await maybeShowWorldFeedInterestsDialog(this, *_d.pager.repository, dialogsDark());
    // A new choice reorders the feed.
    if (chosen && self)
        _pager->reload();
}
