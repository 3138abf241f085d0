/*
 * Holds the table that ties each path to a page builder or a redirect, and the providers that
 * create the router and its sign-in notifier. Making the table builds no page: the builders keep
 * the container pointer and collect a screen's dependencies when AppRouter::buildPage() calls
 * them. Screens leave through navigators that look up the router at the moment of the move. Pages
 * that cannot be built inside servicePage() are replaced by a placeholder with the reason, and
 * back actions choose between a fixed path and the router's previous location.
 */
#include "app/router/app_routes.h"

#include "app/composition/group_admin_screens.h"
#include "app/composition/search_screens.h"
#include "app/router/placeholder_page.h"
#include "core/async/exceptions.h"
#include "core/logging/log_categories.h"
#include "features/auth/auth_notifier.h"
#include "features/auth/sign_in_navigator.h"
#include "features/auth/ui/otp_verify_screen.h"
#include "features/auth/ui/phone_login_screen.h"
#include "features/auto_reply/auto_reply_repository.h"
#include "features/auto_reply/ui/auto_reply_screen.h"
#include "features/broadcast_lists/ui/broadcast_lists_body.h"
#include "features/groups/ui/create_group_screen.h"
#include "features/linked_devices/ui/linked_devices_screen.h"
#include "features/notifications/ui/notification_settings_screen.h"
#include "features/quick_replies/quick_replies_repository.h"
#include "features/quick_replies/ui/quick_replies_screen.h"
#include "features/two_factor/ui/two_factor_screen.h"
#include "shell/account_security_deps.h"
#include "shell/account_switch.h"
#include "shell/archived_conversations_deps.h"
#include "shell/broadcast_lists_deps.h"
#include "shell/contacts_screen_deps.h"
#include "shell/desktop_chat_screen.h"
#include "shell/settings_hub.h"
#include "shell/status_deps.h"
#include "widgets/desktop_theme.h"

#include <QDebug>
#include <QUrlQuery>

namespace {

// The builder stays empty because AppRouter::resolve() moves on to `to` before a page is built for
// `path`.
AppRoute redirect(const char *path, const char *to)
{
    return AppRoute{QString::fromLatin1(path), {}, QString::fromLatin1(to)};
}

// The sign-in screens move the program through the container's router.
class RouterSignInNavigator : public SignInNavigator {
public:
    explicit RouterSignInNavigator(ProviderContainer &container) : _container(container) {}
    // The router is read at each move and not in the constructor, so making a navigator does not
    // itself require a router.
    void go(const QString &location) override { _container.read(routerProvider).go(location); }

private:
    ProviderContainer &_container;
};

// The main screen moves the program through the same router.
class RouterChatScreenNavigator : public ChatScreenNavigator {
public:
    explicit RouterChatScreenNavigator(ProviderContainer &container) : _container(container) {}
    void go(const QString &location) override { _container.read(routerProvider).go(location); }
    // Lets the main screen ask which section is current, since its builder in the table passes on
    // no location.
    QString path() const override { return _container.read(routerProvider).path(); }

private:
    ProviderContainer &_container;
};

const Provider<RouterChatScreenNavigator> chatScreenNavigatorProvider("chatScreenNavigatorProvider", [](ProviderContainer &c) {
    return std::make_unique<RouterChatScreenNavigator>(c);
});

// A screen that talks to the service needs the REST client, which cannot exist without the
// configuration; then the page says why instead of taking the program down.
QWidget *servicePage(const char *screenName, const QString &title, QWidget *parent, const std::function<QWidget *()> &build)
{
    // Only what runs inside build() is covered, so callers collect the screen's dependencies in
    // the callback too. An exception thrown before this call would pass straight through to the
    // caller of buildPage().
    try {
        return build();
    } catch (...) {
        const QString why = describeException(std::current_exception());
        qCDebug(lcShell).noquote() << QStringLiteral("❌ Cannot open the screen: ") + why;
        auto *page = new PlaceholderPage(title, why, parent);
        page->setObjectName(QString::fromLatin1(screenName));
        return page;
    }
}

QWidget *signInPage(const char *screenName, QWidget *parent, const std::function<QWidget *()> &build)
{
    return servicePage(screenName, QStringLiteral("Sign in"), parent, build);
}

// An account screen as a page of its own: its back button leaves for "/chats".
AppRoute accountScreen(ProviderContainer *c, const char *path, const char *screenName, const char *title,
                       std::function<AccountPage *(QWidget *parent)> build)
{
    // The path is converted at once, but screenName and title are captured as raw pointers and
    // converted at each build. They must live as long as the table, which string literals do.
    return AppRoute{QString::fromLatin1(path),
                    [c, screenName, title, build](const QUrl &, QWidget *parent) {
                        return servicePage(screenName, QString::fromUtf8(title), parent, [c, build, parent]() -> QWidget * {
                            AccountPage *page = build(parent);
                            // The page is both sender and context, so the connection ends with it
                            // and the captured pointer is not used after its deletion. The move
                            // goes through goAfterEvent() and not a direct go(), because showing
                            // the next page through RootWindow::setPage() deletes this one while
                            // it may still be inside its own signal.
                            QObject::connect(page, &AccountPage::backRequested, page,
                                             [c, page] { goAfterEvent(c->read(signInNavigatorProvider), page, QStringLiteral("/chats")); });
                            return page;
                        });
                    },
                    {}};
}

} // namespace

