/*
 * Builds and drives the full-window media viewer: a title bar above a body whose pages lie under
 * the floating chevrons and thumbnail strip. Arrow keys, chevrons and strip tiles all go through
 * goToPage() to the page view, whose currentChanged signal comes back to onPageChanged(), where
 * _currentIndex moves. Changes of index, zoom level or control visibility end in refresh(), which
 * derives the state of the widgets from those fields and then places the overlays. The message
 * actions copy what they need out of the viewer, close it, and call back last.
 */
#include "features/media_gallery/ui/media_gallery_viewer.h"

#include "features/media_gallery/media_viewer_rules.h"
#include "features/media_gallery/ui/media_glyphs.h"
#include "features/media_gallery/ui/media_page_view.h"
#include "features/media_gallery/ui/media_reaction_dialog.h"
#include "features/media_gallery/ui/media_viewer_chrome.h"
#include "features/media_gallery/ui/media_viewer_paint.h"
#include "features/media_gallery/ui/thumbnail_strip.h"
#include "features/media_gallery/ui/video_player_widget.h"
#include "features/media_gallery/ui/zoomable_image_surface.h"
#include "platform/multimedia/media_player.h"
#include "widgets/centred_modal.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QVBoxLayout>

using namespace MediaViewerRules;

namespace {
constexpr int kChevronInset = 16;
// Height at the foot of the body that is left out when the chevrons are centred, so they sit a
// little above the middle.
constexpr int kChevronBand = 100;

// The value is the key that onMoreSelected() and onContextMenuSelected() compare against, so a key
// changed here must change there too; the label is only shown.
MediaViewerMenuEntry entry(const char *label, const char *value, MediaGlyph glyph, bool destructive = false)
{
    return {QString::fromUtf8(label), QString::fromLatin1(value), glyph, destructive};
}
} // namespace

MediaGalleryViewer *MediaGalleryViewer::open(QWidget *context, MediaGalleryViewerInputs inputs, MediaViewerServices services)
{
    // An empty list has to stop here: the constructor clamps the index to size - 1, and std::clamp
    // is undefined when the upper bound is below the lower one.
    if (!context || inputs.items.isEmpty())
        return nullptr;
    // The parent is the top-level window of the context, not the context itself, so the viewer
    // covers everything in that window.
    auto *viewer = new MediaGalleryViewer(context->window(), std::move(inputs), std::move(services));
    viewer->show();
    viewer->raise();
    // Without the focus the arrow keys, Escape and the copy shortcut would not reach
    // keyPressEvent().
    viewer->setFocus(Qt::OtherFocusReason);
    // After the first frame the strip knows its width: the current tile goes to its middle.
    QMetaObject::invokeMethod(viewer, [viewer] {
        // There is no strip for a single item. The viewer is also the context object of the queued
        // call, so the call is dropped if the viewer is deleted first.
        if (viewer->_strip)
            viewer->_strip->scrollToIndex(viewer->_currentIndex, false);
    }, Qt::QueuedConnection);
    return viewer;
}

// The order of steps matters: the index is settled before the body is built from it, and refresh()
// comes last because it uses the header, the buttons, the pages and _actions without checking them
// for null.
MediaGalleryViewer::MediaGalleryViewer(QWidget *window, MediaGalleryViewerInputs inputs, MediaViewerServices services)
    : NavigatorSurface(window), _in(std::move(inputs)), _services(std::move(services))
{
    setObjectName(QStringLiteral("mediaGalleryViewer"));
    setFocusPolicy(Qt::StrongFocus);
    setAutoFillBackground(true);
    // The colours are fixed here rather than taken from the theme; buildPage() hands the same
    // palette to the video pages.
    QPalette light = palette();
    light.setColor(QPalette::Window, Qt::white);
    light.setColor(QPalette::WindowText, MediaViewerPaint::ink());
    setPalette(light);
    // Keeps currentItem() within the list: with 5 items, a start index of 9 becomes 4 and -1
    // becomes 0.
    _currentIndex = std::clamp(_in.initialIndex, 0, static_cast<int>(_in.items.size()) - 1);
    // The actions get functions instead of values, so they see the closed state and the current
    // item as they are at the time of asking, even after the page has changed.
    _actions = new MediaViewerActions(this, _services, [this] { return !isClosed(); }, [this] { return currentItem(); });
    connect(_actions, &MediaViewerActions::downloadingChanged, this, [this] { refresh(); });
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    buildTitleBar();
    buildBody();
    layout->addWidget(_titleBar);
    layout->addWidget(_body, 1);
    // The viewer is in no layout of the window, so it has to watch the window's resizes in
    // eventFilter() to keep covering it.
    window->installEventFilter(this);
    setGeometry(window->rect());
    refresh();
}

