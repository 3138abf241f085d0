#pragma once

#include <QColor>
#include <QObject>
#include <QPainterPath>
#include <QPointF>

class QVariantAnimation;

// The press ripple every clickable surface of the shell shares (rail entries, list rows,
// chevrons, menu rows, filter pills): a disc that grows from the press point over the shape and
// fades out. The owner paints it in its paint pass and repaints on changed().
class InkRipple : public QObject {
    Q_OBJECT
public:
    explicit InkRipple(QObject *parent = nullptr);

    // Starts a ripple at `center`, clipped to `shape`, in `color`.
    void start(QPointF center, const QPainterPath &shape, const QColor &color);
    [[nodiscard]] bool isActive() const;
    void paint(class QPainter &painter) const;

    // The press colours of the shell: white at 8 % on dark surfaces, black at 6 % on light ones.
    [[nodiscard]] static QColor pressColor(bool dark);

Q_SIGNALS:
    void changed();

private:
    QVariantAnimation *_animation;
    QPointF _center;
    QPainterPath _shape;
    QColor _color;
    double _progress = 1.0;
};
