#include "app/router/app_routes.h"

#include "app/router/placeholder_page.h"
#include "features/auth/auth_notifier.h"

#include <QUrlQuery>

namespace {

AppRoute screen(const char *path, const char *screenName, const char *title)
{
    return AppRoute{QString::fromLatin1(path),
                    [screenName, title](const QUrl &) -> QWidget * {
                        auto *page = new PlaceholderPage(QString::fromUtf8(title), QString::fromLatin1(screenName));
                        page->setObjectName(QString::fromLatin1(screenName));
                        return page;
                    },
                    {}};
}

AppRoute redirect(const char *path, const char *to)
{
    return AppRoute{QString::fromLatin1(path), {}, QString::fromLatin1(to)};
}

QWidget *otpVerifyScreen(const QUrl &location)
{
    const QString phone = QUrlQuery(location).queryItemValue(QStringLiteral("phone"), QUrl::FullyDecoded);
    auto *page = new PlaceholderPage(QStringLiteral("Verify your number"), phone.isEmpty() ? QStringLiteral("OtpVerifyScreen") : phone);
    page->setObjectName(QStringLiteral("OtpVerifyScreen"));
    page->setProperty("phone", phone);
    return page;
}

} // namespace

QList<AppRoute> appRoutes()
{
    return {
        screen("/login", "PhoneLoginScreen", "Sign in"),
        AppRoute{QStringLiteral("/verify"), otpVerifyScreen, {}},
        screen("/chats", "DesktopChatScreen", "Chats"),
        screen("/channels", "DesktopChatScreen", "Channels"),
        screen("/world", "DesktopChatScreen", "World"),
        screen("/mail", "DesktopChatScreen", "Mail"),
        screen("/ai", "DesktopChatScreen", "AI"),
        screen("/calls", "DesktopChatScreen", "Calls"),
        screen("/status", "DesktopChatScreen", "Status"),
        screen("/live-broadcast", "DesktopChatScreen", "Live broadcast"),
        redirect("/settings", "/chats"),
        screen("/profile", "ProfileEditScreen", "Profile"),
        screen("/quick-replies", "QuickRepliesScreen", "Quick replies"),
        screen("/auto-replies", "AutoReplyScreen", "Auto-replies"),
        screen("/contacts", "ContactsScreen", "Contacts"),
        redirect("/search", "/chats"),
        screen("/status/create", "CreateStatusScreen", "New status"),
        screen("/create-group", "CreateGroupScreen", "New group"),
        screen("/archived", "ArchivedConversationsScreen", "Archived"),
        screen("/broadcast-lists", "BroadcastListsScreen", "Broadcast lists"),
        screen("/two-factor", "TwoFactorScreen", "Two-step verification"),
        screen("/linked-devices", "LinkedDevicesScreen", "Linked devices"),
        screen("/privacy-settings", "PrivacySettingsScreen", "Privacy"),
        screen("/storage-usage", "StorageUsageScreen", "Storage usage"),
        screen("/media-auto-download", "MediaAutoDownloadScreen", "Media auto-download"),
        screen("/notification-settings", "NotificationSettingsScreen", "Notifications"),
    };
}

RootNavigatorKey &rootNavigatorKey()
{
    static RootNavigatorKey key;
    return key;
}

const Provider<RouterRefreshNotifier> routerRefreshNotifierProvider("routerRefreshNotifierProvider", [](ProviderContainer &c) {
    AuthNotifier &auth = c.read(authProvider);
    auto notifier = std::make_unique<RouterRefreshNotifier>(auth.value().token);
    // Every new sign-in state is handed on, so the redirect runs again for each change.
    QObject::connect(&auth, &StateCellBase::changed, notifier.get(), [&auth, target = notifier.get()] { target->set(auth.value().token); });
    return notifier;
});

const Provider<AppRouter> routerProvider("routerProvider", [](ProviderContainer &c) {
    return std::make_unique<AppRouter>(appRoutes(), c.read(routerRefreshNotifierProvider));
});
