#pragma once

#include <QHash>
#include <QLabel>

// A word-wrapped label that remembers its height at each width it was asked about. While a window
// settles, its layouts ask a label's heightForWidth() dozens of times at a handful of widths, and
// QLabel lays the whole text out again for every question (a rich text, its whole document): on
// the sign-in screen that was a seventh of the work before the first frame. The answers are
// dropped when the text, how it is set (format, alignment, wrapping, margin, indent), the font, the
// style or the margins change.
class WrappedLabel : public QLabel {
    Q_OBJECT
public:
    explicit WrappedLabel(QWidget *parent = nullptr);
    explicit WrappedLabel(const QString &text, QWidget *parent = nullptr);

    [[nodiscard]] int heightForWidth(int width) const override;

protected:
    bool event(QEvent *event) override;

private:
    struct Setting {
        QString text;
        Qt::TextFormat format = Qt::AutoText;
        Qt::Alignment alignment;
        bool wordWrap = false;
        int margin = 0;
        int indent = 0;
        bool operator==(const Setting &) const = default;
    };
    [[nodiscard]] Setting setting() const;

    mutable Setting _measured;
    mutable QHash<int, int> _heights;
};
