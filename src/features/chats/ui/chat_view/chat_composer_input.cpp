/*
 * Reacts to the message field's text and selection, and edits the field on the view's behalf. The
 * results (canSend, typingSent, showFormattingToolbar) live in the host's send state, and the host
 * is notified when the button or the toolbar has to change. Programmatic text changes go through
 * setText(), whose _viewEdit flag keeps the resulting textChanged signal from being announced as
 * typing.
 */
#include "features/chats/ui/chat_view/chat_composer_input.h"

#include "core/async/exceptions.h"
#include "core/async/launch.h"
#include "core/logging/log_categories.h"
#include "data/chats/chat_repository.h"
#include "features/chats/ui/chat_view/chat_message_field.h"
#include "features/chats/ui/chat_view/chat_message_sender.h"
#include "features/chats/ui/chat_view/chat_view_deps.h"
#include "features/chats/ui/chat_view/chat_view_state.h"
#include "utils/clipboard_media_helper.h"
#include "utils/text_formatting.h"

#include <QClipboard>
#include <QDebug>
#include <QGuiApplication>
#include <QTextBoundaryFinder>
#include <QTextCursor>

ChatComposerInput::ChatComposerInput(const ChatViewDeps &deps, ChatSendHost &host, ChatMessageField &field, QObject *parent)
    : QObject(parent), _deps(deps), _host(host), _field(field), _clock(*deps.clock)
{
    connect(&_field, &QPlainTextEdit::textChanged, this, &ChatComposerInput::onTextChanged);
    connect(&_field, &QPlainTextEdit::selectionChanged, this, &ChatComposerInput::checkSelection);
    connect(&_field, &ChatMessageField::pasteRequested, this, &ChatComposerInput::paste);
}

void ChatComposerInput::onTextChanged()
{
    // Only the announcement is skipped for the view's own edits. The button and the toolbar are
    // still updated, so clear() also disables sending when no files are waiting.
    if (!_viewEdit && _announcesTyping)
        broadcastTyping(!_field.trimmedText().isEmpty());
    syncTrailing();
    checkSelection();
}

void ChatComposerInput::syncTrailing()
{
    ChatViewState &state = _host.sendState();
    const bool canSend = !_field.trimmedText().isEmpty() || !state.pendingFiles.isEmpty();
    // Without this test the host would be notified on each keystroke; now it hears only of a
    // change between sendable and not.
    if (canSend == state.canSend)
        return;
    state.canSend = canSend;
    _host.composerChanged();
}

void ChatComposerInput::checkSelection()
{
    ChatViewState &state = _host.sendState();
    const bool selected = _field.textCursor().hasSelection();
    if (selected == state.showFormattingToolbar)
        return;
    state.showFormattingToolbar = selected;
    _host.composerChanged();
}

void ChatComposerInput::broadcastTyping(bool hasText)
{
    ChatViewState &state = _host.sendState();
    // Stopped before anything else, so that a pending timer cannot send a second "stopped" after
    // the one sent below for blank text.
    if (_typingStop)
        _typingStop->stop();
    if (!hasText) {
        state.typingSent = false;
        sendTyping(false);
        return;
    }
    // Three letters typed 100 ms apart send one "typing": the first sets typingSent, the next two
    // only restart the timer, and 350 ms after the third one "stopped" goes out.
    if (!state.typingSent) {
        state.typingSent = true;
        sendTyping(true);
    }
    // The timer object is created by the first burst and reused by later ones.
    if (_typingStop) {
        _typingStop->restart();
        return;
    }
    _typingStop = _clock.singleShot(kTypingStopMs, this, [this] {
        _host.sendState().typingSent = false;
        sendTyping(false);
    });
}

void ChatComposerInput::sendTyping(bool typing)
{
    ChatRepository *repo = _deps.repository ? _deps.repository() : nullptr;
    if (!repo)
        return;
    launchGuarded(repo->setActivity(_host.sendChat(), ChatRepository::Activity::Typing, typing), QStringLiteral("chat_view: typing"));
}