void MediaGalleryViewer::buildTitleBar()
{
    _titleBar = new QWidget(this);
    _titleBar->setObjectName(QStringLiteral("mediaViewerTitleBar"));
    _titleBar->setFixedHeight(kTitleBarHeight);
    auto *row = new QHBoxLayout(_titleBar);
    row->setContentsMargins(16, 0, 4, 0);
    row->setSpacing(0);
    _header = new MediaSenderHeader(_services.images, _titleBar);
    row->addWidget(_header, 1);
    _actionRow = new QWidget(_titleBar);
    auto *actions = new QHBoxLayout(_actionRow);
    actions->setContentsMargins(0, 0, 0, 0);
    actions->setSpacing(0);
    // Adds a button to the action row and files it under its name. refresh() looks up "zoomOut",
    // "zoomIn" and "download" without a null check, so those three must be added unconditionally.
    const auto add = [&](const QString &name, MediaGlyph glyph, const QString &label, const std::function<void()> &onClick, bool mirrored = false) {
        auto *button = new MediaViewerButton(glyph, label, MediaViewerButton::Look::titleBar, _actionRow, mirrored);
        button->setObjectName(name);
        actions->addWidget(button);
        connect(button, &QAbstractButton::clicked, this, onClick);
        _buttons.insert(name, button);
    };
    add(QStringLiteral("zoomOut"), MediaGlyph::zoomOut, QStringLiteral("Zoom out"), [this] { zoomOut(); });
    add(QStringLiteral("zoomIn"), MediaGlyph::zoomIn, QStringLiteral("Zoom in"), [this] { zoomIn(); });
    add(QStringLiteral("goToMessage"), MediaGlyph::chatBubbleOutline, QStringLiteral("Go to message"), [this] { goToMessage(); });
    // Reply, pin, react and forward get a button only when the caller supplied the callback; for a
    // missing one button() returns null.
    if (_in.callbacks.onReplyToMessage)
        add(QStringLiteral("reply"), MediaGlyph::reply, QStringLiteral("Reply"), [this] { runReply(); });
    if (_in.callbacks.onPinMessage)
        add(QStringLiteral("pin"), MediaGlyph::pushPin, QStringLiteral("Pin"), [this] { runPin(); });
    if (_in.callbacks.onReactToMessage)
        add(QStringLiteral("react"), MediaGlyph::addReaction, QStringLiteral("React"), [this] { showReactionPicker(); });
    // Forward has no glyph of its own: the final true mirrors the reply arrow to point right.
    if (_in.callbacks.onForwardMessage)
        add(QStringLiteral("forward"), MediaGlyph::reply, QStringLiteral("Forward"), [this] { runForward(); }, true);
    add(QStringLiteral("download"), MediaGlyph::download, QStringLiteral("Download"), [this] { _actions->downloadCurrentMedia(); });
    add(QStringLiteral("more"), MediaGlyph::moreVertical, QStringLiteral("More options"), [this] {
        // The entries are gathered at the click, so they fit the item shown then. The menu opens
        // 48 px below the top left corner of the button.
        MediaViewerButton *more = _buttons.value(QStringLiteral("more"));
        popMenu(moreMenuEntries(), more->mapToGlobal(QPoint(0, 48)), [this](const QString &value) { onMoreSelected(value); });
    });
    row->addWidget(_actionRow);
    // Close sits in the title bar row and not in _actionRow, so it stays visible when refresh()
    // hides the actions.
    auto *close = new MediaViewerButton(MediaGlyph::close, QStringLiteral("Close"), MediaViewerButton::Look::titleBar, _titleBar);
    close->setObjectName(QStringLiteral("close"));
    connect(close, &QAbstractButton::clicked, this, [this] { closeViewer(); });
    _buttons.insert(QStringLiteral("close"), close);
    row->addWidget(close);
}

