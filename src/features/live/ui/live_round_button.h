#pragma once

#include <QAbstractButton>

#include <functional>

// A round dark button over video: a black disc at 45 % with a white glyph painted by `glyph` in
// the middle (a box of half the button's size). UI thread.
class LiveRoundButton : public QAbstractButton {
    Q_OBJECT
public:
    using Glyph = std::function<void(QPainter &, const QRectF &box, const QColor &color)>;

    LiveRoundButton(int size, Glyph glyph, QWidget *parent = nullptr);
    void setGlyph(Glyph glyph);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Glyph _glyph;
};

// The glyphs of the live pages' round buttons.
void paintLiveBackGlyph(QPainter &p, const QRectF &box, const QColor &color);
void paintLiveFullScreenGlyph(QPainter &p, const QRectF &box, const QColor &color, bool exit);
