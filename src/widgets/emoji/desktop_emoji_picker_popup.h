#pragma once

#include "widgets/navigator_surface.h"

#include <QCoroTask>
#include <QPointer>
#include <QRect>

#include <functional>
#include <optional>

class DesktopGlassPanel;
class EmojiPickerWidget;
class EmojiRecents;
class QVariantAnimation;

// The floating emoji panel of a composer: 380 × 400 on a frosted glass panel, centred over the
// emoji button with its bottom 8 px above it and kept 8 px inside the window; over a transparent
// barrier that closes it on a click outside. Picks and backspaces go to the caller and leave the
// panel open, so several emoji can be picked in a row.
class DesktopEmojiPickerPopup : public NavigatorSurface {
    Q_OBJECT
public:
    static constexpr int kWidth = 380;
    static constexpr int kHeight = 400;
    static constexpr int kEdge = 8;
    static constexpr int kTransitionMs = 120;

    // Where the panel goes in a window of `window` size: over the anchor's box (window
    // coordinates) when it has one, else 12 px from the left and 76 px from the bottom.
    [[nodiscard]] static QRect panelRect(const std::optional<QRect> &anchor, QSize window);

    // Opens over the window of `context`, above `anchor` (may be null); `recents` must outlive it.
    static DesktopEmojiPickerPopup *open(QWidget *context, QWidget *anchor, EmojiRecents &recents, std::function<void()> onBackspace,
                                         std::function<void(const QString &)> onEmojiPicked);
    // The same; completes when the popup has closed.
    static QCoro::Task<> show(QWidget *context, QWidget *anchor, EmojiRecents &recents, std::function<void()> onBackspace,
                              std::function<void(const QString &)> onEmojiPicked);

    void dismiss() override;
    [[nodiscard]] QRect panelGeometry() const { return _box; }
    [[nodiscard]] EmojiPickerWidget *picker() const { return _picker; }
    [[nodiscard]] DesktopGlassPanel *panel() const { return _panel; }

protected:
    void mousePressEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    DesktopEmojiPickerPopup(QWidget *window, QRect box, bool dark, EmojiRecents &recents, std::function<void()> onBackspace,
                            std::function<void(const QString &)> onEmojiPicked);
    void play(bool opening);
    void applyProgress(double t);

    QRect _box;
    DesktopGlassPanel *_panel;
    EmojiPickerWidget *_picker;
    QVariantAnimation *_transition;
    bool _closing = false;
};
