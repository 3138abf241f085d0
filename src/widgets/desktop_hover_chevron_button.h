#pragma once

#include <QAbstractButton>

class InkRipple;
class QVariantAnimation;

// The menu chevron as a button of its own, for views that are widgets (the message bubble keeps
// the flat form at its top-right corner). It fades in and out over 120 ms with its visible flag
// and lets the pointer through while hidden.
class DesktopHoverChevronButton : public QAbstractButton {
    Q_OBJECT
public:
    DesktopHoverChevronButton(const QString &label, bool dark, bool flat, QWidget *parent = nullptr);

    void setShown(bool shown);
    [[nodiscard]] bool isShown() const { return _shown; }
    [[nodiscard]] double opacity() const { return _opacity; }
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    bool _dark;
    bool _flat;
    bool _shown = false;
    double _opacity = 0.0;
    QVariantAnimation *_fade;
    InkRipple *_ripple;
};
