#pragma once

#include "core/models/conversation_summary.h"
#include "core/models/group_summary.h"
#include "widgets/desktop_glass_popup.h"
#include "widgets/shell_glyphs.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>

class ApiService;
class ChatListSource;
class ChatRepository;
class ConversationExporter;
class HiddenChatSetupFlow;
class ManualUnreadMarkerStore;
class QWidget;

// A label a conversation can be filed under.
struct ChatLabel {
    qint64 id = 0;
    QString name;
    friend bool operator==(const ChatLabel &, const ChatLabel &) = default;
};

// The labels as the row menus use them; the shell adapts the labels feature (its repository and
// dialogs) to it. Failures are exceptions with a clear text. UI thread only.
class ChatRowLabels {
public:
    virtual ~ChatRowLabels() = default;
    [[nodiscard]] virtual QCoro::Task<QList<ChatLabel>> labels() = 0;
    // "Add to Label" over the window of `context`: the tapped label, none when cancelled.
    [[nodiscard]] virtual QCoro::Task<std::optional<ChatLabel>> choose(QWidget *context, QList<ChatLabel> labels) = 0;
    // "Create Label" over the window of `context`: the name, trimmed and not blank; none when
    // cancelled.
    [[nodiscard]] virtual QCoro::Task<std::optional<QString>> askNewName(QWidget *context) = 0;
    [[nodiscard]] virtual QCoro::Task<> attach(qint64 labelId, qint64 conversationId) = 0;
    [[nodiscard]] virtual QCoro::Task<> create(QString name) = 0;
};

// The context menus of the chat-list rows and the flows behind them: pin, archive, mute and
// "Mark as unread" through the chat repository (the mark is kept only after the service took
// it), add to label, chat lock, export and report for a conversation, and the create-label
// dialog of the sidebar's add-label pill. Toasts and list refreshes happen only while `screen`
// lives; it owns this object. What `Deps` refers to must outlive it. UI thread only.
class ChatRowMenus : public QObject {
    Q_OBJECT
public:
    struct Deps {
        ChatRepository &repository;
        ManualUnreadMarkerStore &unreadMarkers;
        ChatListSource &lists;
        ConversationExporter &exporter;
        ApiService &api;
        ChatRowLabels &labels;
        HiddenChatSetupFlow &hiddenChats;
        // Counts the taskbar badge again after a row's state changed.
        std::function<void()> updateBadge;
    };

    ChatRowMenus(Deps deps, QWidget *screen);

    // The entries in their order, each starting its flow when tapped.
    [[nodiscard]] QList<DesktopGlassMenuItem> conversationItems(const ConversationSummary &conversation);
    [[nodiscard]] QList<DesktopGlassMenuItem> groupItems(const GroupSummary &group);
    // Opens the menu at `globalPosition` over the screen's window.
    void showConversationMenu(const ConversationSummary &conversation, QPoint globalPosition);
    void showGroupMenu(const GroupSummary &group, QPoint globalPosition);

    [[nodiscard]] QCoro::Task<> addToLabel(qint64 conversationId);
    [[nodiscard]] QCoro::Task<> createLabel();
    [[nodiscard]] QCoro::Task<> lockChat(qint64 conversationId);
    [[nodiscard]] QCoro::Task<> exportConversation(qint64 conversationId);
    [[nodiscard]] QCoro::Task<> reportUser(qint64 userId, QString userName);

Q_SIGNALS:
    // The chat went behind the secret code; the screen drops it from the selection.
    void conversationLocked(qint64 conversationId);
    // A label was created; the sidebar's pills load again.
    void labelsChanged();

private:
    using Step = std::function<QCoro::Task<>()>;
    // An entry whose tap runs `step` against the conversation or group list.
    [[nodiscard]] DesktopGlassMenuItem listStepEntry(ShellGlyph glyph, const QString &label, Step step, bool groups);
    // "Pin" or, for a pinned chat, "Unpin".
    [[nodiscard]] DesktopGlassMenuItem pinEntry(bool pinned, Step step, bool groups);
    // "Mark as unread": `markOnService` first, then `remember` keeps the mark on this device.
    [[nodiscard]] DesktopGlassMenuItem markUnreadEntry(Step markOnService, std::function<void(ManualUnreadMarkerStore &)> remember, bool groups);
    // Runs `step`, then refreshes the conversation or group list; a failure shows "Failed: …".
    void runListStep(Step step, bool groups);
    QCoro::Task<> listStep(Step step, bool groups);
    void refreshList(bool groups);

    Deps _deps;
    QPointer<QWidget> _screen;
};
