#pragma once

#include <QWidget>

#include <functional>

class DesktopTheme;

class QLabel;
class QPushButton;

// The block shown where a list or page has nothing yet: a round badge with a glyph, a message
// and, only when both a label and a callback are given, a green button that runs the callback.
class DesktopEmptyState : public QWidget {
    Q_OBJECT
public:
    DesktopEmptyState(DesktopTheme &theme, QString message, QString glyph, QString actionLabel = {}, std::function<void()> onAction = {},
                      QWidget *parent = nullptr);

    [[nodiscard]] QPushButton *actionButton() const { return _button; }
    // Where the round badge is, in this widget's coordinates.
    [[nodiscard]] QRect badgeRect() const;

private:
    void applyColors();

    QWidget *_badge;
    QLabel *_message;
    QPushButton *_button = nullptr;
};
