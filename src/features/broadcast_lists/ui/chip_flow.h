#pragma once

#include <QWidget>

// Chips laid out in wrapping rows and painted in one widget: each a rounded pill with an optional
// initial in a circle, its label and an optional close mark. A click on a close mark asks to
// remove that chip. Its height follows its width. UI thread only.
class ChipFlow : public QWidget {
    Q_OBJECT
public:
    struct Chip {
        QString label;
        bool withInitial = false; // the label's first character, upper case, in a circle
    };

    explicit ChipFlow(bool closable, QWidget *parent = nullptr);

    void setChips(QList<Chip> chips);
    [[nodiscard]] const QList<Chip> &chips() const { return _chips; }
    [[nodiscard]] QStringList labels() const;
    // Where chip `index` and its close mark lie for the current width.
    [[nodiscard]] QRect chipRect(int index) const;
    [[nodiscard]] QRect closeRect(int index) const;

    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    [[nodiscard]] int heightForWidth(int width) const override;
    [[nodiscard]] QSize sizeHint() const override;

Q_SIGNALS:
    void removeRequested(int index);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    [[nodiscard]] QList<QRect> layoutFor(int width) const;
    [[nodiscard]] int chipWidth(const Chip &chip) const;

    bool _closable;
    QList<Chip> _chips;
    QList<QRect> _rects;
};
