#pragma once

#include "core/models/conversation_summary.h"
#include "core/models/group_summary.h"
#include "shell/cross_fade_canvas.h"

#include <QPointer>
#include <QToolButton>
#include <QWidget>

#include <optional>

class ChatPaneViews;
class Preferences;
class SectionScreens;

// What the chats and channels sections have selected for the pane.
struct ChatPaneSelection {
    std::optional<ConversationSummary> conversation; // wins over a group
    std::optional<GroupSummary> group;
    std::optional<qint64> conversationScrollTarget;
    std::optional<qint64> groupScrollTarget;
};

// The right-hand pane of the main screen, by the current section: a side section's screen
// ("/settings…", "/world", "/mail", "/ai", "/calls", "/live-broadcast", "/status"), the selected
// channel in "/channels…" (else a placeholder), and otherwise the chat pane: the selected
// conversation's chat view, else the selected group's, else the empty pane with its three
// actions. Content is identified by a key ("conv-<id>", "group-<id>", "channel-<id>",
// "empty-chat-pane", the section's screen key); the same key keeps its view, a new key makes a new
// one. Inside the chat pane a new key cross-fades over 200 ms from a picture of the outgoing view,
// taken in the loop's next pass (the new view is `currentView()` at once, a hidden child of the
// pane until then); a section change or a channel swaps at once. `sections` and `views` must outlive the pane.
class ChatMainPane : public QWidget {
    Q_OBJECT
public:
    static constexpr int kCrossFadeMs = 200;
    static inline const QString kEmptyKey = QStringLiteral("empty-chat-pane");

    // `prefs` keeps whether the empty pane's shortcuts hint was dismissed.
    ChatMainPane(SectionScreens &sections, ChatPaneViews &views, Preferences &prefs, bool dark, QWidget *parent = nullptr);
    ~ChatMainPane() override;

    void showContent(const QString &section, const ChatPaneSelection &selection);

    [[nodiscard]] QString contentKey() const { return _key; }
    // The title of what is shown: a stand-in's title, the chat's title, or the pane's own text.
    [[nodiscard]] QString headline() const { return _headline; }
    [[nodiscard]] QWidget *currentView() const { return _current; }
    [[nodiscard]] bool isCrossFading() const;
    [[nodiscard]] QToolButton *newChatAction() const { return _newChat; }
    // Writes ahead a band of the picture the next cross-fade takes of the outgoing view, so that
    // the first chat chosen does not pay for that memory; true once all of it is written. For the
    // idle time after the first frame, a band a pass.
    bool prepareCrossFade();

Q_SIGNALS:
    void newChatRequested(QWidget *anchor);
    void newGroupRequested();
    void archivedRequested();
    // The open chat view reached the message it was asked to scroll to.
    void conversationScrollHandled();
    // The open conversation was deleted from its view.
    void conversationDeleted(qint64 conversationId);
    void groupScrollHandled();

private:
    QWidget *emptyPane();
    QWidget *channelPlaceholder();
    void replace(QWidget *view, bool crossFade);
    // Puts the waiting view in place of the outgoing one, fading out from its picture.
    void swapIn();

    SectionScreens &_sections;
    ChatPaneViews &_views;
    Preferences &_prefs;
    bool _dark;
    QString _key;
    QString _headline;
    bool _inChatPane = false;
    QWidget *_current = nullptr; // the newest view; hidden, outside the layout, while a swap waits
    QPointer<QWidget> _outgoing; // still shown while a swap waits
    bool _swapPending = false;
    QPointer<QWidget> _fading; // the outgoing view's picture while it fades out
    CrossFadeCanvas _canvas;   // what `_fading` draws
    QPointer<QToolButton> _newChat;
};
