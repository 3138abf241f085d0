#pragma once

#include <QPlainTextEdit>
#include <QString>
#include <QTimer>

// A text of any length shown whole, read-only, selectable and scrollable. The plain text view
// lays out only the lines in sight; the text is handed to it a slice per event-loop turn, each
// line no longer than kLineChars (a longer one is split at a blank or a grapheme boundary), so
// neither a megabyte on one line nor millions of characters ever hold the UI thread for long.
class FullTextView : public QPlainTextEdit {
    Q_OBJECT
public:
    static constexpr qsizetype kLineChars = 1000;
    static constexpr qsizetype kSliceChars = 64 * 1024;
    static constexpr int kTallHint = 4096;

    explicit FullTextView(QString text, QWidget *parent = nullptr);

    // The text this view shows, whole.
    [[nodiscard]] const QString &fullText() const { return _text; }
    // True once every slice is in the view.
    [[nodiscard]] bool isComplete() const { return _fed >= _text.size(); }
    // As tall as whatever holds it allows: a long text fills the card it opens in.
    [[nodiscard]] QSize sizeHint() const override { return {QPlainTextEdit::sizeHint().width(), kTallHint}; }

Q_SIGNALS:
    void completed();

private:
    void feedSlice();

    QString _text;
    qsizetype _fed = 0;
    QTimer _feeder;
};

// Opens `text` whole in a FullTextView in the centred modal "Message" over the window of `context`.
void openFullTextModal(QWidget *context, const QString &text);
