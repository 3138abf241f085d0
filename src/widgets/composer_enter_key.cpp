/*
 * Sorts key presses in a message field into submit, line break or neither. The verdict depends on
 * the event alone, and the filter, installed on its parent field, acts on it before the field
 * does.
 */
#include "widgets/composer_enter_key.h"

#include <QKeyEvent>
#include <QPlainTextEdit>

ComposerEnterKey composerEnterKeyOf(const QKeyEvent &event)
{
    if (event.key() != Qt::Key_Return && event.key() != Qt::Key_Enter)
        return ComposerEnterKey::other;
    // The keypad's Enter carries this modifier itself; left in, it would fail both exact
    // comparisons below and count as other.
    const Qt::KeyboardModifiers mods = event.modifiers() & ~Qt::KeypadModifier;
    if (mods == Qt::NoModifier)
        return ComposerEnterKey::submit;
    if (mods == Qt::ShiftModifier)
        return ComposerEnterKey::newLine;
    return ComposerEnterKey::other;
}

ComposerEnterKeyFilter::ComposerEnterKeyFilter(QPlainTextEdit *field) : QObject(field)
{
    field->installEventFilter(this);
}

bool ComposerEnterKeyFilter::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return QObject::eventFilter(watched, event);
    switch (composerEnterKeyOf(*static_cast<QKeyEvent *>(event))) {
    case ComposerEnterKey::submit:
        Q_EMIT submitted();
        // True stops the press here, so the field adds no line of its own.
        return true;
    case ComposerEnterKey::newLine:
        // A plain line break: the field's own Shift+Enter would insert a line separator instead.
        static_cast<QPlainTextEdit *>(parent())->insertPlainText(QStringLiteral("\n"));
        return true;
    case ComposerEnterKey::other:
        break;
    }
    return QObject::eventFilter(watched, event);
}
