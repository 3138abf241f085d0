#pragma once

#include <QColor>
#include <QMargins>
#include <QToolButton>

// A flat button whose only chrome is a rounded fill under the pointer, over its glyph, its text,
// or its glyph above its text (as its tool button style says), the text in one ink. Painted: the
// empty chat pane's actions and its shortcuts hint's buttons come with every empty pane, and a
// style sheet on each sent it through Qt's style-sheet engine.
class FlatHoverButton : public QToolButton {
    Q_OBJECT
public:
    struct Look {
        QColor ink;
        QColor hoverFill;
        qreal radius = 12;
        QMargins padding;
    };

    explicit FlatHoverButton(const Look &look, QWidget *parent = nullptr);

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    [[nodiscard]] bool showsIcon() const;
    [[nodiscard]] bool showsText() const;

    Look _look;
};
