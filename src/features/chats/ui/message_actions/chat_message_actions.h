#pragma once

#include "core/async/clock.h"
#include "core/models/message.h"
#include "features/chats/ui/message_actions/shown_message_key.h"
#include "widgets/batch_selection_manager.h"
#include "widgets/history/message_bubble.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>

#include <memory>
#include <optional>

class ChatPinnedBar;
class ChatReplyBar;
class ChatRepository;
class HistoryListWidget;
class MessageSelectionToolbar;
class Preferences;
struct ChatViewDeps;
class QVariantAnimation;
class QWidget;
struct ChatViewInputs;
struct ChatViewState;

// What a chat view does to its messages one at a time and in a selection: reply, edit, pin,
// react (at once, undone when the service refuses), delete (with its dialog), forward, select,
// and jump to a message with a short highlight; each request names the view's chat, so a group's
// messages take the group's paths. It also builds every bubble's actions and opens the bubble's
// menu.
//
// It reads and writes the view's state (`messages`, `replyingTo`, `highlightedMessageId`) and
// owns the selection, the reply bar, the pinned-message bar and the selection bar, which the view
// places. The pinned message is the one remembered for the chat in the preferences. After each
// change it emits the signal that names what to repaint. Results that arrive after the view has
// gone change nothing; toasts show only while the view is on screen. Each operation finds its
// message by id when its answer arrives, so several may run at once.
//
// `deps`, `state`, `inputs`, `view` and `history` must outlive it (the view owns it).
class ChatMessageActions : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kHighlightMs = 2000;
    static constexpr int kJumpMs = 300;

    ChatMessageActions(const ChatViewDeps &deps, ChatViewState &state, const ChatViewInputs &inputs, QWidget *view, HistoryListWidget *history);
    ~ChatMessageActions() override;

    // The actions a bubble of `message` gets.
    [[nodiscard]] MessageBubbleCallbacks callbacksFor(const Message &message);
    // A bubble action that runs `action(message, args...)` on `message` as the window holds it
    // when the action runs (the bubble may be older than the window); nothing once the window no
    // longer holds it or these actions are gone. Rows keep the message's key, not a copy of it.
    template <typename Action>
    [[nodiscard]] auto onShownMessage(const Message &message, Action action)
    {
        return [self = QPointer<ChatMessageActions>(this), key = ShownMessageKey(message), action](const auto &...args) {
            if (!self)
                return;
            if (const Message *shown = self->findShown(key)) {
                const Message found = *shown; // the action may change the window
                action(found, args...);
            }
        };
    }
    void openMenu(const Message &message, QPoint globalPos, bool isMine);

    // ---- Single messages ----
    void setReply(const Message &message);
    void clearReply();
    QCoro::Task<> editMessage(Message message, QString text);
    QCoro::Task<> pinMessage(Message message, bool pin);
    QCoro::Task<> reactToMessage(Message message, QString emoji);
    QCoro::Task<> deleteMessage(Message message);
    // One dialog for all of `messages` ("for everyone" only when it fits each), then one toast.
    QCoro::Task<> deleteMessages(QList<Message> messages);
    QCoro::Task<> forwardMessage(Message message);
    // A group message's sender asked in private: the service names the one-to-one conversation,
    // which opens with the group message as the reply's reference.
    QCoro::Task<> replyPrivately(Message message);

    // ---- Selection ----
    [[nodiscard]] BatchSelectionManager<qint64> &selection() { return _selection; }
    [[nodiscard]] bool isSelectionMode() const { return _selection.isSelectionMode(); }
    void enterMessageSelection(const Message &message);
    void toggleMessageSelection(const Message &message);
    void applyMessageSelection(const QList<qint64> &wanted);
    [[nodiscard]] QList<Message> selectedMessages() const;
    [[nodiscard]] bool selectionIsCallOnly() const;
    void forwardSelectedMessages();
    void deleteSelectedMessages();
    // The selection mode and chrome flags the history build needs.
    [[nodiscard]] QSet<qint64> selectedIdSet() const;

    // ---- Jump ----
    // Brings the loaded message `id` into view (a third down from the top) over 300 ms; with
    // `highlight` its row is tinted for 2 s. Nothing when it is not loaded or the list fits.
    void scrollToMessageId(qint64 id, bool highlight = false);

    // The widgets the view places: the reply bar above the composer, the pinned bar over the
    // history, the selection bar in place of the header while selection mode is on.
    [[nodiscard]] ChatReplyBar *replyBar() const { return _replyBar; }
    [[nodiscard]] ChatPinnedBar *pinnedBar() const { return _pinnedBar; }
    [[nodiscard]] QWidget *selectionBar() const { return _selectionBar; }
    [[nodiscard]] MessageSelectionToolbar *selectionToolbar() const { return _toolbar; }
    // Shows the reply bar for the state's reply target (a send clears it), or hides it.
    void renderReplyBar();
    // Shows the pinned bar while the pinned message is loaded and not deleted, or hides it; a pin
    // older than the loaded pages shows once its page is in.
    void renderPinnedBar();

Q_SIGNALS:
    // `messages` changed: the history is built again.
    void messagesChanged();
    // Selection mode or the selected set changed: the header and the history are built again.
    void selectionChanged();
    void replyChanged();

private:
    [[nodiscard]] bool isShown() const;
    [[nodiscard]] const Message *findShown(const ShownMessageKey &key) const;
    [[nodiscard]] ChatRepository *repository() const;
    void showSuccess(const QString &text);
    void showError(const QString &prefix, const QString &failure);
    void renderSelectionBar();
    void forgetUnsent(const Message &message);
    void applyHighlight(std::optional<qint64> id);
    // Asks the picker for the chats and sends each message to each of them.
    QCoro::Task<> forward(QList<Message> messages);
    [[nodiscard]] QString pinnedKey() const;
    [[nodiscard]] const Message *pinnedMessage() const;

    const ChatViewDeps &_deps;
    ChatViewState &_state;
    const ChatViewInputs &_in;
    QPointer<QWidget> _view;
    QPointer<HistoryListWidget> _history;
    Clock &_clock;
    BatchSelectionManager<qint64> _selection;
    ChatReplyBar *_replyBar;
    ChatPinnedBar *_pinnedBar;
    QWidget *_selectionBar;
    MessageSelectionToolbar *_toolbar = nullptr;
    bool _toolbarOffersForward = false;
    QVariantAnimation *_jump;
    QString _jumpKey; // the row a running jump lands on
    std::unique_ptr<Clock::Timer> _highlightClear;
};
