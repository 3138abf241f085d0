#pragma once

#include <QWidget>

class QStackedWidget;

// The one top-level window: 1280 × 720 at start, at least 800 × 600, centred on its screen.
// Pages are stacked inside it; later the shell chrome (title bar, overlays) wraps them.
class RootWindow : public QWidget {
    Q_OBJECT
public:
    explicit RootWindow(QWidget *parent = nullptr);

    // Puts the window in the middle of the screen it is on.
    void centreOnScreen();
    [[nodiscard]] QStackedWidget *pages() const { return _pages; }

private:
    QStackedWidget *_pages;
};
