#pragma once

#include <QHash>
#include <QList>
#include <QRect>
#include <QString>
#include <QTextLayout>
#include <QWidget>

// A short word-wrapped text with links in it ("By continuing, you agree to our Terms of Service
// and Privacy Policy."), painted from one text layout. QLabel shows such a line as rich text: an
// HTML document parsed, then laid out whole again for each size question a settling layout asks,
// which was a tenth of the sign-in screen's work before its first frame. Here the text is shaped
// once per font and only broken into lines again for a new width; heights are kept per width.
// Links take the palette's link colour, underlined; the rest takes the foreground colour (a style
// sheet's "color"). A click on a link emits linkActivated() with its address.
class LinkedText : public QWidget {
    Q_OBJECT
public:
    struct Run {
        QString text;
        QString link; // empty for plain text
    };

    explicit LinkedText(QList<Run> runs, QWidget *parent = nullptr);

    [[nodiscard]] QString text() const;
    void setAlignment(Qt::Alignment alignment);

    // Where each link is drawn, in order, in the widget's coordinates (a link broken over two lines
    // gives its first line's part).
    [[nodiscard]] QList<QRect> linkAreas() const;

    [[nodiscard]] bool hasHeightForWidth() const override;
    [[nodiscard]] int heightForWidth(int width) const override;
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

Q_SIGNALS:
    void linkActivated(const QString &link);

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    // Breaks the text into lines `width` wide (any width when negative) and returns their height.
    int layOut(int width) const;
    void restyle();
    [[nodiscard]] int linkAt(const QPoint &point) const;
    [[nodiscard]] QRect linkArea(int index) const;

    struct Link {
        int start = 0; // its first character in the whole text
        int length = 0;
        QString address;
    };

    QList<Link> _links;
    mutable QTextLayout _layout;
    mutable int _laidOutWidth = -1; // the line width of the lines made last; -1 before any
    mutable QHash<int, int> _heights;
    int _pressedLink = -1;
};
