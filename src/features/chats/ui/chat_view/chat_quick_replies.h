#pragma once

#include "core/models/quick_reply.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>

class ChatComposerInput;
struct ChatViewDeps;
class QPlainTextEdit;
class QuickReplySuggestionList;
class QWidget;

// Quick replies in a chat's composer: loaded once, offered in a floating list over the bottom of
// `host` while the text before the caret holds a "/" query, and put in the query's place when one
// is chosen (counted as used on the service). Follows the field's text and caret by itself, so
// the composer knows nothing of it. Owned by the view; `deps` must outlive it. UI thread.
class ChatQuickReplies : public QObject {
    Q_OBJECT
public:
    static constexpr int kSideMargin = 16;
    static constexpr int kBottomOffset = 70; // just above the composer

    // `input` puts a chosen reply into `field` without it counting as the user's typing.
    ChatQuickReplies(const ChatViewDeps &deps, QWidget &host, QPlainTextEdit &field, ChatComposerInput &input, bool dark);

    // GET /quick-replies; a failure leaves none (no toast). Never fails.
    QCoro::Task<> loadQuickReplies();
    void insertQuickReply(const QuickReply &reply);

    [[nodiscard]] const QList<QuickReply> &quickReplies() const { return _quickReplies; }
    [[nodiscard]] bool isShowing() const { return _show && !_filtered.isEmpty(); }
    [[nodiscard]] const QList<QuickReply> &suggestions() const { return _filtered; }
    [[nodiscard]] QuickReplySuggestionList *suggestionList() const { return _list; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void matchComposer();
    void hideSuggestions();
    void render();

    const ChatViewDeps &_deps;
    QWidget &_host;
    QPlainTextEdit &_field;
    ChatComposerInput &_input;
    QuickReplySuggestionList *_list;
    QList<QuickReply> _quickReplies;
    QList<QuickReply> _filtered;
    bool _show = false;
    bool _inserting = false;
};
