#pragma once

#include <QColor>
#include <QImage>
#include <QWidget>

// The faint doodle pattern behind message lists and the empty pane. It fills its parent, never
// takes the pointer, and paints the whole area from one tile cached per brightness and pixel
// ratio: the packaged doodle image when there is one, else a pattern of circles of our own.
class CorvessaDoodleBackground : public QWidget {
    Q_OBJECT
public:
    explicit CorvessaDoodleBackground(bool dark, QWidget *parent = nullptr);

    static constexpr double kDarkOpacity = 0.06888;
    static constexpr double kLightOpacity = 0.08736;
    // The procedural pattern repeats every 80 px from (-20, -20).
    static constexpr int kPatternStep = 80;

    // The tile for a brightness and pixel ratio (the image or the procedural pattern), already
    // through the dark filter, at full strength.
    [[nodiscard]] static QImage tile(bool dark, double devicePixelRatio);
    // Paints the background over `area` (its top-left is the pattern's origin side).
    static void paintArea(QPainter &painter, const QRect &area, bool dark);
    // One period of the background with `under` filled beneath the doodle and `over` laid on it.
    // Everything but the doodle is uniform, so `paintComposed` with it paints what filling
    // `under`, `paintArea` and filling `over` paint, at the cost of one pattern fill and with no
    // picture of the area's size.
    [[nodiscard]] static QImage composedTile(bool dark, double devicePixelRatio, const QColor &under, const QColor &over);
    static void paintComposed(QPainter &painter, const QRect &area, const QImage &composed);
    // The packaged image's path (the procedural pattern stands in without it).
    [[nodiscard]] static QString imagePath();

    // The tint a chat view lays over the doodle behind its message list, from the theme's surface
    // and scaffold colours.
    [[nodiscard]] static QColor chatMessageAreaOverlay(const QColor &surface, const QColor &scaffold, bool dark, bool dragging);

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool _dark;
};