void MediaGalleryViewer::buildBody()
{
    _body = new QWidget(this);
    _body->setObjectName(QStringLiteral("mediaViewerBody"));
    // The pages, chevrons and strip are placed by hand, so the body's own resizes must reach
    // eventFilter() as well.
    _body->installEventFilter(this);
    _pages = new MediaPageView(static_cast<int>(_in.items.size()), _currentIndex,
                               [this](int index, QWidget *parent) { return buildPage(index, parent); }, _body);
    _pages->setSwipeEnabled(!_in.isViewOnce);
    connect(_pages, &MediaPageView::currentChanged, this, [this](int index) { onPageChanged(index); });
    // With one item, neither chevrons nor strip are made. In view-once mode the chevrons are left
    // out but the strip is still built. The pointers then stay null, which is why their later uses
    // are checked.
    const bool several = _in.items.size() >= 2;
    if (several && !_in.isViewOnce) {
        _previous = new MediaViewerButton(MediaGlyph::chevronLeft, QStringLiteral("Previous"), MediaViewerButton::Look::chevron, _body);
        _previous->setObjectName(QStringLiteral("previousChevron"));
        _next = new MediaViewerButton(MediaGlyph::chevronRight, QStringLiteral("Next"), MediaViewerButton::Look::chevron, _body);
        _next->setObjectName(QStringLiteral("nextChevron"));
        connect(_previous, &QAbstractButton::clicked, this, [this] { goPrevious(); });
        connect(_next, &QAbstractButton::clicked, this, [this] { goNext(); });
    }
    if (several) {
        _strip = new ThumbnailStrip(_services.images, _in.items, _currentIndex, _body);
        connect(_strip, &ThumbnailStrip::tileClicked, this, [this](int index) { goToPage(index); });
    }
}

// Page factory for the page view: makes a player or a zoomable picture for the item and wires its
// signals to the viewer. A click beside the media closes the viewer on both kinds, while a click
// on a picture toggles the controls.
QWidget *MediaGalleryViewer::buildPage(int index, QWidget *parent)
{
    const MessageAttachment &attachment = _in.items[index].attachment;
    if (isVideo(attachment)) {
        // The flag is true only if this page is current while being built; later changes of page
        // reach the player through setActive() in onPageChanged().
        auto *player = new VideoPlayerWidget(attachment, index == _currentIndex, parent);
        player->setAutoFillBackground(true);
        player->setPalette(palette());
        // Kept by page index so that onPageChanged() and closeViewer() can pause it. The map holds
        // QPointers, so an entry turns null when its player is destroyed, and a page built again
        // replaces its old entry.
        connect(player, &VideoPlayerWidget::controllerReady, this, [this, index](MediaPlayer *controller) { _videoControllers.insert(index, controller); });
        connect(player, &VideoPlayerWidget::backdropClicked, this, [this] { closeViewer(); });
        return player;
    }
    auto *surface = new ZoomableImageSurface(_services.images, mediaSource(attachment), parent);
    connect(surface, &ZoomableImageSurface::pictureClicked, this, [this] { toggleControls(); });
    connect(surface, &ZoomableImageSurface::backdropClicked, this, [this] { closeViewer(); });
    connect(surface, &ZoomableImageSurface::contextMenuRequested, this, [this](const QPoint &at) { showImageContextMenu(at); });
    connect(surface, &ZoomableImageSurface::gestureEnded, this, [this, surface](double scale) {
        // A gesture may end on a page that is no longer current; its scale must not overwrite the
        // zoom level of the page now shown.
        if (surface != imageSurface(_currentIndex))
            return;
        const double settled = settledZoom(_zoomLevel, scale);
        // The surface already shows its own scale, so only the zoom buttons need to follow.
        if (settled != _zoomLevel) {
            _zoomLevel = settled;
            refresh();
        }
    });
    return surface;
}

ZoomableImageSurface *MediaGalleryViewer::imageSurface(int index) const
{
    // The cast gives null both for a page that does not exist and for a video page, so callers use
    // one null check for either case. onPageChanged() also asks for -1 and for one past the last
    // index, so page() has to accept those.
    return qobject_cast<ZoomableImageSurface *>(_pages->page(index));
}

VideoPlayerWidget *MediaGalleryViewer::videoPlayer(int index) const
{
    return qobject_cast<VideoPlayerWidget *>(_pages->page(index));
}

QAbstractButton *MediaGalleryViewer::button(const QString &name) const
{
    MediaViewerButton *b = _buttons.value(name);
    // isVisibleTo() ignores whether the viewer itself is on screen but does count a hidden action
    // row, so a button in a hidden row is reported as null. It takes a non-const widget, hence the
    // cast.
    return b && b->isVisibleTo(const_cast<MediaGalleryViewer *>(this)) ? b : nullptr;
}

