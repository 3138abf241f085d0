#pragma once

#include "widgets/history/history_item.h"
#include "widgets/history/kept_row_pictures.h"

#include <QAbstractScrollArea>
#include <QElapsedTimer>
#include <QHash>
#include <QImage>
#include <QPointer>
#include <QSet>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class ImageLoader;

// The message history of a chat: one custom-painted list of view items (bubbles, date dividers,
// the typing bubble…), newest at the bottom.
//
// Only rows that reach into the exposed area are laid out and painted; the others count with one
// uniform guess (the mean height of the rows measured so far) until they are scrolled to, so
// handing over a long history costs nothing per row: keys are made and indexed only when a
// lookup needs them, and the rows replaced are destroyed a slice at a time after the frame. The
// scroll position is held as an anchor (the key of the row at the top edge and how far that edge
// lies inside it), so rows laid out late, older pages put in front and new messages added below
// never move what is on screen. Scrolled to the very bottom, the list stays at the bottom as
// rows arrive.
//
// Clicks are hit-tested per row: links and numbers come out as signals, everything else goes to
// the row's own callbacks. Dragging over a message's text selects it; Ctrl+C copies it. One
// timer drives every moving row, and it runs only while such a row is on screen.
class HistoryListWidget : public QAbstractScrollArea, private HistoryItemHost {
    Q_OBJECT
public:
    struct Anchor {
        QString key;
        int offset = 0; // from the row's top to the viewport's top edge
        friend bool operator==(const Anchor &, const Anchor &) = default;
    };

    static constexpr int kLongPressMs = 500;
    static constexpr int kAnimationFrameMs = 16;
    static constexpr double kAnimationCycleMs = 1200;
    static constexpr int kChevronFadeMs = 120;
    static constexpr int kSelectionMarkMs = 150;
    // The height a row counts with before anything in the list has been measured.
    static constexpr int kFirstRowEstimate = 64;

    // `images` (may be null) serves the rows' pictures and must outlive the list.
    explicit HistoryListWidget(ImageLoader *images, QWidget *parent = nullptr);
    ~HistoryListWidget() override;

    // Replaces every row; what was at the top stays there when its key is still present.
    void setItems(std::vector<std::unique_ptr<HistoryItem>> items);
    // Puts rows in before `index` (0 for an older page, count() to append).
    void insertItems(int index, std::vector<std::unique_ptr<HistoryItem>> items);
    void replaceItem(int index, std::unique_ptr<HistoryItem> item);
    void removeItem(int index);

    [[nodiscard]] int count() const { return static_cast<int>(_rows.size()); }
    [[nodiscard]] HistoryItem *itemAt(int index) const;
    [[nodiscard]] int indexOfKey(const QString &key) const;

    [[nodiscard]] Anchor anchor() const { return _anchor; }
    [[nodiscard]] bool isAtBottom() const { return _stickToBottom; }
    void scrollToBottom();
    // Brings the row of `key` to the top edge, `offset` pixels into it.
    void scrollToKey(const QString &key, int offset = 0);

    // The row's box in viewport coordinates (laid out on the way when needed), or none.
    [[nodiscard]] std::optional<QRect> rowRect(int index);
    // The row under a viewport point, or -1.
    [[nodiscard]] int rowAt(QPoint viewportPos) const;
    // How many rows have an exact height for the current width.
    [[nodiscard]] int laidOutCount() const;

    // Tints the row of `key` (none: no row) until another key is set.
    void setHighlightedKey(const QString &key);
    [[nodiscard]] const QString &highlightedKey() const { return _highlightedKey; }

    [[nodiscard]] QString selectedText() const;
    void clearTextSelection();

    // True while the animation timer runs (a moving row is on screen and the list is shown).
    [[nodiscard]] bool isAnimating() const { return _animation.isActive(); }

Q_SIGNALS:
    void urlActivated(const QString &url);
    void phoneActivated(const QString &number);
    // Fewer than three screens of history are left above the top edge.
    void moreHistoryWanted();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void changeEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool viewportEvent(QEvent *event) override;

private:
    struct Row {
        Row(std::unique_ptr<HistoryItem> rowItem, int guess) : item(std::move(rowItem)), height(guess) {}
        std::unique_ptr<HistoryItem> item;
        int height = 0;
        bool exact = false;  // `height` is the row's laid-out height at the current width
        bool hosted = false; // the row knows this list as its host
        mutable QString key; // made on first use
    };
    struct Press {
        int row = -1;
        HistoryHit hit;
        QPoint pos;
        bool dragged = false;
        bool consumed = false; // a long press opened the menu
    };
    struct TextSelection {
        int row = -1;
        int anchor = 0;
        int cursor = 0;
    };

