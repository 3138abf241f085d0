#pragma once

#include <QWidget>

// The reference card of the program's keyboard shortcuts: five sections of fixed rows, each chord
// on one row only and named one way. It is text only; it does not read the bindings.
class KeyboardShortcutsDialog : public QWidget {
    Q_OBJECT
public:
    struct ShortcutItem {
        QString section;
        QString description;
        QString keys;
    };
    [[nodiscard]] static const QList<ShortcutItem> &items();

    explicit KeyboardShortcutsDialog(QWidget *parent = nullptr);
    // As large as allowed: the window's room decides the rest.
    [[nodiscard]] QSize sizeHint() const override { return maximumSize(); }

    // Opens the card as a modal over the window of `context`.
    static void open(QWidget *context);

Q_SIGNALS:
    void closeRequested();
};
