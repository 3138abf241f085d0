#pragma once

#include "platform/window_control.h"

#include <QPointer>
#include <QWidget>

// The main window as a top-level QWidget. On X11 a hidden window has no taskbar entry, so the
// hidden-from-taskbar flag is kept here and made true by hide(); focus is an activation request
// the window manager may refuse.
class WidgetWindowControl final : public WindowControl {
    Q_OBJECT
public:
    explicit WidgetWindowControl(QWidget *window, QObject *parent = nullptr);

    void setSkipTaskbar(bool skip) override { _skipTaskbar = skip; }
    bool isSkipTaskbar() const override { return _skipTaskbar; }
    bool isMinimized() const override;
    bool isVisible() const override;
    void restore() override;
    void show() override;
    void focus() override;
    void hide() override;
    void minimize() override;
    void destroy() override;
    void setPreventClose(bool prevent) override { _preventClose = prevent; }
    void setBrightness(bool dark) override;
    void setBackgroundColor(const QColor &colour) override;

    [[nodiscard]] bool isDark() const { return _dark; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QWidget> _window;
    bool _skipTaskbar = false;
    bool _preventClose = false;
    bool _dark = false;
};