QAbstractButton *MediaGalleryViewer::previousChevron() const
{
    return _previous && _previous->isVisibleTo(const_cast<MediaGalleryViewer *>(this)) ? _previous : nullptr;
}

QAbstractButton *MediaGalleryViewer::nextChevron() const
{
    return _next && _next->isVisibleTo(const_cast<MediaGalleryViewer *>(this)) ? _next : nullptr;
}

bool MediaGalleryViewer::isCurrentVideo() const
{
    return isVideo(currentItem().attachment);
}

void MediaGalleryViewer::goToPage(int index)
{
    // This check lets goNext() on the last page and goPrevious() on the first do nothing. The
    // index is not changed here but in onPageChanged(), once the page view reports the move.
    if (index < 0 || index >= _in.items.size())
        return;
    _pages->goToPage(index);
}

void MediaGalleryViewer::onPageChanged(int index)
{
    // Must run before _currentIndex is assigned, since it still names the page being left. For a
    // picture the lookup gives null and nothing is paused.
    if (MediaPlayer *previous = _videoControllers.value(_currentIndex))
        previous->pause();
    _currentIndex = index;
    // Goes together with resetTransform() below: the number and the picture have to agree, or the
    // next zoom step would start from the wrong scale.
    _zoomLevel = 1.0;
    // Covers the new page and both neighbours: for index 3 these are 2, 3 and 4, and only a player
    // on page 3 is made active.
    for (int i = index - 1; i <= index + 1; ++i) {
        if (ZoomableImageSurface *surface = imageSurface(i))
            surface->resetTransform();
        if (VideoPlayerWidget *player = videoPlayer(i))
            player->setActive(i == index);
    }
    refresh();
    if (_strip)
        _strip->scrollToIndex(index, true);
    // Emitted last, so listeners find the index, zoom level and widgets already updated.
    Q_EMIT currentIndexChanged(index);
}

// Hides or shows the action row, chevrons and strip; the sender header and Close are not affected.
void MediaGalleryViewer::toggleControls()
{
    _showControls = !_showControls;
    refresh();
}

void MediaGalleryViewer::zoomIn()
{
    _zoomLevel = steppedZoom(_zoomLevel, true);
    applyZoom();
}

void MediaGalleryViewer::zoomOut()
{
    _zoomLevel = steppedZoom(_zoomLevel, false);
    applyZoom();
}

void MediaGalleryViewer::applyZoom()
{
    // On a video page there is no image surface, and only the widgets are refreshed.
    if (ZoomableImageSurface *surface = imageSurface(_currentIndex))
        surface->setPlainScale(_zoomLevel);
    refresh();
}

// Sets every state from the fields instead of toggling it, so it can be called repeatedly and
// after any change. It needs the title bar and body to be built.
void MediaGalleryViewer::refresh()
{
    _header->setItem(currentItem());
    const bool video = isCurrentVideo();
    // Hides the row as a whole; the visibility set on single buttons below only matters while the
    // row is shown.
    _actionRow->setVisible(_showControls && !_in.isViewOnce);
    _buttons.value(QStringLiteral("zoomOut"))->setVisible(!video);
    _buttons.value(QStringLiteral("zoomIn"))->setVisible(!video);
    // The comparisons are strict, so a button goes grey exactly at its limit.
    _buttons.value(QStringLiteral("zoomOut"))->setEnabled(_zoomLevel > kMinZoomLevel);
    _buttons.value(QStringLiteral("zoomIn"))->setEnabled(_zoomLevel < kMaxZoomLevel);
    MediaViewerButton *download = _buttons.value(QStringLiteral("download"));
    download->setEnabled(!_actions->isDownloading());
    download->setBusy(_actions->isDownloading());
    const bool chevrons = _showControls && !_in.isViewOnce;
    // With 3 items, index 0 shows only the next chevron, index 1 both and index 2 only the
    // previous one.
    if (_previous)
        _previous->setVisible(chevrons && _currentIndex > 0);
    if (_next)
        _next->setVisible(chevrons && _currentIndex < _in.items.size() - 1);
    if (_strip) {
        _strip->setVisible(_showControls);
        _strip->setCurrent(_currentIndex);
    }
    placeOverlays();
}

