#pragma once

#include <QString>
#include <QStringView>

// A peer decides how long a message, a name or a caption is, and a text of megabytes takes the
// UI thread minutes to shape. Everything that lays out, measures, elides or scans a text a peer
// wrote cuts it here first, so that work is bounded whatever arrives; the whole text stays in
// the message (copy, forward and "Read more" use it). Pure functions, any thread.

// The most UTF-16 code units of one text a bubble, a card, a row or a label works on.
inline constexpr qsizetype kDisplayTextCap = 2000;

// The most code units of a text shown on one line (a name, a title, a list preview): the widest
// line shows a couple of hundred characters, and measuring a line of colour emoji decodes each
// emoji's picture again.
inline constexpr qsizetype kLineTextCap = 200;

// True when `text` is longer than `limit` and capDisplayText cuts it.
[[nodiscard]] inline bool exceedsDisplayCap(QStringView text, qsizetype limit = kDisplayTextCap)
{
    return text.size() > limit;
}

// `text` itself (no copy) when it holds at most `limit` code units; else its start, cut at the
// last grapheme boundary at or before `limit`, so a surrogate pair, a combining sequence or an
// emoji joined with modifiers is never split. Only the first `limit` units or so are read.
[[nodiscard]] QString capDisplayText(const QString &text, qsizetype limit = kDisplayTextCap);

// `text` when it holds at most `longest` code units; else its start of at most `kept` units, cut
// at a grapheme boundary, and "...": the previews' and toasts' shortening, which never leaves half
// an emoji behind.
[[nodiscard]] QString shortenWithDots(const QString &text, qsizetype longest, qsizetype kept);

// capDisplayText(text, kLineTextCap * lines), followed by "…" when it was cut: a text for
// `lines` lines at most, which a width may elide further.
[[nodiscard]] QString capLineText(const QString &text, int lines = 1);

// Where the display line that starts at `from` ends: at the next "\n" (which the next line then
// skips) when it comes within `maxChars`, else at the last blank (after it) or, with none, the last grapheme boundary within
// `maxChars`. A view that lays its text out line by line splits an unbroken megabyte with it.
// Reads at most `maxChars` units or so past `from`.
[[nodiscard]] qsizetype displayLineEnd(QStringView text, qsizetype from, qsizetype maxChars);
