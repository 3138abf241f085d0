#pragma once

#include "core/async/clock.h"

#include <QObject>
#include <QStringList>

#include <memory>

class ChatMessageField;
class ChatSendHost;
struct ChatViewDeps;

// The handlers behind a chat's message field: the other side (the peer, or a group's members) is
// told "typing" once per burst of the user's own edits and "stopped" 350 ms after the last one
// (at once when the text becomes blank, and when the view goes away so nobody keeps seeing it);
// the send button, the formatting toolbar and the field follow the text and selection. Changes
// the view makes itself (clearing after a send, a paste, an emoji, a format) tell nobody.
//
// Lives as a child of the view, on the view's clock. UI thread only.
class ChatComposerInput : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kTypingStopMs = 350;

    ChatComposerInput(const ChatViewDeps &deps, ChatSendHost &host, ChatMessageField &field, QObject *parent = nullptr);

    // Saved messages have no peer to tell.
    void setAnnouncesTyping(bool announces) { _announcesTyping = announces; }

    // Empties the field as the view's own change.
    void clear();
    // Puts `text` in the field with the caret at `caret`, as the view's own change (a chosen
    // quick reply).
    void replaceText(const QString &text, qsizetype caret) { setText(text, caret); }
    // Replaces the selection (or puts `text` at the end when there is none) and leaves the caret
    // after it.
    void insertTextAtSelection(const QString &text);
    // Always at the end, whatever the caret.
    void appendEmoji(const QString &emoji);
    // Removes the last character as the user sees it (a whole emoji sequence in one press).
    void removeLastCharacter();
    // Wraps the selection in the marker of `key` ("bold", "italic", "strikethrough",
    // "monospace") and puts the caret after the closing marker.
    void applyFormatting(const QString &key);
    // The toolbar's close: the selection collapses at its anchor.
    void closeFormattingToolbar();
    // Pictures or videos on the clipboard go to `mediaPasted`; otherwise its text is inserted.
    void paste();
    // A "typing" still standing is taken back (the view is going away).
    void takeBackTyping();

    // Re-evaluates the send button after the pending files changed.
    void syncTrailing();

Q_SIGNALS:
    void mediaPasted(const QStringList &files);

private:
    void onTextChanged();
    void checkSelection();
    void broadcastTyping(bool hasText);
    void sendTyping(bool typing);
    // Sets the field's text and a collapsed caret without it counting as the user's edit.
    void setText(const QString &text, qsizetype caret);

    const ChatViewDeps &_deps;
    ChatSendHost &_host;
    ChatMessageField &_field;
    Clock &_clock;
    std::unique_ptr<Clock::Timer> _typingStop;
    bool _announcesTyping = true;
    bool _viewEdit = false;
};