// Readers see only the SignInNavigator interface; the class that knows the router stays private to
// the unnamed namespace.
const Provider<SignInNavigator> signInNavigatorProvider("signInNavigatorProvider", [](ProviderContainer &c) -> std::unique_ptr<SignInNavigator> {
    return std::make_unique<RouterSignInNavigator>(c);
});

QList<AppRoute> appRoutes(ProviderContainer &container)
{
    // The builders copy this pointer and run long after this function has returned, so the
    // container must outlive the table and the router that holds it.
    ProviderContainer *c = &container;
    const auto phoneLogin = [c](const QUrl &, QWidget *parent) {
        return signInPage("PhoneLoginScreen", parent,
                          [c, parent]() -> QWidget * { return new PhoneLoginScreen(phoneLoginDeps(*c, c->read(signInNavigatorProvider)), parent); });
    };
    const auto otpVerify = [c](const QUrl &location, QWidget *parent) {
        // Full decoding turns "/verify?phone=%2B15550100" into "+15550100". Without a phone item
        // the screen gets an empty string.
        const QString phone = QUrlQuery(location).queryItemValue(QStringLiteral("phone"), QUrl::FullyDecoded);
        return signInPage("OtpVerifyScreen", parent, [c, phone, parent]() -> QWidget * {
            return new OtpVerifyScreen(otpVerifyDeps(*c, c->read(signInNavigatorProvider)), phone, parent);
        });
    };
    // Every section shows the main screen; its pane follows the current section.
    const auto chatScreen = [c](const char *path) {
        // The path is used only for the table entry. The page itself is the same for each section,
        // and the navigator's path() tells it which one is current.
        return AppRoute{QString::fromLatin1(path),
                        [c](const QUrl &, QWidget *parent) -> QWidget * {
                            return new DesktopChatScreen(*c, c->read(chatScreenNavigatorProvider), parent);
                        },
                        {}};
    };
    // AppRouter::match() compares whole paths and takes the first hit, so "/status" does not catch
    // "/status/create" and the order matters only if a path is entered twice. The query is not
    // part of the comparison.
    return {
        AppRoute{QStringLiteral("/login"), phoneLogin, {}},
        AppRoute{QStringLiteral("/verify"), otpVerify, {}},
        chatScreen("/chats"),
        chatScreen("/channels"),
        chatScreen("/world"),
        chatScreen("/mail"),
        chatScreen("/ai"),
        chatScreen("/calls"),
        chatScreen("/status"),
        chatScreen("/live-broadcast"),
        redirect("/settings", "/chats"),
        AppRoute{QStringLiteral("/profile"),
                 [c](const QUrl &, QWidget *parent) {
                     return servicePage("ProfileEditScreen", QStringLiteral("Profile"), parent, [c, parent]() -> QWidget * {
                         auto *page = new ProfileEditScreen(profileEditDeps(*c), true, parent);
                         // Back to the page the user came from (the profile opens from more than one); the
                         // chats when the profile came first after signing in.
                         QObject::connect(page, &ProfileEditScreen::backRequested, page, [c, page] {
                             // Read when the user goes back, not when the page is built. At that
                             // moment the router's current location is still this page, so the
                             // previous one is where the user came from.
                             const QUrl from = c->read(routerProvider).previousLocation();
                             // The sign-in pages are no place to return to. The redirect rule
                             // would turn "/login" into "/chats" for a signed-in user anyway, but
                             // it lets "/verify" through, which would open the code screen again.
                             const bool noPageBefore = from.isEmpty() || from.path() == QLatin1String("/login") || from.path() == QLatin1String("/verify");
                             // toString() keeps the query, so coming from "/search?q=tea" leads
                             // back to that search, while coming from "/login" leads to "/chats".
                             goAfterEvent(c->read(signInNavigatorProvider), page, noPageBefore ? QStringLiteral("/chats") : from.toString());
                         });
                         return page;
                     });
                 },
                 {}},
        AppRoute{QStringLiteral("/quick-replies"),
                 [c](const QUrl &, QWidget *parent) -> QWidget * { return new QuickRepliesScreen(c->read(quickRepliesRepositoryProvider), parent); },
                 {}},
        AppRoute{QStringLiteral("/auto-replies"),
                 [c](const QUrl &, QWidget *parent) -> QWidget * { return new AutoReplyScreen(c->read(autoReplyRepositoryProvider), parent); },
                 {}},
        AppRoute{QStringLiteral("/contacts"),
                 [c](const QUrl &, QWidget *parent) {
                     return servicePage("ContactsScreen", QStringLiteral("Contacts"), parent, [c, parent]() -> QWidget * {
                         ContactsScreenDeps deps = contactsScreenDeps(*c);
                         // The leave callback is part of the dependencies and so must exist before
                         // the screen does. It shares this slot, which is filled once the screen
                         // is made. The QPointer does not own the screen and turns null when the
                         // screen is deleted, so the callback neither keeps it alive nor reaches a
                         // dead one.
                         auto page = std::make_shared<QPointer<QWidget>>();
                         // Back to the page before, the chats when there is none.
                         deps.leavePage = [c, page] {
                             const QUrl from = c->read(routerProvider).previousLocation();
                             // Null until the constructor has returned and again after the screen
                             // is gone; a request to leave at such a time does nothing.
                             if (*page)
                                 goAfterEvent(c->read(signInNavigatorProvider), *page, from.isEmpty() ? QStringLiteral("/chats") : from.toString());
                         };
                         // The dependencies are moved away here, so leavePage has to be set above
                         // this line.
                         auto *screen = new ContactsScreen(std::move(deps), false, parent);
                         *page = screen;
                         return screen;
                     });
                 },
                 {}},
        AppRoute{QStringLiteral("/search"),
                 [c](const QUrl &url, QWidget *parent) {
                     return servicePage("SearchScreen", QStringLiteral("Search"), parent, [c, url, parent]() -> QWidget * {
                         // "/search?q=blue%20car" starts with "blue car". A missing item and an
                         // empty one both read as an empty string, and the next step turns both
                         // into no initial search.
                         const QString initial = QUrlQuery(url).queryItemValue(QStringLiteral("q"), QUrl::FullyDecoded);
                         auto *page = new SearchScreen(searchScreenDeps(*c), initial.isEmpty() ? std::nullopt : std::optional<QString>(initial),
                                                       DesktopTheme::isDark(), parent);
                         QObject::connect(page, &SearchScreen::closeRequested, page,
                                          [c, page] { goAfterEvent(c->read(signInNavigatorProvider), page, QStringLiteral("/chats")); });
                         return page;
                     });
                 },
                 {}},
        AppRoute{QStringLiteral("/status/create"),
                 [c](const QUrl &, QWidget *parent) -> QWidget * {
                     // Built without servicePage(), so an exception from the dependencies is not
                     // turned into a placeholder here.
                     auto *page = new CreateStatusScreen(createStatusDeps(*c), false, DesktopTheme::isDark(), parent);
                     // A posted status leads to the list that shows it.
                     QObject::connect(page, &CreateStatusScreen::posted, page,
                                      [c, page] { goAfterEvent(c->read(signInNavigatorProvider), page, QStringLiteral("/status")); });
                     return page;
                 },
                 {}},
        AppRoute{QStringLiteral("/create-group"),
                 [c](const QUrl &url, QWidget *parent) {
                     return servicePage("CreateGroupScreen", QStringLiteral("New group"), parent, [c, url, parent]() -> QWidget * {
                         auto *page = new CreateGroupScreen(groupAdminDeps(*c), std::nullopt, false, {}, parent);
                         // The type comes from the link, as in "/create-group?type=...", and is
                         // applied after construction. Without the item an empty string is passed.
                         page->applyRouteType(QUrlQuery(url).queryItemValue(QStringLiteral("type")));
                         // Back to the page the user came from; after a creation the chats, where the group opens.
                         QObject::connect(page, &CreateGroupScreen::closeRequested, page, [c, page](bool created) {
                             const QUrl from = c->read(routerProvider).previousLocation();
                             // The condition groups as (created || from.isEmpty()). Closing
                             // without a group after coming from "/contacts" leads to "/contacts";
                             // with a created group the same visit ends at "/chats".
                             goAfterEvent(c->read(signInNavigatorProvider), page, created || from.isEmpty() ? QStringLiteral("/chats") : from.toString());
                         });
                         return page;
                     });
                 },
                 {}},
        AppRoute{QStringLiteral("/archived"),
                 [c](const QUrl &, QWidget *parent) {
                     return servicePage("ArchivedConversationsScreen", QStringLiteral("Archived"), parent, [c, parent]() -> QWidget * {
                         auto *page = new ArchivedConversationsScreen(archivedConversationsDeps(*c), parent);
                         // Unlike the pages that ask for the previous location, this one has a
                         // fixed way back, wherever it was opened from.
                         QObject::connect(page, &ArchivedConversationsScreen::backRequested, page,
                                          [c, page] { goAfterEvent(c->read(signInNavigatorProvider), page, QStringLiteral("/chats")); });
                         return page;
                     });
                 },
                 {}},
        AppRoute{QStringLiteral("/broadcast-lists"),
                 [c](const QUrl &, QWidget *parent) {
                     return servicePage("BroadcastListsScreen", QStringLiteral("Broadcast Lists"), parent, [c, parent]() -> QWidget * {
                         // The same slot as for "/contacts": the callback goes into the
                         // constructor, before the screen's address is known, and reads the slot
                         // only when the user leaves.
                         auto page = std::make_shared<QPointer<QWidget>>();
                         // Back to the page the user came from; the chats when the lists came first.
                         auto *screen = new BroadcastListsScreen(broadcastScreensDeps(*c), [c, page] {
                             const QUrl from = c->read(routerProvider).previousLocation();
                             goAfterEvent(c->read(signInNavigatorProvider), page->data(), from.isEmpty() ? QStringLiteral("/chats") : from.toString());
                         }, parent);
                         *page = screen;
                         return screen;
                     });
                 },
                 {}},
        accountScreen(c, "/two-factor", "TwoFactorScreen", "Two-step verification",
                      [c](QWidget *parent) { return new TwoFactorScreen(twoFactorDeps(*c), parent); }),
        accountScreen(c, "/linked-devices", "LinkedDevicesScreen", "Linked devices",
                      [c](QWidget *parent) { return new LinkedDevicesScreen(linkedDevicesDeps(*c), parent); }),
        AppRoute{QStringLiteral("/privacy-settings"),
                 [c](const QUrl &, QWidget *parent) -> QWidget * { return new PrivacySettingsScreen(privacySettingsDeps(*c), parent); },
                 {}},
        AppRoute{QStringLiteral("/storage-usage"),
                 [c](const QUrl &, QWidget *parent) -> QWidget * { return new StorageUsageScreen(storageUsageDeps(*c), parent); },
                 {}},
        AppRoute{QStringLiteral("/media-auto-download"),
                 [c](const QUrl &, QWidget *parent) -> QWidget * { return new MediaAutoDownloadScreen(mediaAutoDownloadDeps(*c), parent); },
                 {}},
        AppRoute{QStringLiteral("/notification-settings"),
                 [c](const QUrl &, QWidget *parent) -> QWidget * { return new NotificationSettingsScreen(*c, parent); },
                 {}},
    };
}