void ChatComposerInput::takeBackTyping()
{
    if (_typingStop)
        _typingStop->stop();
    // Nothing is sent if no "typing" is standing, for example when the timer has already fired.
    if (!_host.sendState().typingSent)
        return;
    _host.sendState().typingSent = false;
    sendTyping(false);
}

void ChatComposerInput::setText(const QString &text, qsizetype caret)
{
    // textChanged is emitted while setPlainText() runs, so the flag must be set before it and
    // cleared only afterwards.
    _viewEdit = true;
    _field.setPlainText(text);
    QTextCursor cursor = _field.textCursor();
    // QTextCursor refuses positions outside the document, hence the limits: for a text of 5
    // characters a caret of 9 becomes 5, and -1 becomes 0.
    cursor.setPosition(static_cast<int>(qBound<qsizetype>(0, caret, text.size())));
    _field.setTextCursor(cursor);
    _viewEdit = false;
}

void ChatComposerInput::clear()
{
    setText(QString(), 0);
}

void ChatComposerInput::insertTextAtSelection(const QString &text)
{
    const QString old = _field.toPlainText();
    const QTextCursor cursor = _field.textCursor();
    const qsizetype start = cursor.selectionStart();
    const qsizetype end = cursor.selectionEnd();
    // Replacing 1 to 3 of "hello" with "XY" gives "hXYlo" and caret 3. Without a selection start
    // and end are both the caret, so nothing is cut out.
    setText(old.left(start) + text + old.mid(end), start + text.size());
}

void ChatComposerInput::appendEmoji(const QString &emoji)
{
    const QString text = _field.toPlainText() + emoji;
    setText(text, text.size());
}

void ChatComposerInput::removeLastCharacter()
{
    const QString old = _field.toPlainText();
    if (old.isEmpty())
        return;
    // An emoji can span several UTF-16 units; cutting a single unit could leave half a character
    // behind.
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, old);
    graphemes.toEnd();
    const qsizetype start = graphemes.toPreviousBoundary();
    // For "a" followed by a two-unit emoji the size is 3 and the previous boundary 1, so "a"
    // remains. A negative result means no boundary was found, and one unit is removed instead.
    const QString text = old.left(start < 0 ? old.size() - 1 : start);
    setText(text, text.size());
}

void ChatComposerInput::applyFormatting(const QString &key)
{
    const QTextCursor cursor = _field.textCursor();
    const int start = cursor.selectionStart();
    const int end = cursor.selectionEnd();
    if (start < 0 || end < 0 || start == end)
        return;
    const QString text = TextFormatting::wrapTextWithFormatting(_field.toPlainText(), start, end, key);
    // Counts one character for each of the two markers: a selection from 0 to 5 puts the caret at
    // 7. setText() limits it to the text's length.
    setText(text, end + 2);
    _host.sendState().showFormattingToolbar = false;
    _host.composerChanged();
}

void ChatComposerInput::closeFormattingToolbar()
{
    QTextCursor cursor = _field.textCursor();
    // setPosition() moves the anchor along by default, which drops the selection: one dragged from
    // 2 to 6 leaves the caret at 2.
    cursor.setPosition(cursor.anchor());
    _field.setTextCursor(cursor);
    _host.sendState().showFormattingToolbar = false;
    _host.composerChanged();
}

void ChatComposerInput::paste()
{
    try {
        const QStringList media = ClipboardMediaHelper::readMediaFiles();
        // Media win over text: if the clipboard holds both, only the files are passed on.
        if (!media.isEmpty()) {
            Q_EMIT mediaPasted(media);
            return;
        }
        const QString text = QGuiApplication::clipboard()->text();
        if (!text.isEmpty())
            insertTextAtSelection(text);
    } catch (...) {
        // Caught here because paste() runs as a slot, and Qt does not support exceptions that
        // leave a slot.
        qCDebug(lcChats).noquote() << QStringLiteral("Clipboard paste failed: ") + describeException(std::current_exception());
    }
}
