#pragma once

#include <QAbstractButton>

// An on/off switch: a rounded track, filled with the theme's primary colour when on, and a round
// thumb on the side of its state. A checkable button: a click or Space flips it and emits
// toggled().
class DesktopSwitch : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int kWidth = 44;
    static constexpr int kHeight = 24;

    explicit DesktopSwitch(QWidget *parent = nullptr);

    [[nodiscard]] QSize sizeHint() const override { return {kWidth, kHeight}; }

protected:
    void paintEvent(QPaintEvent *event) override;
};
