#pragma once

#include <QWidget>

class DesktopComposerTrailingAction;
class QToolButton;

// The rounded bar at the bottom of a chat: the emoji and attach buttons, the message field (it
// takes the free width) and the trailing action, on white with a soft shadow (light) or on
// 0xFF2A3942 (dark), corners of 26 px. The two buttons hand themselves to the signals so the
// popups open next to the very button that was pressed. Holds no state; the view owns the field
// and the trailing action and keeps them current.
class DesktopMessageComposerPill : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMinHeight = 52;
    static constexpr int kButtonWidth = 44;
    static constexpr int kIconSize = 22;
    static constexpr int kShadowMargin = 3; // room for the light theme's shadow
    [[nodiscard]] static constexpr double composerBorderRadius() { return 26; }

    DesktopMessageComposerPill(bool dark, QWidget *inputField, DesktopComposerTrailingAction *trailingAction, QWidget *parent = nullptr);

    [[nodiscard]] QToolButton *emojiButton() const { return _emoji; }
    [[nodiscard]] QToolButton *attachButton() const { return _attach; }

Q_SIGNALS:
    void emojiPressed(QWidget *anchor);
    void attachPressed(QWidget *anchor);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool _dark;
    QToolButton *_emoji;
    QToolButton *_attach;
};
