#pragma once

#include <QFont>
#include <QWidget>

class Preferences;

// A dismissible tip laid over the foot of the main screen's empty pane, pointing to the shortcut
// card. Once dismissed it never shows again, whichever account signs in. Hidden until the
// preference has been read. Its card, glyph and text are painted; only its two buttons are
// widgets, as the hint comes with every empty pane.
class DesktopShortcutsHint : public QWidget {
    Q_OBJECT
public:
    static inline const QString kDismissedKey = QStringLiteral("desktop_shortcuts_hint_dismissed_v1");

    [[nodiscard]] bool shouldShow() const;
    void dismiss();

    DesktopShortcutsHint(Preferences &prefs, QWidget *parent);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void _load();
    void _openShortcuts();
    void _dismiss();
    void placeOverParent();

    Preferences &_prefs;
    QString _text;
    QFont _textFont;
    QWidget *_textEnd = nullptr; // the first button: the text ends before it
};
