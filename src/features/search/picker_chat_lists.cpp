/*
 * Runs two independent loads that each build a local list, then put it in place whole and emit
 * changed(). A list therefore shows as loading until its result or error is complete, and a
 * failure of one leaves the other alone.
 */
#include "features/search/picker_chat_lists.h"

#include "core/async/exceptions.h"
#include "core/async/launch.h"

#include <QPointer>

PickerChatLists::PickerChatLists(Sources sources, QObject *parent) : QObject(parent), _sources(std::move(sources)) {}

void PickerChatLists::load()
{
    launchGuarded(loadConversations(), QStringLiteral("Picker conversations"));
    launchGuarded(loadGroups(), QStringLiteral("Picker groups"));
}

QCoro::Task<> PickerChatLists::loadConversations()
{
    QPointer<PickerChatLists> self(this);
    // Copied into the coroutine, so the callbacks stay valid if the picker closes during a wait.
    const Sources sources = _sources;
    List<ConversationSummary> loaded;
    try {
        loaded.items = co_await sources.conversations();
        QList<qint64> hidden;
        if (sources.hiddenConversationIds)
            hidden = co_await sources.hiddenConversationIds();
        loaded.items.removeIf([&hidden](const ConversationSummary &c) { return hidden.contains(c.id); });
    } catch (...) {
        // When reading the hidden ids fails, the conversations are already in; they are dropped
        // because the locked ones among them cannot be told apart.
        loaded.items.clear();
        loaded.error = describeException(std::current_exception());
    }
    loaded.loading = false;
    // Members may be touched only after this check, since the object can go during the waits.
    if (!stillAlive(self))
        co_return;
    _conversations = std::move(loaded);
    Q_EMIT changed();
}

QCoro::Task<> PickerChatLists::loadGroups()
{
    QPointer<PickerChatLists> self(this);
    const Sources sources = _sources;
    List<GroupSummary> loaded;
    try {
        loaded.items = co_await sources.groups();
    } catch (...) {
        loaded.error = describeException(std::current_exception());
    }
    loaded.loading = false;
    if (!stillAlive(self))
        co_return;
    _groups = std::move(loaded);
    Q_EMIT changed();
}