    // Lays out the rows the viewport exposes, recomputes every row's top and puts the anchor
    // back on screen; then sets the scroll bar without re-anchoring.
    void settle();
    // Lays the row out at `width`; true when its height changed.
    bool measureRow(int row, int width);
    [[nodiscard]] int rowEstimate() const;
    [[nodiscard]] const QString &rowKey(int row) const;
    [[nodiscard]] int anchorRow() const;
    void forgetKeys();
    // Hands the rows over to be destroyed after the current event, a slice per pass.
    void retireRows();
    void destroyRetiredSlice();
    void recomputeTops();
    void reanchorFromScrollTop(int scrollTop);
    [[nodiscard]] int anchorScrollTop() const;
    [[nodiscard]] int maxScrollTop() const;
    [[nodiscard]] int rowIndexAtContentY(int y) const;
    [[nodiscard]] HistoryHit hitAt(QPoint viewportPos, int *row) const;
    void updateRow(int row);
    // Paints the row at the painter's origin: from its kept picture when it shows as it rests.
    void paintRow(QPainter &painter, int row, const QString &key, const HistoryPaintContext &context);
    // The rows on screen, [first, end).
    [[nodiscard]] std::pair<int, int> shownRows() const;
    // Forgets the pictures of rows no longer on screen.
    void dropPicturesOffScreen();
    void clearHover();
    void updateAnimation();
    // The hover moved from one row to another: the chevron fades out there and in here.
    void setHoveredRow(int row);
    [[nodiscard]] double chevronOpacityFor(const QString &key) const;
    [[nodiscard]] double selectionProgressFor(const QString &key) const;
    [[nodiscard]] bool transitionsRunning() const;
    // Remembers the selection marks of the rows on screen, to animate the ones that change.
    [[nodiscard]] QHash<QString, bool> exposedSelectionMarks() const;
    void startSelectionTransitions(const QHash<QString, bool> &before);
    void onLongPress();
    void openMenuAtBubbleCentre(int row);
    // Runs `action` on the row of `key` once the current event is over, if the row still exists.
    void runOnRowLater(const QString &key, std::function<void(HistoryItem &)> action);
    void itemChanged(const QString &key, bool relayout) override;
    [[nodiscard]] QWidget *hostWidget() override { return this; }
    [[nodiscard]] ImageLoader *images() override;
    void applyItemChanges();
    [[nodiscard]] std::optional<HistoryTextSelection> selectionFor(int row) const;

    QPointer<ImageLoader> _images;
    // Rows that asked for a picture still loading when they were last painted: repainted when a
    // picture arrives, rather than the whole viewport for every picture of the program.
    QSet<QString> _rowsAwaitingPictures;
    // The rows at rest (not hovered, selected, fading or moving) while they show.
    KeptRowPictures _pictures;
    std::vector<Row> _rows;
    std::vector<int> _tops; // content y of each row's top, plus the total height at the end
    mutable QHash<QString, int> _indexByKey;
    mutable bool _keysIndexed = false;
    std::vector<std::vector<Row>> _retired;
    QTimer _retire;
    int _heightsWidth = -1;
    qint64 _measuredTotal = 0;
    int _measuredRows = 0;
    Anchor _anchor;
    int _anchorRow = -1; // where the anchor's row was last seen: checked before it is believed
    bool _stickToBottom = true;
    int _scrollTop = 0;
    bool _settling = false;
    bool _wantedMore = false;

    int _hoveredRow = -1;
    std::optional<Press> _press;
    TextSelection _selection;
    QHash<QString, bool> _changedRows; // rows that changed by themselves, and whether to lay them out
    QTimer _longPress;
    QTimer _animation;
    QElapsedTimer _animationClock;
    // Short transitions, each by row key and the clock's time it started.
    QElapsedTimer _transitionClock;
    struct Fade {
        QString key;
        qint64 startedAt = 0;
    };
    Fade _chevronIn;
    Fade _chevronOut;
    QHash<QString, qint64> _selectionChanges;
    QString _highlightedKey;
};
