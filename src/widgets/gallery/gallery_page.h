#pragma once

#include <QWidget>

class DesktopTheme;

class DesktopWindowTitleBar;
class DesktopFilterPill;
class ColoredAvatar;
class DesktopEmptyState;

// A page that shows the shared look side by side (title bar, avatars, text styles, filter pills,
// skeletons, empty state) in the current theme. Developers open it from tests and debug tools;
// the product never routes to it.
class GalleryPage : public QWidget {
    Q_OBJECT
public:
    explicit GalleryPage(DesktopTheme &theme, QWidget *parent = nullptr);

    [[nodiscard]] DesktopWindowTitleBar *titleBar() const { return _titleBar; }
    [[nodiscard]] ColoredAvatar *avatar(int index) const;
    [[nodiscard]] DesktopFilterPill *pill(int index) const;
    [[nodiscard]] DesktopEmptyState *emptyState() const { return _emptyState; }
    [[nodiscard]] QWidget *skeletons() const { return _skeletons; }

private:
    DesktopWindowTitleBar *_titleBar;
    QList<ColoredAvatar *> _avatars;
    QList<DesktopFilterPill *> _pills;
    DesktopEmptyState *_emptyState = nullptr;
    QWidget *_skeletons = nullptr;
};
