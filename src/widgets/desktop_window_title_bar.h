#pragma once

#include <QAbstractButton>
#include <QWidget>

#include <functional>

class DesktopTheme;

class QLabel;

// One window button of the title bar: 46 × 36, a 14 px glyph, a fill on hover. It announces
// itself to accessibility as a button with its label and shows no tooltip.
class ChromeButton : public QAbstractButton {
    Q_OBJECT
public:
    enum class Glyph { minimize, maximize, restore, close };

    ChromeButton(Glyph glyph, const QString &label, QWidget *parent);

    void setGlyph(Glyph glyph, const QString &label);
    // Colours: the icon's, the hover fill and, when given, the icon's on hover.
    void setColors(const QColor &icon, const QColor &hoverFill, std::optional<QColor> hoverIcon);
    [[nodiscard]] bool isHovered() const { return _hovered; }
    [[nodiscard]] Glyph glyph() const { return _glyph; }
    [[nodiscard]] QSize sizeHint() const override { return {46, 36}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    Glyph _glyph;
    QColor _icon;
    QColor _hoverFill;
    std::optional<QColor> _hoverIcon;
    bool _hovered = false;
};

// The window's own title bar, 36 px high, for a frameless window: the logo and name in an area
// that moves the window when dragged and maximises or restores it on a double click, then the
// minimise, maximise/restore and close buttons. Close hides to the tray through
// closeToTrayRequested(); the program keeps running. Colours follow the theme's brightness.
class DesktopWindowTitleBar : public QWidget {
    Q_OBJECT
public:
    explicit DesktopWindowTitleBar(DesktopTheme &theme, QWidget *parent = nullptr);

    static constexpr int kHeight = 36;

    [[nodiscard]] bool isMaximized() const { return _maximized; }
    [[nodiscard]] ChromeButton *minimizeButton() const { return _minimize; }
    [[nodiscard]] ChromeButton *maximizeButton() const { return _maximize; }
    [[nodiscard]] ChromeButton *closeButton() const { return _close; }
    [[nodiscard]] QWidget *dragArea() const { return _dragArea; }

Q_SIGNALS:
    void closeToTrayRequested();

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void toggleMaximized();
    void _refreshMaximized();
    void applyColors();
    void watchWindow();

    bool _maximized = false;
    QWidget *_dragArea;
    QLabel *_logo;
    QLabel *_name;
    ChromeButton *_minimize;
    ChromeButton *_maximize;
    ChromeButton *_close;
    QWidget *_watchedWindow = nullptr;
};
