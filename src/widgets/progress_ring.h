#pragma once

#include <QWidget>

// A progress ring in the primary colour (drawn still: a three-quarter arc on a faint track),
// `size` pixels square; the stroke is a twelfth of the size, at least 2.
class ProgressRing : public QWidget {
    Q_OBJECT
public:
    explicit ProgressRing(int size, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};
