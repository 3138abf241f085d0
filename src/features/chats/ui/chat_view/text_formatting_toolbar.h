#pragma once

#include <QList>
#include <QWidget>

class QToolButton;

// The small bar shown above the composer while text is selected in the message field: Bold,
// Italic, Strikethrough and Monospace, then a close button. It only reports presses; the view
// wraps the selection and hides the bar. Its look follows the theme's brightness.
class TextFormattingToolbar : public QWidget {
    Q_OBJECT
public:
    // The keys handed to formatRequested, in the order of the buttons.
    static const QStringList kFormatKeys;

    explicit TextFormattingToolbar(bool dark, QWidget *parent = nullptr);

    [[nodiscard]] const QList<QToolButton *> &formatButtons() const { return _buttons; }
    [[nodiscard]] QToolButton *closeButton() const { return _close; }

Q_SIGNALS:
    void formatRequested(const QString &key);
    void closeRequested();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool _dark;
    QList<QToolButton *> _buttons;
    QToolButton *_close;
};

