#pragma once

#include <QAbstractButton>

// The close glyph at the end of the bars above and below the history (reply, pinned message):
// 28 px, the 20 px close glyph in the bar's muted ink, with the tooltip that says what it undoes.
class ChatBarCloseButton : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int kSize = 28;

    ChatBarCloseButton(bool dark, const QString &toolTip, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool _dark;
};
