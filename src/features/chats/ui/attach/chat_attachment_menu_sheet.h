#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QCoroTask>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <functional>
#include <optional>

#include "core/feature_flags/feature_flag_service.h"
#include "widgets/attach_glyphs.h"
#include "widgets/navigator_surface.h"

class DesktopGlassPanel;
class InkRipple;
class QVariantAnimation;

// The actions of the attachment menu, supplied by the conversation view that opens it. Every
// one is required but `onPoll`: only the group view, which can create polls, supplies it, and the
// "Poll" tile shows only then.
struct ChatAttachmentMenuCallbacks {
    std::function<void()> onGallery;
    std::function<void()> onCamera;
    std::function<void()> onDocument;
    std::function<void()> onAudio;
    std::function<void()> onLocation;
    std::function<void()> onContact;
    std::function<void()> onPoll;
    std::function<void()> onTaskApp;
    std::function<void()> onWallet;
};

// The feature flags as the menu reads them.
struct ChatAttachmentMenuFlags {
    // Asks the service for the flags again; may throw, and the last known flags then stay.
    std::function<QCoro::Task<FeatureFlags>()> refresh;
    // Whether the feature named `key` is on by the flags known now.
    std::function<bool(const QString &key)> enabled;
};

// One tile of the menu: a tinted circle with the icon, the label under it.
class ChatAttachmentTile : public QAbstractButton {
    Q_OBJECT
public:
    ChatAttachmentTile(AttachGlyph glyph, const QString &label, QColor color, bool dark, QWidget *parent = nullptr);

    [[nodiscard]] QColor color() const { return _color; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    AttachGlyph _glyph;
    QColor _color;
    bool _dark;
    InkRipple *_ripple;
};

// The grid of the attachment menu: four tiles a row, in a fixed order, those whose condition
// holds (the poll tile with a poll action, "Veko" while the wallet feature is on). It does
// nothing itself: `chosen` names the tile, the popup closes and runs the action.
class ChatAttachmentMenuSheet : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 300;
    static constexpr int kColumns = 4;

    // Reads `flags` now.
    ChatAttachmentMenuSheet(const ChatAttachmentMenuCallbacks &callbacks, const ChatAttachmentMenuFlags &flags, bool dark, QWidget *parent = nullptr);

    // Opens the menu above `anchor` (the attach button) over the window of `context` once the
    // feature flags are refreshed (a failed refresh is ignored), and completes when it has closed.
    // Nothing opens when `context` is no longer on screen after the refresh.
    static QCoro::Task<> show(QWidget *context, ChatAttachmentMenuFlags flags, ChatAttachmentMenuCallbacks callbacks, QWidget *anchor);
    using QWidget::show;

    // The panel's box in window coordinates: centred over the anchor, its bottom 8 px above it,
    // kept 8 px inside the sides of `bounds` (the calling view's box in the window); without a
    // laid-out anchor 12 px from the left and 76 px from the bottom of `bounds`.
    [[nodiscard]] static QRect placement(const std::optional<QRect> &anchorInWindow, QRect bounds, int panelHeight);

    [[nodiscard]] QStringList labels() const;
    [[nodiscard]] ChatAttachmentTile *tile(const QString &label) const;
    [[nodiscard]] QSize sizeHint() const override;

Q_SIGNALS:
    // A tile was pressed; `action` is its callback and `afterNextFrame` asks for it to run once
    // the popup is gone from the screen.
    void chosen(std::function<void()> action, bool afterNextFrame);

private:
    QList<ChatAttachmentTile *> _tiles;
    int _rows = 0;
};

// The popup that holds the menu: a transparent barrier over the window ("Dismiss") that closes it
// on a click, and the frosted panel, fading in while it grows from 96 % about its bottom centre
// over 120 ms (closing plays it backwards). A tile closes it first and then runs its action.
class ChatAttachmentMenuPopup : public NavigatorSurface {
    Q_OBJECT
public:
    static constexpr int kTransitionMs = 120;

    ChatAttachmentMenuPopup(QWidget *window, ChatAttachmentMenuSheet *sheet, QRect box, bool dark);

    void open();
    void dismiss() override;
    [[nodiscard]] ChatAttachmentMenuSheet *sheet() const { return _sheet; }
    [[nodiscard]] DesktopGlassPanel *panel() const { return _panel; }
    [[nodiscard]] QRect panelRect() const { return _box; }

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void choose(const std::function<void()> &action, bool afterNextFrame);
    void animate(double from, double to);

    ChatAttachmentMenuSheet *_sheet;
    DesktopGlassPanel *_panel;
    QWidget *_content;
    QRect _box;
    QPixmap _snapshot;
    double _progress = 1.0;
    bool _closing = false;
    QVariantAnimation *_transition;
};
