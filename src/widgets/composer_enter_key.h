#pragma once

#include <QObject>

class QKeyEvent;
class QPlainTextEdit;

// What Enter means wherever the user writes a message (the composer, the edit dialog): Enter
// alone submits, Shift+Enter breaks the line; the keypad's Enter counts as Enter. Any other key,
// and Enter with another modifier, is left to the field.
enum class ComposerEnterKey { other, submit, newLine };
[[nodiscard]] ComposerEnterKey composerEnterKeyOf(const QKeyEvent &event);

// Gives a plain-text field the composer's Enter rule: Enter emits submitted() instead of adding a
// line, Shift+Enter adds one. A child of the field; lives and dies with it.
class ComposerEnterKeyFilter : public QObject {
    Q_OBJECT
public:
    explicit ComposerEnterKeyFilter(QPlainTextEdit *field);

Q_SIGNALS:
    void submitted();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};
