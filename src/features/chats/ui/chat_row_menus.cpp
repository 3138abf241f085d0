/*
 * Builds the context menus for conversation and group rows and carries out what the user picks.
 * Pin, archive, mute and mark-unread entries share one path: the tap calls runListStep, which
 * launches listStep, which awaits the service call and then refreshes the list concerned. Labels,
 * chat lock, export and report are coroutines of their own. After a wait, each coroutine checks a
 * QPointer to this object before it touches members, because the screen may have closed meanwhile.
 * Failures caught on the way are shown as a snackbar on `_screen`.
 */
#include "features/chats/ui/chat_row_menus.h"

#include "core/api/api_service.h"
#include "core/async/exceptions.h"
#include "core/async/launch.h"
#include "data/chats/chat_list_source.h"
#include "data/chats/chat_repository.h"
#include "features/chats/conversation_exporter.h"
#include "data/chats/hidden/hidden_chat_service.h"
#include "features/chats/hidden/ui/hidden_chat_setup_flow.h"
#include "features/chats/manual_unread_marker_store.h"
#include "features/chats/ui/report_user_dialog.h"
#include "widgets/desktop_glass_context_menu.h"
#include "widgets/snackbar_helper.h"

namespace {

constexpr QRgb kReportOrange = 0xFFFF9800;

DesktopGlassMenuItem entry(ShellGlyph glyph, const QString &label, std::function<void()> onTap)
{
    DesktopGlassMenuItem item;
    item.icon = glyph;
    item.label = label;
    item.onTap = std::move(onTap);
    return item;
}

} // namespace

// Being a child of the screen, this object is destroyed along with it, which is why the coroutines
// below guard themselves with a QPointer.
ChatRowMenus::ChatRowMenus(Deps deps, QWidget *screen) : QObject(screen), _deps(std::move(deps)), _screen(screen) {}

// Labels and actions are fixed from the summary as it was when the menu was built: a conversation
// pinned then gets "Unpin" and calls unpinConversation, even if it changes while the menu is open.
QList<DesktopGlassMenuItem> ChatRowMenus::conversationItems(const ConversationSummary &conversation)
{
    const qint64 id = conversation.id;
    const bool pinned = conversation.isPinned;
    const bool archived = conversation.archivedAt.has_value();
    // The [=] lambdas below copy this pointer and a few plain values instead of capturing `this`,
    // so a running step depends on the repository and not on this object.
    ChatRepository *repository = &_deps.repository;
    QPointer<ChatRowMenus> self(this);
    DesktopGlassMenuItem report = entry(ShellGlyph::flag, QStringLiteral("Report"), [self, user = conversation.otherUser] {
        if (self)
            launchGuarded(self->reportUser(user.id, user.name), QStringLiteral("Report user"));
    });
    // Built ahead of the list so that its colour can be set; the other entries keep the default.
    report.color = QColor::fromRgba(kReportOrange);
    return {
        pinEntry(pinned, [=] { return pinned ? repository->unpinConversation(id) : repository->pinConversation(id); }, false),
        listStepEntry(archived ? ShellGlyph::unarchive : ShellGlyph::archive, archived ? QStringLiteral("Unarchive") : QStringLiteral("Archive"),
                      [=] { return archived ? repository->unarchiveConversation(id) : repository->archiveConversation(id); }, false),
        markUnreadEntry([=] { return repository->markConversationUnread(id); }, [id](ManualUnreadMarkerStore &markers) { markers.setConversationMarked(id, true); },
                        false),
        entry(ShellGlyph::label, QStringLiteral("Add to Label"), [self, id] {
            if (self)
                launchGuarded(self->addToLabel(id), QStringLiteral("Add to label"));
        }),
        entry(ShellGlyph::lock, QStringLiteral("Chat lock"), [self, id] {
            if (self)
                launchGuarded(self->lockChat(id), QStringLiteral("Chat lock"));
        }),
        entry(ShellGlyph::download, QStringLiteral("Export chat"), [self, id] {
            if (self)
                launchGuarded(self->exportConversation(id), QStringLiteral("Export chat"));
        }),
        report,
    };
}

// The final `true` of each entry marks it as a group step, so that the groups list is the one
// refreshed afterwards.
QList<DesktopGlassMenuItem> ChatRowMenus::groupItems(const GroupSummary &group)
{
    const qint64 id = group.id;
    const bool pinned = group.isPinned;
    const bool muted = group.isMuted;
    ChatRepository *repository = &_deps.repository;
    return {
        pinEntry(pinned, [=] { return pinned ? repository->unpinGroup(id) : repository->pinGroup(id); }, true),
        listStepEntry(muted ? ShellGlyph::bell : ShellGlyph::bellOff, muted ? QStringLiteral("Unmute") : QStringLiteral("Mute"),
                      [=] { return muted ? repository->unmuteGroup(id) : repository->muteGroup(id); }, true),
        markUnreadEntry([=] { return repository->markGroupUnread(id); }, [id](ManualUnreadMarkerStore &markers) { markers.setGroupMarked(id, true); }, true),
    };
}

