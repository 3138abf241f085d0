#pragma once

#include <QLabel>

// A label that shows its text in at most `maxLines` lines of whatever width it is given, the last
// one ending in an ellipsis when more follows; text() keeps the whole text. It asks for no
// width of its own, so a long text never widens its row.
class ClampedLabel : public QLabel {
    Q_OBJECT
public:
    ClampedLabel(const QString &text, int maxLines, QWidget *parent = nullptr);

    // The lines shown at `width`.
    [[nodiscard]] QStringList linesAt(int width) const;

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;
    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    [[nodiscard]] int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int _maxLines;
};
