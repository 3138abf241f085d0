#pragma once

#include <QObject>

class ChatComposerInput;
class ChatKindLayer;
class ChatMentionList;
class ChatMessageField;
struct ChatViewState;
struct MentionSuggestion;

// Mentions in a group's composer: after every change of the field's text or caret the list shows
// the members the group's layer offers for the "@" word at the caret; choosing one replaces that
// word by "@<token> " with the caret after the blank. The token travels inside the body as typed;
// putting it in tells the group nothing (it is the view's own edit). UI thread only; a child of
// the view, which owns the layer, the field, the input and the list.
class ChatComposerMentions : public QObject {
    Q_OBJECT
public:
    ChatComposerMentions(const ChatKindLayer &layer, const ChatViewState &state, ChatMessageField &field, ChatComposerInput &input,
                         ChatMentionList &list, QObject *parent = nullptr);

    // Recomputes the list from the field's text and caret.
    void update();
    void insert(const MentionSuggestion &member);

private:
    [[nodiscard]] qsizetype caret() const;

    const ChatKindLayer &_layer;
    const ChatViewState &_state;
    ChatMessageField &_field;
    ChatComposerInput &_input;
    ChatMentionList &_list;
};
