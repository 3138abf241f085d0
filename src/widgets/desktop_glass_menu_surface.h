#pragma once

#include "widgets/desktop_glass_popup.h"
#include "widgets/navigator_surface.h"

#include <QAbstractButton>
#include <QPixmap>

class DesktopGlassPanel;
class InkRipple;
class QVariantAnimation;

// The view of one glass menu entry: icon in a 22 px box, 12 px gap, label; insets 14 and 7; the
// whole row is the click target and shows the press ripple. A divider is a 1 px line.
class DesktopGlassMenuRow : public QAbstractButton {
    Q_OBJECT
public:
    DesktopGlassMenuRow(const DesktopGlassMenuItem &item, bool dark, QWidget *parent = nullptr);

    static constexpr int kHeight = 38;
    static constexpr int kDividerHeight = 5;
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QColor labelColor() const;
    [[nodiscard]] QColor iconColor() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    DesktopGlassMenuItem _item;
    bool _dark;
    InkRipple *_ripple;
};

// One emoji of the reaction bar: it grows to 1.2 while the pointer is over it.
class DesktopGlassReactionButton : public QAbstractButton {
    Q_OBJECT
public:
    DesktopGlassReactionButton(QString emoji, QWidget *parent = nullptr);
    [[nodiscard]] const QString &emoji() const { return _emoji; }
    [[nodiscard]] double scale() const { return _scale; }
    [[nodiscard]] QSize sizeHint() const override { return {24, 28}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void scaleTo(double target);
    QString _emoji;
    double _scale = 1.0;
    QVariantAnimation *_animation;
};

// What one glass menu shows besides its entries.
struct DesktopGlassMenuOptions {
    QStringList quickReactions;
    std::function<void(const QString &)> onQuickReaction;
    std::function<void()> onMoreReactions;
};

// A glass menu open over a window: a transparent barrier that closes it, the optional reaction
// bar and the menu panel, appearing with a short fade and zoom. A row click closes the menu and
// then runs the entry's callback.
class DesktopGlassMenuSurface : public NavigatorSurface {
    Q_OBJECT
public:
    // The kind of appearance: the context menu grows from its top-left corner, the popup from
    // its top centre.
    enum class Kind { contextMenu, popup };

    DesktopGlassMenuSurface(QWidget *window, Kind kind, QRect box, QList<DesktopGlassMenuItem> items, DesktopGlassMenuOptions options,
                            bool dark);

    void dismiss() override { markClosed(); }
    [[nodiscard]] bool hasReactionBar() const { return _reactionBar != nullptr; }
    [[nodiscard]] DesktopGlassPanel *menuPanel() const { return _menuPanel; }
    [[nodiscard]] DesktopGlassPanel *reactionBar() const { return _reactionBar; }
    // The box of the menu and its reaction bar, in window coordinates.
    [[nodiscard]] QRect contentRect() const { return _box; }
    [[nodiscard]] QString accessibleBarrierLabel() const;
    void open();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void choose(const std::function<void()> &action);

    Kind _kind;
    QRect _box;
    QWidget *_content;
    DesktopGlassPanel *_menuPanel = nullptr;
    DesktopGlassPanel *_reactionBar = nullptr;
    QPixmap _snapshot;
    double _progress = 1.0;
    QVariantAnimation *_transition;
};
