#pragma once

#include <QAbstractButton>
#include <QColor>

#include <functional>

class QVariantAnimation;

// A round icon button that paints one of the feed's glyphs; while busy it shows a turning ring
// instead and takes no clicks.
class WorldGlyphButton : public QAbstractButton {
    Q_OBJECT
public:
    using Glyph = std::function<void(QPainter &painter, const QRectF &box, const QColor &color)>;

    WorldGlyphButton(Glyph glyph, QColor color, int size, QWidget *parent = nullptr);

    void setBusy(bool busy);
    [[nodiscard]] bool isBusy() const { return _busy; }
    [[nodiscard]] QSize sizeHint() const override { return {_size, _size}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    Glyph _glyph;
    QColor _color;
    int _size;
    bool _busy = false;
    bool _hovered = false;
    double _phase = 0;
    QVariantAnimation *_spin;
};
