#include "features/shortcuts/ui/keyboard_shortcut_handler.h"

#include "features/shortcuts/ui/keyboard_shortcuts_dialog.h"
#include "widgets/navigator_surface.h"

#include <QKeyEvent>
#include <QWidget>

KeyboardShortcutHandler::KeyboardShortcutHandler(QWidget *window) : QObject(window), _window(window)
{
    window->setFocusPolicy(Qt::StrongFocus);
    window->installEventFilter(this);
}

bool KeyboardShortcutHandler::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != _window)
        return false;
    if (event->type() == QEvent::Show && !_window->focusWidget())
        _window->setFocus(Qt::OtherFocusReason);
    if (event->type() != QEvent::KeyPress)
        return false;
    auto *key = static_cast<QKeyEvent *>(event);
    if (key->isAutoRepeat())
        return false;
    const Qt::KeyboardModifiers mods = key->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier | Qt::MetaModifier);
    // With Shift held most layouts report the slash key as "?".
    const bool slashKey = key->key() == Qt::Key_Slash || key->key() == Qt::Key_Question;
    if (slashKey && mods == (Qt::ControlModifier | Qt::ShiftModifier)) {
        KeyboardShortcutsDialog::open(_window);
        return true;
    }
    // Esc closes whatever is on top of the window: a menu, a slide-in page or a modal.
    if (key->key() == Qt::Key_Escape)
        return RootNavigator::maybePop(_window);
    return false;
}