// The closure keeps its step and passes on a copy for each tap. If this object is gone by then,
// the tap does nothing.
DesktopGlassMenuItem ChatRowMenus::listStepEntry(ShellGlyph glyph, const QString &label, Step step, bool groups)
{
    QPointer<ChatRowMenus> self(this);
    return entry(glyph, label, [self, step = std::move(step), groups] {
        if (self)
            self->runListStep(step, groups);
    });
}

DesktopGlassMenuItem ChatRowMenus::pinEntry(bool pinned, Step step, bool groups)
{
    return listStepEntry(pinned ? ShellGlyph::pinFilled : ShellGlyph::pin, pinned ? QStringLiteral("Unpin") : QStringLiteral("Pin"), std::move(step), groups);
}

// Joins two effects in one step: the call to the service, then the local mark written by
// `remember`.
DesktopGlassMenuItem ChatRowMenus::markUnreadEntry(Step markOnService, std::function<void(ManualUnreadMarkerStore &)> remember, bool groups)
{
    QPointer<ChatRowMenus> self(this);
    return entry(ShellGlyph::markUnread, QStringLiteral("Mark as unread"), [self, markOnService = std::move(markOnService), remember = std::move(remember), groups] {
        if (!self)
            return;
        // Taken as a pointer to the store itself, so the step can finish its local mark without
        // reaching through this object.
        ManualUnreadMarkerStore *markers = &self->_deps.unreadMarkers;
        self->runListStep(
            [markOnService, remember, markers]() -> QCoro::Task<> {
                // A mark the service never took would lie about the chat.
                co_await markOnService();
                // Reached only when the service call did not throw. An exception skips it and
                // travels on to listStep, which shows the error.
                remember(*markers);
            },
            groups);
    });
}

// The items are built on each opening, so they follow the summary passed in. Without a screen
// there is nothing to open the menu on.
void ChatRowMenus::showConversationMenu(const ConversationSummary &conversation, QPoint globalPosition)
{
    if (_screen)
        DesktopGlassContextMenu::open(_screen, globalPosition, conversationItems(conversation));
}

void ChatRowMenus::showGroupMenu(const GroupSummary &group, QPoint globalPosition)
{
    if (_screen)
        DesktopGlassContextMenu::open(_screen, globalPosition, groupItems(group));
}

// Bridge from a plain tap handler, which cannot await, to the coroutine.
void ChatRowMenus::runListStep(Step step, bool groups)
{
    launchGuarded(listStep(std::move(step), groups), QStringLiteral("Row menu"));
}

// `step` is taken by value so that it lives in this coroutine's frame. The mark-unread step is
// itself a coroutine lambda whose captures sit in that object, and a reference would dangle once
// runListStep returned.
QCoro::Task<> ChatRowMenus::listStep(Step step, bool groups)
{
    QPointer<ChatRowMenus> self(this);
    try {
        co_await step();
    } catch (...) {
        // `self` is tested before `_screen` is read, because `_screen` is a member of the object
        // that may be gone. A failed step ends here, without a refresh.
        if (stillAlive(self) && self->_screen)
            SnackbarHelper::showError(self->_screen, QStringLiteral("Failed: ") + describeException(std::current_exception()));
        co_return;
    }
    if (stillAlive(self))
        refreshList(groups);
}

// Refreshes just the list of the kind that changed. The badge callback is optional, and calling an
// empty one would throw.
void ChatRowMenus::refreshList(bool groups)
{
    if (groups)
        _deps.lists.refreshGroups();
    else
        _deps.lists.refreshConversations();
    if (_deps.updateBadge)
        _deps.updateBadge();
}

