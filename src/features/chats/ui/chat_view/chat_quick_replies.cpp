/*
 * Offers quick replies while the composer's text and caret call for them, and puts the chosen one
 * into the text. Each change of text or caret is matched against the loaded replies, and render()
 * then shows, places or hides the list. Loading ends in the same matching step, so it does not
 * matter whether the user or the replies come first.
 */
#include "features/chats/ui/chat_view/chat_quick_replies.h"

#include "core/async/exceptions.h"
#include "core/async/launch.h"
#include "core/logging/log_categories.h"
#include "features/chats/ui/chat_view/chat_composer_input.h"
#include "features/chats/ui/chat_view/chat_view_deps.h"
#include "utils/quick_reply_matching.h"
#include "widgets/quick_reply_suggestion_list.h"

#include <QDebug>
#include <QEvent>
#include <QPlainTextEdit>

ChatQuickReplies::ChatQuickReplies(const ChatViewDeps &deps, QWidget &host, QPlainTextEdit &field, ChatComposerInput &input, bool dark)
    : QObject(&host), _deps(deps), _host(host), _field(field), _input(input), _list(new QuickReplySuggestionList(dark, &host))
{
    _list->hide();
    connect(_list, &QuickReplySuggestionList::chosen, this, &ChatQuickReplies::insertQuickReply);
    connect(&_field, &QPlainTextEdit::textChanged, this, &ChatQuickReplies::matchComposer);
    // Moving the caret without typing can also change what matches.
    connect(&_field, &QPlainTextEdit::cursorPositionChanged, this, &ChatQuickReplies::matchComposer);
    _host.installEventFilter(this);
}

QCoro::Task<> ChatQuickReplies::loadQuickReplies()
{
    QPointer<ChatQuickReplies> self(this);
    if (!_deps.quickReplies.load)
        co_return;
    QList<QuickReply> loaded;
    try {
        loaded = co_await _deps.quickReplies.load();
    } catch (...) {
        const QString failure = describeException(std::current_exception());
        qCDebug(lcChats).noquote() << QStringLiteral("Error loading quick replies: ") + failure;
        if (!self)
            co_return;
        // After a failed load no earlier replies are offered either.
        _quickReplies.clear();
        hideSuggestions();
        co_return;
    }
    if (!self)
        co_return;
    _quickReplies = loaded;
    // A "/" typed while the list was on its way is answered now.
    matchComposer();
}

void ChatQuickReplies::matchComposer()
{
    if (_inserting)
        return;
    const std::optional<QList<QuickReply>> found =
        QuickReplyMatching::suggestionsFor(_field.toPlainText(), _field.textCursor().position(), _quickReplies);
    _filtered = found.value_or(QList<QuickReply>());
    // No match and an empty match are treated alike: the list is hidden.
    _show = found && !found->isEmpty();
    render();
}

void ChatQuickReplies::hideSuggestions()
{
    _show = false;
    render();
}

void ChatQuickReplies::insertQuickReply(const QuickReply &reply)
{
    const QuickReplyMatching::Insertion result = QuickReplyMatching::insert(_field.toPlainText(), _field.textCursor().position(), reply);
    // Replacing the text fires the field's change signals, which would run matchComposer() in the
    // middle of the insertion; the flag holds it off.
    _inserting = true;
    _input.replaceText(result.text, result.caret);
    _inserting = false;
    if (result.recordsUsage && _deps.quickReplies.recordUsage) {
        // Catches what the call throws before there is a task to launch. Either way the inserted
        // text stays, as counting the use is secondary.
        try {
            launchGuarded(_deps.quickReplies.recordUsage(reply.id), QStringLiteral("Error recording quick reply usage"));
        } catch (...) {
            qCDebug(lcChats).noquote() << QStringLiteral("Error recording quick reply usage: ") + describeException(std::current_exception());
        }
    }
    // Hidden even when the inserted message holds a "/" itself.
    hideSuggestions();
    _field.setFocus();
}

void ChatQuickReplies::render()
{
    if (!isShowing()) {
        _list->hide();
        return;
    }
    _list->setReplies(_filtered);
    const int height = _list->sizeHint().height();
    // The list draws its shadow in an 8-px margin of its own, outside the panel's place.
    constexpr int kShadow = 8;
    // The widget is larger than the visible panel by the shadow on each side. With a side margin
    // of 16 it starts at x = 8 and is 16 px wider than the panel, which itself starts at 16. Its
    // bottom edge lies 8 px below the panel's, which ends kBottomOffset above the host's lower
    // edge.
    _list->setGeometry(kSideMargin - kShadow, _host.height() - kBottomOffset - height + kShadow, _host.width() - 2 * kSideMargin + 2 * kShadow,
                       height);
    _list->show();
    // Keeps the list above the host's other children, which it overlaps.
    _list->raise();
}

bool ChatQuickReplies::eventFilter(QObject *watched, QEvent *event)
{
    // The place is computed from the host's size, so a list on show must be laid out again.
    if (watched == &_host && event->type() == QEvent::Resize && isShowing())
        render();
    return QObject::eventFilter(watched, event);
}