void MediaGalleryViewer::placeOverlays()
{
    // The pages fill the whole body and so run on behind the strip and chevrons.
    _pages->setGeometry(_body->rect());
    // A body 700 high leaves a band of 600, so a chevron 40 high gets its top at (600 - 40) / 2 =
    // 280. The lower bound keeps the band from going negative in a body under 100 high.
    const int band = std::max(0, _body->height() - kChevronBand);
    if (_previous)
        _previous->move(kChevronInset, (band - _previous->height()) / 2);
    if (_next)
        _next->move(_body->width() - kChevronInset - _next->width(), (band - _next->height()) / 2);
    if (_strip) {
        _strip->setGeometry(0, _body->height() - ThumbnailStrip::kHeight, _body->width(), ThumbnailStrip::kHeight);
        _strip->raise();
    }
    // Raised after the strip, so the chevrons end on top where the two overlap.
    if (_previous)
        _previous->raise();
    if (_next)
        _next->raise();
}

void MediaGalleryViewer::resizeEvent(QResizeEvent *)
{
    placeOverlays();
}

// Follows the window's size with the viewer and the body's size with the overlays. Neither event
// is swallowed: both still go on to the base class.
bool MediaGalleryViewer::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    if (watched == _body && event->type() == QEvent::Resize)
        placeOverlays();
    return NavigatorSurface::eventFilter(watched, event);
}

void MediaGalleryViewer::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        closeViewer();
    } else if (event->key() == Qt::Key_Left) {
        // In view-once mode the key does nothing but is still accepted below, so it does not
        // travel on to the widgets underneath.
        if (!_in.isViewOnce)
            goPrevious();
    } else if (event->key() == Qt::Key_Right) {
        if (!_in.isViewOnce)
            goNext();
    } else if (event->matches(QKeySequence::Copy)) {
        if (!_in.isViewOnce && !isCurrentVideo())
            _actions->copyCurrentImageToClipboard();
    } else {
        // Returns before accept(), leaving the base class to decide whether an unhandled key
        // passes on.
        NavigatorSurface::keyPressEvent(event);
        return;
    }
    event->accept();
}

QList<MediaViewerMenuEntry> MediaGalleryViewer::moreMenuEntries() const
{
    QList<MediaViewerMenuEntry> entries{entry("Download", "download", MediaGlyph::download)};
    if (!isCurrentVideo())
        entries.append(entry("Copy image", "copy", MediaGlyph::copy));
    entries.append(entry("Share", "share", MediaGlyph::share));
    entries.append(entry("Media info", "info", MediaGlyph::infoOutline));
    if (_in.callbacks.onDeleteMessage)
        entries.append(entry("Delete", "delete", MediaGlyph::deleteOutline, true));
    return entries;
}

QList<MediaViewerMenuEntry> MediaGalleryViewer::imageContextMenuEntries() const
{
    QList<MediaViewerMenuEntry> entries{entry("Copy image", "copy", MediaGlyph::copy), entry("Download", "download", MediaGlyph::download)};
    // Counts the attachments of the current message, not the items of the gallery: a picture sent
    // alone gets no "Download all" even in a long gallery.
    if (albumAttachments(currentItem().message).size() >= 2)
        entries.append(entry("Download all", "download_all", MediaGlyph::downloadForOffline));
    entries.append(entry("Show in folder", "reveal", MediaGlyph::folderOpen));
    return entries;
}

// The keys are those given in moreMenuEntries(); any other value is ignored.
void MediaGalleryViewer::onMoreSelected(const QString &value)
{
    if (value == u"download")
        _actions->downloadCurrentMedia();
    else if (value == u"copy")
        _actions->copyCurrentImageToClipboard();
    else if (value == u"share")
        _actions->shareCurrentMedia();
    else if (value == u"info")
        _actions->showMediaInfo();
    else if (value == u"delete")
        runDelete();
}

void MediaGalleryViewer::onContextMenuSelected(const QString &value)
{
    if (value == u"copy")
        _actions->copyCurrentImageToClipboard();
    else if (value == u"download")
        _actions->downloadCurrentMedia();
    else if (value == u"download_all")
        _actions->downloadAlbumMedia(albumAttachments(currentItem().message));
    else if (value == u"reveal")
        _actions->revealCurrentDownload();
}

void MediaGalleryViewer::showImageContextMenu(const QPoint &globalPos)
{
    // Keeps this menu's copy and download entries out of view-once mode, and picture actions off
    // video pages.
    if (_in.isViewOnce || isCurrentVideo())
        return;
    popMenu(imageContextMenuEntries(), globalPos, [this](const QString &value) { onContextMenuSelected(value); });
}

