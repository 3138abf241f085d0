#pragma once

#include <QStringList>
#include <QTimer>
#include <QWidget>

// A grid of emoji painted in one widget (never a widget per emoji): square cells in a fixed
// number of columns, as wide as the widget allows, rows as many as the list needs. Put it in a
// scroll area: it paints only the cells of the exposed area. A click on a cell reports it; a
// right-click or a long press on a cell that has variants asks for them.
class EmojiGridView : public QWidget {
    Q_OBJECT
public:
    struct Look {
        int columns = 10;
        int spacing = 0;     // between cells and around the grid
        int emojiSize = 28;  // the largest glyph size; smaller cells draw smaller glyphs
        int cornerRadius = 0; // of the hover and press highlight
        QColor highlight;    // the hovered cell's fill; invalid: none
    };

    static constexpr int kLongPressMs = 450;

    explicit EmojiGridView(Look look, QWidget *parent = nullptr);

    void setEmoji(QStringList emoji);
    [[nodiscard]] const QStringList &emoji() const { return _emoji; }
    // Cells marked here get a small corner mark and answer a long press or right-click.
    void setHasVariants(QList<bool> flags);

    [[nodiscard]] int cellSize() const;
    // The cell of `index` in widget coordinates; empty when out of range.
    [[nodiscard]] QRect cellRect(int index) const;
    [[nodiscard]] int indexAt(QPoint pos) const;

    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    [[nodiscard]] int heightForWidth(int width) const override;
    [[nodiscard]] QSize sizeHint() const override;

    // The colour-emoji font at `pixelSize`.
    [[nodiscard]] static QFont emojiFont(int pixelSize);

Q_SIGNALS:
    void emojiClicked(int index);
    void variantsRequested(int index);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    [[nodiscard]] int cellSizeFor(int width) const;
    [[nodiscard]] bool hasVariants(int index) const;
    void setHovered(int index);

    Look _look;
    QStringList _emoji;
    QList<bool> _variants;
    int _hovered = -1;
    int _pressed = -1;
    bool _longPressed = false;
    QTimer _longPress;
};