RootNavigatorKey &rootNavigatorKey()
{
    // Made on the first call and then shared by all callers, so each of them gets the same object
    // for the rest of the process.
    static RootNavigatorKey key;
    return key;
}

const Provider<RouterRefreshNotifier> routerRefreshNotifierProvider("routerRefreshNotifierProvider", [](ProviderContainer &c) {
    AuthNotifier &auth = c.read(authProvider);
    // Starts with the present sign-in state, because the router's constructor picks its first
    // location from it and the connection below only reports later changes.
    auto notifier = std::make_unique<RouterRefreshNotifier>(auth.value());
    // Every new sign-in state is handed on, so the redirect runs again for each change.
    QObject::connect(&auth, &StateCellBase::changed, notifier.get(), [&auth, target = notifier.get()] { target->set(auth.value()); });
    // Handing over the unique_ptr does not move the object itself, so the raw pointer captured
    // above stays valid. The notifier is also the connection's context, which ends the forwarding
    // when it is destroyed.
    return notifier;
});

const Provider<AppRouter> routerProvider("routerProvider", [](ProviderContainer &c) {
    // The router keeps a reference to the notifier, so the notifier must live at least as long.
    // The table is made while this provider is still creating the router, so appRoutes() must not
    // read routerProvider directly; it does so only inside callbacks that run later.
    return std::make_unique<AppRouter>(appRoutes(c), c.read(routerRefreshNotifierProvider));
});
