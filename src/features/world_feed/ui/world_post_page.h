#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QVariantMap>

class ImageLoader;
class QPainter;

// The look of a post page: the bottom shade, the text block, the action column, the gallery dots
// and the progress bar, over a black page.
struct WorldPostStyle {
    int shadeHeight = 280;
    QColor shadeColor = QColor(0, 0, 0, 191);
    int side = 16;
    int textRight = 80;
    int textBottom = 24;
    int textBottomOverBar = 36;
    int nameSize = 16;
    int captionSize = 14;
    int captionLines = 3;
    int actionsRight = 16;
    int actionsBottom = 80;
    int avatarRadius = 22;
    int avatarGap = 18;
    int buttonGap = 14;
    int iconSize = 32;
    int menuIconSize = 28;
    int countSize = 12;
    int countHeight = 16;
    QColor likedColor = QColor(0xff, 0x3b, 0x5c);
    QColor avatarBackground = QColor(0x42, 0x42, 0x42);
    QColor initialsBackground = QColor(255, 255, 255, 61);
    int barHeight = 3;
    int barBottom = 8;
    QColor barTrack = QColor(255, 255, 255, 61);
    int thumbSize = 20;
    int dotsBottom = 10;
    int dotLarge = 8;
    int dotSmall = 6;
    int dotGap = 3;
    QColor dotDim = QColor(255, 255, 255, 97);
    int spinnerSize = 36;
};

// Where a click on a post page lands.
enum class WorldPostTarget { none, like, comments, share, menu, profile, media, galleryDot };

// The video of a page as the pager holds it.
struct WorldPostVideo {
    bool ready = false;
    QImage frame;
    qint64 positionMs = 0;
    qint64 durationMs = 0;
};

// One world post laid out for a page of a given size: read from the post map once, then painted
// and hit-tested with the same geometry. The share and menu buttons show only when the screen can
// act on them. Not a widget: the screen paints the page shown (and the one sliding away).
class WorldPostPage {
public:
    struct Hit {
        WorldPostTarget target = WorldPostTarget::none;
        int index = -1; // the gallery dot
    };

    WorldPostPage(const QVariantMap &post, const QString &baseUrl, QRect page, bool showShare, bool showMenu,
                  const WorldPostStyle &style = WorldPostStyle());

    // `image` is the gallery image shown; `phase` turns the loading ring.
    void paint(QPainter &painter, ImageLoader *images, const WorldPostVideo &video, int image, double phase) const;
    // `barShown`: the page's video shows its progress bar (the text block sits higher then).
    [[nodiscard]] Hit hitTest(QPoint point, bool barShown) const;
    // Where the page's button for `target` sits; empty when the page has none.
    [[nodiscard]] QRect buttonRect(WorldPostTarget target) const;
    [[nodiscard]] bool showsBar(const WorldPostVideo &video) const { return _video && video.ready && video.durationMs > 0; }

    // What the page shows, for tests and the screen: the gallery label, the counts under the
    // heart and the bubble (empty when none), the name.
    [[nodiscard]] QString galleryLabel() const;
    [[nodiscard]] QString likeCountText() const;
    [[nodiscard]] QString commentCountText() const;
    [[nodiscard]] const QString &name() const { return _name; }
    [[nodiscard]] const QStringList &imageUrls() const { return _images; }
    [[nodiscard]] bool isVideo() const { return _video; }
    // The size pictures are asked for at: the page's own.
    [[nodiscard]] QSize pictureSize() const { return _page.size(); }

private:
    struct Button {
        WorldPostTarget target;
        QRect rect;
    };
    // The lower-left text: the name, the gallery label and up to three caption lines.
    struct TextBlock {
        QFont nameFont;
        QFont captionFont;
        QRect name;
        QString gallery;
        QRect galleryRect;
        QStringList caption;
        QList<QRect> captionRects;
    };
    [[nodiscard]] TextBlock textBlock(bool barShown) const;
    [[nodiscard]] QList<Button> buttons() const;
    [[nodiscard]] QList<QRect> dotRects(int current) const;
    [[nodiscard]] QRect barRect() const;
    void paintMedia(QPainter &painter, ImageLoader *images, const WorldPostVideo &video, int image, double phase) const;
    void paintText(QPainter &painter, bool barShown) const;
    void paintActions(QPainter &painter, ImageLoader *images) const;
    void paintBar(QPainter &painter, const WorldPostVideo &video) const;

    WorldPostStyle _s;
    QRect _page;
    bool _showShare;
    bool _showMenu;
    bool _video;
    bool _hasCreator;
    bool _liked;
    qint64 _likes;
    qint64 _comments;
    QString _name;
    QString _caption;
    QString _avatar;
    QString _poster;
    QStringList _images;
};
