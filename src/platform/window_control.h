#pragma once

#include <QColor>
#include <QObject>

// The main window as the shell drives it: taskbar presence, show/hide/minimise/focus, close
// interception and the frame's colours. UI thread only.
class WindowControl : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual void setSkipTaskbar(bool skip) = 0;
    [[nodiscard]] virtual bool isSkipTaskbar() const = 0;
    [[nodiscard]] virtual bool isMinimized() const = 0;
    [[nodiscard]] virtual bool isVisible() const = 0;
    virtual void restore() = 0;
    virtual void show() = 0;
    virtual void focus() = 0;
    virtual void hide() = 0;
    virtual void minimize() = 0;
    // Closes the window for good, which ends the program.
    virtual void destroy() = 0;
    // While on, a close request only raises closeRequested() and the window stays.
    virtual void setPreventClose(bool prevent) = 0;
    virtual void setBrightness(bool dark) = 0;
    virtual void setBackgroundColor(const QColor &colour) = 0;

Q_SIGNALS:
    void focusGained();
    void closeRequested();
    // The window was shown, hidden, minimised or restored.
    void visibilityChanged();
};
