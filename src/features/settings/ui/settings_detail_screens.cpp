/*
 * Maps each settings entry to its title and its management screen, and hands both to the shared
 * settings modal, whose task goes back to the caller.
 */
#include "features/settings/ui/settings_detail_screens.h"

#include "features/auto_reply/ui/auto_reply_screen.h"
#include "features/labels/ui/labels_screen.h"
#include "features/quick_replies/ui/quick_replies_screen.h"
#include "widgets/centred_modal.h"

QString settingsDetailTitle(SettingsDetail detail)
{
    // Neither switch has a default branch, so a compiler that warns about unhandled enumerators
    // points at both when SettingsDetail grows.
    switch (detail) {
    case SettingsDetail::quickReplies:
        return QStringLiteral("Quick replies");
    case SettingsDetail::autoReplies:
        return QStringLiteral("Auto replies");
    case SettingsDetail::labels:
        return QStringLiteral("Labels");
    }
    return {};
}

QCoro::Task<std::optional<QVariant>> showSettingsDetail(QWidget *context, ProviderContainer &container, SettingsDetail detail)
{
    QWidget *screen = nullptr;
    switch (detail) {
    case SettingsDetail::quickReplies:
        screen = new QuickRepliesScreen(container);
        break;
    case SettingsDetail::autoReplies:
        screen = new AutoReplyScreen(container);
        break;
    case SettingsDetail::labels:
        screen = new LabelsScreen(container);
        break;
    }
    // A plain function, not a coroutine: the screen is built during the call itself.
    return showSettingsDetailModal(context, screen, settingsDetailTitle(detail));
}
