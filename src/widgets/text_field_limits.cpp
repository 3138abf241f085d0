/*
 * Attaches length, height and digit rules to existing text fields through their textChanged
 * signals. The handlers that rewrite the text trigger that signal again, and they stop there
 * because the corrected text passes their first check.
 */
#include "widgets/text_field_limits.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextBlock>

namespace TextFieldLimits {

void limitLength(QPlainTextEdit *field, int limit)
{
    QObject::connect(field, &QPlainTextEdit::textChanged, field, [field, limit] {
        const QString text = field->toPlainText();
        if (text.size() <= limit)
            return;
        QTextCursor cursor = field->textCursor();
        // Read before setPlainText, which sends the cursor to the start. With limit 5, typing X
        // into "abcde" after "ab" gives "abXcd" with the cursor still at 3.
        const int position = std::min(cursor.position(), limit);
        field->setPlainText(text.left(limit));
        cursor = field->textCursor();
        cursor.setPosition(position);
        field->setTextCursor(cursor);
    });
}

void growWithLines(QPlainTextEdit *field, int maxLines)
{
    // Counts wrapped lines, not just paragraphs; a block not laid out yet counts as one. With
    // maxLines 5 and 7 lines of 16 px, the text part is 80 px. maxLines must be at least 1 for the
    // clamp to hold.
    const auto fit = [field, maxLines] {
        const int lineHeight = field->fontMetrics().lineSpacing();
        int lines = 0;
        for (QTextBlock block = field->document()->begin(); block.isValid(); block = block.next())
            lines += std::max(1, block.layout() ? block.layout()->lineCount() : 1);
        const int shown = std::clamp(lines, 1, maxLines);
        const int frame = static_cast<int>(field->document()->documentMargin() * 2) + field->frameWidth() * 2;
        field->setFixedHeight(shown * lineHeight + frame + 4);
    };
    QObject::connect(field, &QPlainTextEdit::textChanged, field, fit);
    // Sets the height for the text already present, before any change arrives.
    fit();
}

QLabel *characterCounter(QLineEdit *field, int limit)
{
    // Has no parent yet, so the caller must place it in a layout or delete it. It only displays
    // the length and does not enforce the limit.
    auto *counter = new QLabel;
    counter->setAlignment(Qt::AlignRight);
    const auto count = [counter, limit](const QString &text) { counter->setText(QStringLiteral("%1/%2").arg(text.size()).arg(limit)); };
    count(field->text());
    QObject::connect(field, &QLineEdit::textChanged, counter, count);
    return counter;
}

void digitsOnly(QLineEdit *field)
{
    field->setInputMethodHints(Qt::ImhDigitsOnly);
    // A validator would refuse a pasted "12 s" whole; keeping its digits is kinder.
    QObject::connect(field, &QLineEdit::textChanged, field, [field](const QString &text) {
        QString digits;
        qsizetype before = 0; // digits left of the cursor, to put it back where it was
        const int cursor = field->cursorPosition();
        for (qsizetype i = 0; i < text.size(); ++i) {
            const QChar c = text.at(i);
            // Compares with ASCII digits because QChar::isDigit would also accept digits of other
            // scripts.
            if (c >= u'0' && c <= u'9') {
                digits.append(c);
                if (i < cursor)
                    ++before;
            }
        }
        if (digits == text)
            return;
        // setText moves the cursor to the end, hence the count: "1a2" with the cursor after "a"
        // becomes "12" with the cursor at 1.
        field->setText(digits);
        field->setCursorPosition(static_cast<int>(before));
    });
}

} // namespace TextFieldLimits
