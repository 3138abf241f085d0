#pragma once

#include "widgets/side_nav_model.h"

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

class InkRipple;
class QVariantAnimation;
class QVBoxLayout;

// The icon of the AI section: the app logo (white when selected, gold otherwise) with a sparkle
// at its top-right corner that reaches past the square; the sparkle alone when the logo is missing.
// The logo is read off the UI thread the first time; a painter that passes `repaint` leaves the
// square empty until then and has that widget repainted, one without waits for it.
class CorvessaAiIcon : public QWidget {
    Q_OBJECT
public:
    CorvessaAiIcon(int size, bool selected, QWidget *parent = nullptr);
    static void paint(QPainter &painter, const QRectF &square, bool selected, QWidget *repaint = nullptr);
    [[nodiscard]] QSize sizeHint() const override { return {_size, _size}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int _size;
    bool _selected;
};

// One entry of the rail: a 44 px box with a 24 px icon, its fill eased over 180 ms by state, the
// label as tooltip, the chats badge or the status dot at the icon's corner.
class SideNavItemButton : public QAbstractButton {
    Q_OBJECT
public:
    SideNavItemButton(const SideNavEntry &entry, bool dark, const QColor &railBackground, QWidget *parent = nullptr);

    void setEntry(const SideNavEntry &entry);
    [[nodiscard]] const SideNavEntry &entry() const { return _entry; }
    [[nodiscard]] bool isHovered() const { return _hovered; }
    [[nodiscard]] QRect iconRect() const;
    [[nodiscard]] QSize sizeHint() const override { return {52, 44}; }
    [[nodiscard]] QColor targetFill() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    void animateFill();

    SideNavEntry _entry;
    bool _dark;
    QColor _railBackground;
    bool _hovered = false;
    QColor _fill;
    QVariantAnimation *_fillAnimation;
    InkRipple *_ripple;
};

// The account button at the rail's foot: the user's avatar, a progress ring while the profile
// loads, an account glyph when it failed. A click opens the account switcher, except while loading.
class RailProfileButton : public QAbstractButton {
    Q_OBJECT
public:
    enum class State { loading, data, error };
    RailProfileButton(bool dark, QWidget *parent = nullptr);
    void showLoading();
    void showProfile(const QString &name, const QString &avatarUrl);
    void showError();
    [[nodiscard]] State state() const { return _state; }
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    bool _dark;
    State _state = State::loading;
    QPointer<QWidget> _avatar;
    InkRipple *_ripple;
};

// The rail's width; the shell's rail and the chrome gallery share it.
inline constexpr int kSideNavWidth = 64;
