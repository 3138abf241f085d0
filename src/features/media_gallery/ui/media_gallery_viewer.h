#pragma once

#include "features/media_gallery/media_gallery_callbacks.h"
#include "features/media_gallery/ui/media_viewer_actions.h"
#include "features/media_gallery/ui/media_viewer_chrome.h"
#include "platform/multimedia/media_player.h"
#include "widgets/navigator_surface.h"

#include <QHash>
#include <QPointer>

class MediaPageView;
class QAbstractButton;
class ThumbnailStrip;
class VideoPlayerWidget;
class ZoomableImageSurface;

// What the viewer opens on: its items (never empty), the first one shown (clamped to the list),
// view-once mode and what it may do with an item's message.
struct MediaGalleryViewerInputs {
    QList<GalleryMediaItem> items;
    int initialIndex = 0;
    bool isViewOnce = false;
    MediaGalleryCallbacks callbacks;
};

// The full-window viewer of a chat's photos and videos, drawn light in every theme: the sender
// and time of the current item's message in a white title bar with the actions on it, the
// items one page each (made as they come near), chevrons, the thumbnail strip, arrow keys,
// Escape and Ctrl+C. Image pages zoom and pan; video pages play in place and pause when left.
// The message actions (reply, forward, pin, react, delete, go to message) close the viewer, then
// call back. In view-once mode only "Close" and the strip remain.
//
// It is one surface of its window's navigator stack; it closes itself (Close, Escape, a click
// beside the media) and is deleted later. UI thread only.
class MediaGalleryViewer : public NavigatorSurface {
    Q_OBJECT
public:
    static constexpr int kTitleBarHeight = 56;

    // Opens the viewer over the window of `context` and gives it the keyboard.
    static MediaGalleryViewer *open(QWidget *context, MediaGalleryViewerInputs inputs, MediaViewerServices services);

    [[nodiscard]] int currentIndex() const { return _currentIndex; }
    [[nodiscard]] const GalleryMediaItem &currentItem() const { return _in.items[_currentIndex]; }
    [[nodiscard]] double zoomLevel() const { return _zoomLevel; }
    [[nodiscard]] bool showsControls() const { return _showControls; }
    [[nodiscard]] MediaPageView *pageView() const { return _pages; }
    [[nodiscard]] ThumbnailStrip *thumbnailStrip() const { return _strip; }
    [[nodiscard]] MediaViewerActions *actions() const { return _actions; }
    [[nodiscard]] MediaSenderHeader *senderHeader() const { return _header; }
    // The action button of that name ("zoomIn", "download", "more", "close"…), while shown.
    [[nodiscard]] QAbstractButton *button(const QString &name) const;
    [[nodiscard]] QAbstractButton *previousChevron() const;
    [[nodiscard]] QAbstractButton *nextChevron() const;
    // The image surface or the video player of a page while it exists.
    [[nodiscard]] ZoomableImageSurface *imageSurface(int index) const;
    [[nodiscard]] VideoPlayerWidget *videoPlayer(int index) const;
    [[nodiscard]] MediaPlayer *videoController(int index) const { return _videoControllers.value(index); }

    void goToPage(int index);
    void goNext() { goToPage(_currentIndex + 1); }
    void goPrevious() { goToPage(_currentIndex - 1); }
    void toggleControls();
    void zoomIn();
    void zoomOut();

    // The More menu and the image context menu: their entries now, and what choosing one does.
    [[nodiscard]] QList<MediaViewerMenuEntry> moreMenuEntries() const;
    [[nodiscard]] QList<MediaViewerMenuEntry> imageContextMenuEntries() const;
    void onMoreSelected(const QString &value);
    void onContextMenuSelected(const QString &value);
    void showImageContextMenu(const QPoint &globalPos);
    // The menu opened last, while it is open.
    [[nodiscard]] MediaViewerMenu *openMenu() const { return _menu; }

    // The message actions: close, then call back.
    void runReply();
    void runForward();
    void runPin();
    void runDelete();
    void goToMessage();
    void showReactionPicker();

    void closeViewer();
    void dismiss() override { closeViewer(); }

Q_SIGNALS:
    void currentIndexChanged(int index);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    MediaGalleryViewer(QWidget *window, MediaGalleryViewerInputs inputs, MediaViewerServices services);
    void buildTitleBar();
    void buildBody();
    QWidget *buildPage(int index, QWidget *parent);
    void onPageChanged(int index);
    void applyZoom();
    void refresh();
    void placeOverlays();
    void popMenu(const QList<MediaViewerMenuEntry> &entries, const QPoint &globalPos, const std::function<void(const QString &)> &onChosen);
    [[nodiscard]] bool isCurrentVideo() const;

    MediaGalleryViewerInputs _in;
    MediaViewerServices _services;
    int _currentIndex = 0;
    bool _showControls = true;
    double _zoomLevel = 1.0;
    QHash<int, QPointer<MediaPlayer>> _videoControllers;

    QWidget *_titleBar = nullptr;
    MediaSenderHeader *_header = nullptr;
    QWidget *_actionRow = nullptr;
    QHash<QString, MediaViewerButton *> _buttons;
    QWidget *_body = nullptr;
    MediaPageView *_pages = nullptr;
    MediaViewerButton *_previous = nullptr;
    MediaViewerButton *_next = nullptr;
    ThumbnailStrip *_strip = nullptr;
    MediaViewerActions *_actions = nullptr;
    QPointer<MediaViewerMenu> _menu;
};

// The viewer over a chat's history: its album from `startIndex` with the chat's message actions.
MediaGalleryViewer *openMediaGalleryViewer(QWidget *context, ProviderContainer &container, QList<GalleryMediaItem> items, int startIndex,
                                           MediaGalleryCallbacks callbacks);
