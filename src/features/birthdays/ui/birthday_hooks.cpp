/*
 * Keeps the current birthday summary and runs the actions that start from it as coroutines. Each
 * new summary goes through setSummary(), which stores it and announces the change. Every coroutine
 * holds a QPointer to this object and checks it after a wait before touching members, because the
 * object may be destroyed while it is suspended. The flows that go on to use services after a wait
 * work on their own copy of the dependencies. The celebrants panel calls back into the sticker,
 * wish and settings flows.
 */
#include "features/birthdays/ui/birthday_hooks.h"

#include "core/api/api_service.h"
#include "core/async/exceptions.h"
#include "core/async/launch.h"
#include "core/logging/log_categories.h"
#include "features/birthdays/birthday_repository.h"
#include "features/birthdays/ui/birthday_surfaces.h"
#include "widgets/navigator_surface.h"
#include "widgets/snackbar_helper.h"

// The screen becomes the parent and so deletes this object; the separate QPointer lets each use
// test whether the screen is still there.
BirthdayHooks::BirthdayHooks(Deps deps, QWidget *screen) : QObject(screen), _deps(std::move(deps)), _screen(screen) {}

// Stores before emitting, so a slot that reads summary() already sees the new value.
void BirthdayHooks::setSummary(BirthdaySummary summary)
{
    _summary = std::move(summary);
    Q_EMIT summaryChanged();
}

void BirthdayHooks::closeTopPage()
{
    if (_screen)
        RootNavigator::maybePop(_screen->window());
}

QCoro::Task<> BirthdayHooks::loadBirthdaySummary()
{
    QPointer<BirthdayHooks> self(this);
    try {
        BirthdaySummary summary = co_await _deps.repository.fetchSummary();
        if (stillAlive(self))
            setSummary(std::move(summary));
    } catch (...) {
        // A failed load is only logged: the previous summary stays and no signal goes out. No
        // member is touched here, as the object may be gone.
        qCDebug(lcChats).noquote() << QStringLiteral("Birthday summary load skipped: ") + describeException(std::current_exception());
    }
}

QCoro::Task<> BirthdayHooks::openBirthdayCelebrants()
{
    QPointer<BirthdayHooks> self(this);
    const Deps deps = _deps; // copied: the hooks may go while this runs
    // Celebrants already held are shown without a request. Otherwise one fetch is made, and if
    // that brings none either, no panel opens. A fetch failure is not caught here and reaches
    // whoever awaits the task.
    if (!_summary.hasCelebrants()) {
        BirthdaySummary fresh = co_await deps.repository.fetchSummary();
        if (!stillAlive(self))
            co_return;
        setSummary(std::move(fresh));
        if (!_summary.hasCelebrants())
            co_return;
    }
    if (!_screen)
        co_return;
    // The callbacks capture the QPointer instead of `this`, so one that fires after the hooks are
    // gone does nothing.
    BirthdayCelebrantActions actions;
    actions.openBirthdaySetting = [self] {
        if (self)
            self->openBirthdaySettings();
    };
    actions.sendSticker = [self](const BirthdayCelebrant &celebrant) {
        if (self)
            launchGuarded(self->sendBirthdaySticker(celebrant), QStringLiteral("Birthday sticker"));
    };
    actions.sendWish = [self](const BirthdayCelebrant &celebrant) {
        if (self)
            launchGuarded(self->sendBirthdayWish(celebrant), QStringLiteral("Birthday wish"));
    };
    co_await deps.surfaces.showCelebrants(_screen, _summary, std::move(actions));
}

void BirthdayHooks::openBirthdaySettings()
{
    closeTopPage();
    _deps.showSection(QStringLiteral("/settings"));
}

