#pragma once

#include "core/models/conversation_summary.h"
#include "core/models/group_summary.h"
#include "widgets/desktop_glass_popup.h"
#include "widgets/shell_glyphs.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>

#include <functional>

class ManualUnreadMarkerStore;
class ProviderContainer;
class QWidget;

// The context menus of the chat-list rows and the flows behind them: pin, archive, mute and
// "Mark as unread" through the chat repository (the mark is kept only after the service took
// it), add to label, chat lock, export and report for a conversation, and the create-label
// dialog of the sidebar's add-label pill. Toasts and list refreshes happen only while `screen`
// lives; it owns this object. `container` must outlive it. UI thread only.
class ChatRowMenus : public QObject {
    Q_OBJECT
public:
    ChatRowMenus(ProviderContainer &container, QWidget *screen);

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

    ProviderContainer &_container;
    QPointer<QWidget> _screen;
};
