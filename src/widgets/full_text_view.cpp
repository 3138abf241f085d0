/*
 * Shows a long text by appending it to the document in slices. The constructor feeds the first
 * slice itself, then the zero-interval timer calls feedSlice() again until `_fed`, an offset into
 * the source text, reaches the end. A text that fits in one slice completes inside the
 * constructor, before anyone can connect to completed(), so callers should ask isComplete() first.
 */
#include "widgets/full_text_view.h"

#include "utils/text_cap.h"
#include "widgets/centred_modal.h"
#include "widgets/desktop_typography.h"
#include "widgets/theme_brightness.h"

#include <QTextCursor>

namespace {
constexpr int kModalWidth = 640;
constexpr double kModalHeightFraction = 0.8;
} // namespace

FullTextView::FullTextView(QString text, QWidget *parent) : QPlainTextEdit(parent), _text(std::move(text))
{
    setObjectName(QStringLiteral("FullTextView"));
    setReadOnly(true);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setUndoRedoEnabled(false);
    setFrameShape(QFrame::NoFrame);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setFont(DesktopTypography::sansFont(400, 14.5));
    _feeder.setInterval(0);
    connect(&_feeder, &QTimer::timeout, this, &FullTextView::feedSlice);
    feedSlice();
}

void FullTextView::feedSlice()
{
    QString slice;
    // The limit is tested before a line is added, so a slice may run past it by its last line.
    while (_fed < _text.size() && slice.size() < kSliceChars) {
        const qsizetype end = displayLineEnd(_text, _fed, kLineChars);
        // Tests `_fed`, not the slice, so a later slice also starts on a new line.
        if (_fed > 0)
            slice.append(u'\n');
        slice.append(QStringView(_text).mid(_fed, end - _fed));
        // A newline in the source is stepped over, since the next line brings its own break; a
        // split inside a long line skips nothing.
        _fed = end < _text.size() && _text.at(end) == u'\n' ? end + 1 : end;
    }
    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(slice);
    if (!isComplete()) {
        _feeder.start();
        return;
    }
    _feeder.stop();
    Q_EMIT completed();
}

void openFullTextModal(QWidget *context, const QString &text)
{
    if (!context)
        return;
    auto *view = new FullTextView(text);
    const bool dark = isDarkContext(context);
    view->setStyleSheet(QStringLiteral("QPlainTextEdit#FullTextView { background: transparent; color: %1; padding: 12px 16px; }")
                            .arg(dark ? QStringLiteral("#E9EDEF") : QStringLiteral("#111B21")));
    view->setMinimumHeight(240);
    openDesktopCenterModal(context, QStringLiteral("Message"), view, kModalWidth, kModalHeightFraction);
}