// Takes the celebrant by value, so the coroutine keeps its own copy across the waits; the
// reference given to the panel's callback need not live that long. The steps are: pick a sticker,
// find the conversation, send, then close the page and confirm.
QCoro::Task<> BirthdayHooks::sendBirthdaySticker(BirthdayCelebrant celebrant)
{
    QPointer<BirthdayHooks> self(this);
    const Deps deps = _deps; // copied: the hooks may go while this runs
    if (celebrant.isSelf) {
        if (_screen)
            SnackbarHelper::showInfo(_screen, QStringLiteral("Send stickers to friends from their birthday row"));
        co_return;
    }
    if (!_screen)
        co_return;
    const std::optional<QString> sticker = co_await deps.surfaces.pickSticker(_screen, celebrant.name);
    if (!sticker || !stillAlive(self))
        co_return;
    const std::optional<qint64> conversationId = co_await deps.repository.resolveConversationId(celebrant);
    if (!stillAlive(self))
        co_return;
    if (!conversationId) {
        if (_screen)
            SnackbarHelper::showError(_screen, QStringLiteral("Could not open chat"));
        co_return;
    }
    try {
        deps.sendSticker(*conversationId, *sticker);
    } catch (...) {
        // The order matters: `_screen` is a member and may be read only once `self` is known to be
        // alive.
        if (stillAlive(self) && _screen)
            SnackbarHelper::showError(_screen, QStringLiteral("Failed to send sticker: ") + describeException(std::current_exception()));
        co_return;
    }
    if (!stillAlive(self))
        co_return;
    closeTopPage();
    if (_screen)
        SnackbarHelper::showSuccess(_screen, QStringLiteral("Birthday sticker sent to ") + celebrant.name);
}

// Prepares the wish in three stages: find or start the conversation, leave the text in its
// composer, then switch to it. For the user's own entry it opens the settings instead.
QCoro::Task<> BirthdayHooks::sendBirthdayWish(BirthdayCelebrant celebrant)
{
    QPointer<BirthdayHooks> self(this);
    const Deps deps = _deps; // copied: the hooks may go while this runs
    if (celebrant.isSelf) {
        openBirthdaySettings();
        co_return;
    }
    std::optional<qint64> conversationId = celebrant.conversationId;
    if (!conversationId && celebrant.userId <= 0) { // no user id came with them: there is no one to start a chat with
        if (_screen)
            SnackbarHelper::showError(_screen, QStringLiteral("Could not open chat"));
        co_return;
    }
    // Only a celebrant without a known conversation costs a request.
    if (!conversationId) {
        try {
            const ApiResponse response = co_await deps.api.startConversation(celebrant.userId);
            if (!response.data.isObject())
                co_return;
            const QJsonObject body = response.data.toObject();
            const QJsonValue data = body.value(QStringLiteral("data"));
            // Accepts the id nested or at the top level: {"data": {"id": 7}} and {"id": 7} both
            // give 7.
            const QJsonValue id = (data.isObject() ? data.toObject() : body).value(QStringLiteral("id"));
            // A missing or null id is no error: the conversation stays unset and the check after
            // this block ends the flow without a message.
            if (!id.isUndefined() && !id.isNull()) {
                // toInteger() falls back to 0 for a number that isn't whole, so 7.5 is compared
                // with 0 and refused; a string such as "7" fails the first test. The exception is
                // caught just below and shown as a failure to open the chat.
                if (!id.isDouble() || id.toDouble() != static_cast<double>(id.toInteger()))
                    throw CorvessaException(QStringLiteral("The conversation id is not an integer"));
                conversationId = id.toInteger();
            }
        } catch (...) {
            if (stillAlive(self) && _screen)
                SnackbarHelper::showError(_screen, QStringLiteral("Could not open chat: ") + describeException(std::current_exception()));
            co_return;
        }
    }
    if (!conversationId || !stillAlive(self) || !_screen)
        co_return;
    // The draft is left before the chat is opened, so it is already in place when the conversation
    // is selected.
    deps.leaveDraft(*conversationId, QStringLiteral("Happy birthday, ") + celebrant.name + QStringLiteral("! 🎂"));
    closeTopPage();
    // The main screen follows the shared selection and opens the chat in the chats pane.
    deps.openConversation(*conversationId);
}

// The summary is cleared only after the repository call succeeds; on failure it stays as it was
// and the error is logged. Without a dismiss key there is nothing to send.
QCoro::Task<> BirthdayHooks::dismissBirthdayBanner()
{
    QPointer<BirthdayHooks> self(this);
    if (_summary.dismissKey.isEmpty())
        co_return;
    try {
        co_await _deps.repository.dismissBanner(_summary.dismissKey);
    } catch (...) {
        qCDebug(lcChats).noquote() << QStringLiteral("Birthday banner dismissal failed: ") + describeException(std::current_exception());
        co_return;
    }
    if (stillAlive(self))
        setSummary(BirthdaySummary());
}