void MediaGalleryViewer::popMenu(const QList<MediaViewerMenuEntry> &entries, const QPoint &globalPos,
                                 const std::function<void(const QString &)> &onChosen)
{
    // Only one menu is open at a time. _menu is a QPointer, so a menu that has been deleted reads
    // as null here.
    if (_menu)
        _menu->close();
    auto *menu = new MediaViewerMenu(entries, this);
    connect(menu, &MediaViewerMenu::chosen, this, onChosen);
    // Stored before popup(), so that closeViewer() can close the menu from the moment it opens.
    _menu = menu;
    menu->popup(globalPos);
}

void MediaGalleryViewer::closeViewer()
{
    // Several routes lead here, such as Escape, Close, a click beside the media and the message
    // actions; this makes a second call harmless.
    if (isClosed())
        return;
    // The widget is deleted only later, so playback is stopped now rather than running on behind a
    // closed viewer. Entries whose player is gone are null and skipped.
    for (MediaPlayer *controller : std::as_const(_videoControllers))
        if (controller)
            controller->pause();
    if (_menu)
        _menu->close();
    markClosed();
}

// The pattern for the message actions: message and callback are copied first because both live in
// _in, which goes away with the viewer. After closeViewer() only the copies are used, so the
// callback may open another screen or outlast the viewer.
void MediaGalleryViewer::runReply()
{
    if (!_in.callbacks.onReplyToMessage)
        return;
    const Message message = currentItem().message;
    const auto callback = _in.callbacks.onReplyToMessage;
    closeViewer();
    callback(message);
}

void MediaGalleryViewer::runForward()
{
    if (!_in.callbacks.onForwardMessage)
        return;
    const Message message = currentItem().message;
    const auto callback = _in.callbacks.onForwardMessage;
    closeViewer();
    callback(message);
}

void MediaGalleryViewer::runPin()
{
    if (!_in.callbacks.onPinMessage)
        return;
    const Message message = currentItem().message;
    const auto callback = _in.callbacks.onPinMessage;
    closeViewer();
    // Passes a fixed true with the message, whatever state the message is in.
    callback(message, true);
}

// Has no button of its own: it is reached through the "delete" entry of the More menu, which is
// listed only when the callback is set.
void MediaGalleryViewer::runDelete()
{
    if (!_in.callbacks.onDeleteMessage)
        return;
    const Message message = currentItem().message;
    const auto callback = _in.callbacks.onDeleteMessage;
    closeViewer();
    callback(message);
}

// Its button is there even without a callback, so the viewer closes in either case and the
// callback is checked afterwards.
void MediaGalleryViewer::goToMessage()
{
    const Message message = currentItem().message;
    const auto callback = _in.callbacks.onGoToMessage;
    closeViewer();
    if (callback)
        callback(message);
}

void MediaGalleryViewer::showReactionPicker()
{
    if (!_in.callbacks.onReactToMessage)
        return;
    // Taken when the dialog opens, so the reaction goes to the message it was opened for, even if
    // the page has changed by the time of the answer.
    const Message message = currentItem().message;
    CentredModal *dialog = openMediaReactionDialog(this);
    QPointer<MediaGalleryViewer> self(this);
    connect(dialog, &CentredModal::answered, this, [self, message](const QVariant &emoji) {
        // An invalid answer means that nothing was picked; the viewer then stays open. An answer
        // that comes after the viewer has closed is dropped.
        if (!self || self->isClosed() || !emoji.isValid())
            return;
        const auto callback = self->_in.callbacks.onReactToMessage;
        self->closeViewer();
        callback(message, emoji.toString());
    });
}

MediaGalleryViewer *openMediaGalleryViewer(QWidget *context, ProviderContainer &container, QList<GalleryMediaItem> items, int startIndex,
                                           MediaGalleryCallbacks callbacks)
{
    // isViewOnce keeps its default of false, so this route opens the ordinary viewer. The result
    // is null for a null context or an empty list, and an out-of-range start index is clamped.
    MediaGalleryViewerInputs inputs;
    inputs.items = std::move(items);
    inputs.initialIndex = startIndex;
    inputs.callbacks = std::move(callbacks);
    return MediaGalleryViewer::open(context, std::move(inputs), mediaViewerServicesFrom(container));
}
