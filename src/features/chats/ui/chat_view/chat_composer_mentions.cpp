/*
 * Keeps the mention list in step with the field and puts the chosen member's token into the text.
 * Changes of text or caret ask the layer for new suggestions, and a choice goes through
 * ChatComposerInput, which marks it as the view's own edit.
 */
#include "features/chats/ui/chat_view/chat_composer_mentions.h"

#include "features/chats/ui/chat_view/chat_composer_input.h"
#include "features/chats/ui/chat_view/chat_mention_list.h"
#include "features/chats/ui/chat_view/chat_message_field.h"
#include "features/chats/ui/chat_view/chat_view_state.h"
#include "utils/mention_utils.h"

#include <QTextCursor>

ChatComposerMentions::ChatComposerMentions(const ChatKindLayer &layer, const ChatViewState &state, ChatMessageField &field,
                                           ChatComposerInput &input, ChatMentionList &list, QObject *parent)
    : QObject(parent), _layer(layer), _state(state), _field(field), _input(input), _list(list)
{
    connect(&_field, &QPlainTextEdit::textChanged, this, &ChatComposerMentions::update);
    connect(&_field, &QPlainTextEdit::cursorPositionChanged, this, &ChatComposerMentions::update);
    connect(&_list, &ChatMentionList::chosen, this, &ChatComposerMentions::insert);
}

qsizetype ChatComposerMentions::caret() const
{
    // The selection's base: where the user put the caret before extending it.
    return _field.textCursor().anchor();
}

void ChatComposerMentions::update()
{
    // One keystroke can lead here twice, through the text and the caret signal; the list depends
    // only on the current field and state, so the order does not matter.
    _list.setSuggestions(_layer.mentionSuggestions(_field.toPlainText(), caret(), _state.currentUserId));
}

void ChatComposerMentions::insert(const MentionSuggestion &member)
{
    const MentionUtils::Insertion inserted = MentionUtils::insertMentionAtCaret(caret(), _field.toPlainText(), member.token);
    _input.replaceText(inserted.text, inserted.caret);
    // Must come last: replaceText() changes the field, which runs update() and may fill the list
    // again.
    _list.setSuggestions({});
}
