#pragma once

#include <QColor>
#include <QList>
#include <QWidget>

// The text composer's background colours: circles 48 across in rows that wrap at the width the
// widget is given, 12 apart across and down, painted in one widget. The selected circle has a
// white border 3 wide inside its edge and a thin outline round it so that it reads on a light
// page too. A click selects; with the keyboard focus the arrow keys move the selection. Its
// height follows its width. UI thread only.
class StatusSwatchGrid : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDiameter = 48;
    static constexpr int kSpacing = 12;
    static constexpr int kSelectedBorder = 3;

    StatusSwatchGrid(QList<QColor> colours, QColor outline, QWidget *parent = nullptr);

    void setSelected(int index);
    [[nodiscard]] int selected() const { return _selected; }
    [[nodiscard]] int count() const { return static_cast<int>(_colours.size()); }
    // Where swatch `index` lies for the widget's current width.
    [[nodiscard]] QRect swatchRect(int index) const;

    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    [[nodiscard]] int heightForWidth(int width) const override;
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

Q_SIGNALS:
    // The user picked swatch `index`.
    void chosen(int index);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    [[nodiscard]] int columnsFor(int width) const;

    QList<QColor> _colours;
    QColor _outline;
    int _selected = 0;
};