// Three waits in a row: load the labels, let the user choose, attach the choice. `source` is bound
// before the first wait, so the later calls do not go through `_deps` again.
QCoro::Task<> ChatRowMenus::addToLabel(qint64 conversationId)
{
    QPointer<ChatRowMenus> self(this);
    ChatRowLabels &source = _deps.labels;
    QList<ChatLabel> labels;
    try {
        labels = co_await source.labels();
    } catch (...) {
        if (stillAlive(self) && _screen)
            SnackbarHelper::showError(_screen, QStringLiteral("Failed to load labels: ") + describeException(std::current_exception()));
        co_return;
    }
    if (!stillAlive(self) || !_screen)
        co_return;
    if (labels.isEmpty()) {
        SnackbarHelper::showInfo(_screen, QStringLiteral("No labels available. Create one first."));
        co_return;
    }
    // No choice means the user backed out, so it ends without a message.
    const std::optional<ChatLabel> chosen = co_await source.choose(_screen, labels);
    if (!chosen || !stillAlive(self))
        co_return;
    try {
        co_await source.attach(chosen->id, conversationId);
    } catch (...) {
        if (stillAlive(self) && _screen)
            SnackbarHelper::showError(_screen, QStringLiteral("Failed to add to label: ") + describeException(std::current_exception()));
        co_return;
    }
    if (!stillAlive(self) || !_screen)
        co_return;
    SnackbarHelper::showSuccess(_screen, QStringLiteral("Added to ") + chosen->name);
    // The conversations list alone is refreshed, as a label is attached here to a conversation.
    refreshList(false);
}

// Ends quietly when no name is given. The new label is not attached to a conversation here.
QCoro::Task<> ChatRowMenus::createLabel()
{
    QPointer<ChatRowMenus> self(this);
    if (!_screen)
        co_return;
    ChatRowLabels &labels = _deps.labels;
    const std::optional<QString> name = co_await labels.askNewName(_screen);
    if (!name || !stillAlive(self))
        co_return;
    try {
        co_await labels.create(*name);
    } catch (...) {
        if (stillAlive(self) && _screen)
            SnackbarHelper::showError(_screen, QStringLiteral("Failed to create label: ") + describeException(std::current_exception()));
        co_return;
    }
    if (!stillAlive(self))
        co_return;
    // Emitted before the screen is checked, so listeners learn of the new label even when there is
    // no place for a message.
    Q_EMIT labelsChanged();
    if (_screen)
        SnackbarHelper::showSuccess(_screen, QStringLiteral("Label created successfully"));
}

// The setup flow reports no result to this method, so the service is asked afterwards whether the
// conversation really is hidden. A setup that was not completed gives false, and then nothing is
// emitted or refreshed. There is no catch here, so an exception goes on to whoever launched the
// coroutine.
QCoro::Task<> ChatRowMenus::lockChat(qint64 conversationId)
{
    QPointer<ChatRowMenus> self(this);
    HiddenChatSetupFlow &flow = _deps.hiddenChats;
    co_await flow.start(QPointer<QWidget>(_screen), conversationId);
    if (!stillAlive(self) || !_screen)
        co_return;
    const bool hidden = co_await flow.service().isHidden(conversationId);
    if (!stillAlive(self) || !_screen || !hidden)
        co_return;
    Q_EMIT conversationLocked(conversationId);
    refreshList(false);
}

// A missing screen only silences the messages; the export runs all the same. The name it returns
// is used for the closing message.
QCoro::Task<> ChatRowMenus::exportConversation(qint64 conversationId)
{
    QPointer<ChatRowMenus> self(this);
    if (_screen)
        SnackbarHelper::showInfo(_screen, QStringLiteral("Exporting chat..."));
    QString name;
    try {
        name = co_await _deps.exporter.exportConversation(conversationId);
    } catch (...) {
        if (stillAlive(self) && _screen)
            SnackbarHelper::showError(_screen, describeException(std::current_exception()));
        co_return;
    }
    if (stillAlive(self) && _screen)
        SnackbarHelper::showInfo(_screen, QStringLiteral("Chat exported to Downloads/") + name);
}

// `userName` is taken by value so that the coroutine owns its copy while the dialog is open; the
// menu entry it came from may be gone by then.
QCoro::Task<> ChatRowMenus::reportUser(qint64 userId, QString userName)
{
    QPointer<ChatRowMenus> self(this);
    if (!_screen)
        co_return;
    ApiService &api = _deps.api;
    const std::optional<UserReport> report = co_await ReportUserDialog::ask(_screen, userName);
    // No report means the dialog was left without one, and nothing is sent.
    if (!report || !stillAlive(self))
        co_return;
    try {
        co_await api.reportUser(userId, report->reason, report->details, report->block);
    } catch (...) {
        if (stillAlive(self) && _screen)
            SnackbarHelper::showError(_screen, QStringLiteral("Failed to report user: ") + describeException(std::current_exception()));
        co_return;
    }
    // Blocking goes in the same request as the report, so one success covers both and the wording
    // follows `block`.
    if (stillAlive(self) && _screen)
        SnackbarHelper::showSuccess(_screen, report->block ? QStringLiteral("Report submitted and user blocked") : QStringLiteral("Report submitted"));
}
