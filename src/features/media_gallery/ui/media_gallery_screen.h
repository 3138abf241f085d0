#pragma once

#include "core/providers/state_cell.h"
#include "features/media_gallery/media_gallery_data.h"
#include "features/media_gallery/ui/media_viewer_actions.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class Clock;
class ImageLoader;
class MediaGalleryFamily;
class MediaGridView;
class MediaViewerButton;
class QLabel;
class QPushButton;
class QStackedWidget;
class SharedMediaList;
class SharedMediaTabBar;
class ShareService;
class UrlOpener;

// Everything shared in one conversation (or, without one, one group) in four tabs: photos and
// videos in grids, documents and links in lists. It shows the kept result of the chat's media at
// once when there is one, a ring while loading, the failure with "Retry", or "No shared media
// yet". A photo or video opens alone in the media viewer; documents and links open in the
// browser (web addresses only) or go to the share dialog as text.
//
// UI thread only.
class MediaGalleryScreen : public QWidget {
    Q_OBJECT
public:
    // The services outlive the screen.
    struct Deps {
        MediaGalleryFamily &conversationGalleries;
        MediaGalleryFamily &groupGalleries;
        ImageLoader &images;
        UrlOpener &urls;
        // None where the desktop offers no sharing: "Share" then does nothing.
        ShareService *share = nullptr;
        const Clock &clock;
        // The media viewer's services, taken when a viewer opens.
        std::function<MediaViewerServices()> viewer;
    };
    // The program's services (composed in src/app).
    [[nodiscard]] static Deps depsFrom(ProviderContainer &container);

    MediaGalleryScreen(Deps deps, std::optional<qint64> conversationId, std::optional<qint64> groupId, std::optional<QString> title,
                       QWidget *parent = nullptr);
    MediaGalleryScreen(ProviderContainer &container, std::optional<qint64> conversationId, std::optional<qint64> groupId,
                       std::optional<QString> title, QWidget *parent = nullptr)
        : MediaGalleryScreen(depsFrom(container), conversationId, groupId, std::move(title), parent)
    {
    }

    // Slides the screen in over the window of `context`.
    static MediaGalleryScreen *push(QWidget *context, ProviderContainer &container, std::optional<qint64> conversationId,
                                    std::optional<qint64> groupId, std::optional<QString> title);

    // "loading", "error", "empty" or "tabs".
    [[nodiscard]] QString face() const;
    [[nodiscard]] QString errorText() const;
    [[nodiscard]] QString title() const { return _title; }
    [[nodiscard]] int currentTab() const;
    void setCurrentTab(int index);
    // The page of a tab: a grid, a list or an empty notice.
    [[nodiscard]] QWidget *tabPage(int index) const;
    [[nodiscard]] QPushButton *retryButton() const { return _retry; }
    // Loads the chat's media again.
    void invalidate();
    // The viewer on that file alone.
    void openViewer(const MessageAttachment &file);

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildChrome();
    void render();
    void buildTabs(const MediaGalleryData &data);
    QWidget *photoGrid(const QList<MessageAttachment> &files, bool videos);
    QWidget *documentList(const QList<MessageAttachment> &files);
    QWidget *linkList(const QList<MediaGalleryLink> &links);
    void openExternal(const QString &address);
    void shareAsText(const QString &text);
    [[nodiscard]] FutureCell<MediaGalleryData> *cell() const;

    Deps _deps;
    std::optional<qint64> _conversationId;
    std::optional<qint64> _groupId;
    QString _title;
    bool _dark;
    QPointer<FutureCell<MediaGalleryData>> _cell;
    QStackedWidget *_faces = nullptr;
    QWidget *_loading = nullptr;
    QWidget *_error = nullptr;
    QLabel *_errorLabel = nullptr;
    QPushButton *_retry = nullptr;
    QWidget *_empty = nullptr;
    QWidget *_tabsFace = nullptr;
    SharedMediaTabBar *_tabBar = nullptr;
    QStackedWidget *_tabPages = nullptr;
    int _wheelTravel = 0;
};
