/*
 * A plain text editor that sets its own height from the number of lines it holds and turns some
 * keys into requests. A change of the document's size leads to updateHeight(), which counts lines,
 * fixes the height and switches the scroll bar. Sending and pasting are only signalled; the text
 * is left as it is.
 */
#include "features/chats/ui/chat_view/chat_message_field.h"

#include "widgets/composer_enter_key.h"
#include "widgets/desktop_typography.h"

#include <QAbstractTextDocumentLayout>
#include <QKeyEvent>
#include <QTextBlock>
#include <QTextLayout>

namespace {
constexpr int kVerticalPadding = 12;
constexpr int kSidePadding = 4;
} // namespace

ChatMessageField::ChatMessageField(bool dark, QWidget *parent) : QPlainTextEdit(parent)
{
    setObjectName(QStringLiteral("ChatMessageField"));
    const QColor ink = dark ? QColor(Qt::white) : QColor::fromRgbF(0, 0, 0, 0.87);
    setFont(DesktopTypography::_sans(ink, 400, kFontPx).font);
    setPlaceholderText(QStringLiteral("Type a message"));
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setTabChangesFocus(true);
    // Together with the transparent base colour below, this lets the composer's background show
    // through.
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    setViewportMargins(kSidePadding, 0, kSidePadding, 0);
    // This gives 9 px, which sizeHint() reads back from the document and adds above and below the
    // lines.
    document()->setDocumentMargin(kVerticalPadding / 2.0 + 3);
    QPalette p = palette();
    p.setColor(QPalette::Base, Qt::transparent);
    p.setColor(QPalette::Text, ink);
    p.setColor(QPalette::PlaceholderText, dark ? QColor::fromRgbF(1, 1, 1, 0.38) : QColor(0x66, 0x77, 0x81));
    setPalette(p);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this, [this] { updateHeight(); });
    updateHeight();
}

int ChatMessageField::lineHeight() const
{
    return fontMetrics().lineSpacing();
}

int ChatMessageField::visibleLines() const
{
    return _lines;
}

QSize ChatMessageField::sizeHint() const
{
    const int margin = qRound(document()->documentMargin());
    // With a line spacing of 20, one line gives 20 + 18 = 38 and four give 98.
    return {200, _lines * lineHeight() + 2 * margin};
}

// Counts lines as wrapped, not just paragraphs; a block not laid out yet counts as one. Five lines
// give a height of four and a scroll bar.
void ChatMessageField::updateHeight()
{
    int lines = 0;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next())
        lines += qMax(1, block.layout() ? block.layout()->lineCount() : 1);
    const int wanted = qBound(1, lines, kMaxLines);
    // Beyond four lines the field scrolls; below, it grows and a scroll bar would only flicker.
    setVerticalScrollBarPolicy(lines > kMaxLines ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    // The height is compared as well as the line count, because the first call finds _lines
    // already 1 but no height fixed yet.
    if (wanted == _lines && height() == sizeHint().height())
        return;
    _lines = wanted;
    setFixedHeight(sizeHint().height());
    updateGeometry();
}

// Keys handled here return before the base class, which would otherwise also insert the line break
// or paste.
void ChatMessageField::keyPressEvent(QKeyEvent *event)
{
    switch (composerEnterKeyOf(*event)) {
    case ComposerEnterKey::submit:
        Q_EMIT sendRequested();
        return;
    case ComposerEnterKey::newLine:
        insertPlainText(QStringLiteral("\n"));
        return;
    case ComposerEnterKey::other:
        break;
    }
    // The keypad flag is dropped before the exact comparison. Ctrl+Shift+V matches neither case
    // and goes to the base class.
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    // The view pastes: pictures and files from the clipboard as well as text.
    if (event->key() == Qt::Key_V && (mods == Qt::ControlModifier || mods == Qt::MetaModifier)) {
        Q_EMIT pasteRequested();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}
