#pragma once

#include <QObject>
#include <QPointer>

class QWidget;

// The outermost keyboard handler of the window: it sees the key presses no view inside handled.
// Ctrl + Shift + / opens the shortcut card; Esc closes the window's top surface (menu, slide-in page or
// modal) when it allows it.
// Every other key, key repeats and releases pass untouched.
class KeyboardShortcutHandler : public QObject {
    Q_OBJECT
public:
    // Watches `window` and gives it the keyboard once it is shown, so keys reach the handler
    // even before any field took focus.
    explicit KeyboardShortcutHandler(QWidget *window);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QWidget> _window;
};
