#pragma once

#include <QWidget>

// A progress ring in the primary colour (drawn still: a three-quarter arc on a faint track),
// `size` pixels square; the stroke is a twelfth of the size, at least 2.
class ProgressRing : public QWidget {
    Q_OBJECT
public:
    explicit ProgressRing(int size, QWidget *parent = nullptr);
    // A page with a ring of `size` in its middle, for a screen still loading.
    [[nodiscard]] static QWidget *centredPage(int size = 32);

protected:
    void paintEvent(QPaintEvent *event) override;
};
