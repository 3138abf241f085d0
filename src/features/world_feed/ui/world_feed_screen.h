#pragma once

#include "core/providers/state_cell.h"
#include "features/world_feed/world_feed_pager.h"
#include "features/world_feed/world_feed_wheel.h"
#include "features/world_feed/ui/world_post_actions.h"
#include "features/world_feed/ui/world_post_page.h"

#include <QCoroTask>
#include <QHash>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class Clock;
class ImageLoader;
class QVariantAnimation;

// The "/world" section: a full-height pager of world posts, one per page over black, with the
// "World" header laid over its top. The wheel and the arrow keys page one post at a time, a
// double click likes, the heart likes, and the header fades while the user pages down (a click
// in its strip brings it back). With nothing held it shows a loading ring, the error state with
// "Retry", or the empty state. What `Deps` points to outlives the screen. UI thread only.
class WorldFeedScreen : public QWidget {
    Q_OBJECT
public:
    struct Deps {
        WorldFeedPager::Deps pager;
        ImageLoader *images = nullptr;
        Clock *clock = nullptr;
        StateCell<bool> *uploading = nullptr; // the header's "Uploading…"
        StateCell<int> *uploadPercent = nullptr; // and the share sent beside it, when known
        // Each may be empty: its button is then left out.
        std::function<void(QWidget *context)> openSearch;
        std::function<void(QWidget *context)> openComposer;
        // Opens the global search for a text (the comments' related search); may be empty.
        std::function<void(QWidget *context, const QString &query)> searchFor;
        // Whether the dialogs take the dark look; empty: the program's theme.
        std::function<bool()> dark;
        // Whether the feed asks, once it is first shown, for the user's interests (when the
        // service says they still have to choose).
        bool askInterests = true;
        // Sharing, the post menu and reporting (the repository, base URL, pictures and look are
        // the screen's own when left empty).
        WorldPostActions::Deps actions;
    };

    static constexpr int kHeaderHeight = 56;
    static constexpr int kSlideMs = 280;

    explicit WorldFeedScreen(Deps deps, QWidget *parent = nullptr);
    ~WorldFeedScreen() override;

    [[nodiscard]] WorldFeedPager &pager() { return *_pager; }
    // The page shown, laid out for the screen's size; none while no post is held.
    [[nodiscard]] std::optional<WorldPostPage> currentPage() const;
    // The header's opacity: 1 while shown, 0.35 while the user pages down.
    [[nodiscard]] double headerOpacity() const;
    // What the header says beside its ring while a post uploads: "Uploading…", then with the
    // share sent ("Uploading… 42%") once it is known; empty with no upload.
    [[nodiscard]] QString uploadingText() const;
    // What a click at `point` would reach (the same path a mouse takes).
    void clickAt(QPoint point);
    // Finishes a running page slide at once.
    void finishSlide();

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    enum class HeaderButton { none, search, create };
    enum class StateButton { none, create, find, retry };

    void stepBy(int direction);
    [[nodiscard]] QRect headerButtonRect(HeaderButton button) const;
    [[nodiscard]] QRect stateButtonRect(StateButton button) const;
    [[nodiscard]] WorldPostVideo videoOf(int index) const;
    [[nodiscard]] WorldPostPage pageAt(int index, QRect rect) const;
    void paintHeader(QPainter &painter) const;
    void paintState(QPainter &painter) const;
    void paintStateButton(QPainter &painter, StateButton button, const QString &label, bool filled) const;
    void activate(const WorldPostPage::Hit &hit);
    [[nodiscard]] bool dialogsDark() const;
    [[nodiscard]] QCoro::Task<> openComments(qint64 postId);
    [[nodiscard]] QCoro::Task<> askInterests();

    Deps _d;
    std::unique_ptr<WorldFeedPager> _pager;
    std::unique_ptr<WorldPostActions> _actions;
    WorldFeedWheel _wheel;
    // The gallery image shown, by page key: kept while the page exists.
    QHash<QString, int> _galleryImage;
    QVariantAnimation *_slide;
    int _slideFrom = -1;
    double _spinnerPhase = 0;
    QVariantAnimation *_spin;
    bool _shownOnce = false;
};
