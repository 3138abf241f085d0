#pragma once

#include "core/providers/cell_source.h"
#include "core/providers/state_cell.h"
#include "core/session/user_profile.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class ApiService;
class AppLanguageNotifier;
class DesktopSwitch;
class DesktopTheme;
class Preferences;
class QLabel;
class QVBoxLayout;
class SettingsTile;
class SoundsNotifier;
class UrlOpener;

// An account signed in on this device, as "Logout" chooses the one to move to.
struct DeviceAccount {
    std::optional<qint64> id;
    QString name;
};

// What the hub's "Logout" and "Delete Account" do beyond asking the service.
struct AccountExitDeps {
    ApiService &api;
    Preferences &prefs;
    // This device's accounts; throws when the list cannot be had (offline).
    std::function<QCoro::Task<QList<DeviceAccount>>()> accounts;
    // Makes another account of this device the signed-in one; throws on failure.
    std::function<QCoro::Task<>(qint64 accountId)> switchTo;
    // Takes an account off this device at the service and forgets what was kept for it here
    // (its locked chats); throws when the service kept it.
    std::function<QCoro::Task<>(qint64 accountId)> removeAccount;
    // Forgets what this device kept for a deleted account alone; never throws.
    std::function<void(std::optional<qint64> userId, std::optional<qint64> accountId)> forgetDeletedAccount;
    // Signs out on this device; throws when the device's stores fail.
    std::function<QCoro::Task<>()> signOut;
};

// The settings page of the main window ("/settings"): the signed-in user's card, then ten titled
// sections of tiles, each opening a screen in the centred settings modal, a dialog of its own or
// a page of the public web site; "Sounds" carries a switch instead; "Logout" and "Delete Account"
// run their flows from here. Otherwise it loads nothing itself: it shows the profile, the app
// language, the sounds switch and the theme held elsewhere and is redrawn when they change.
// What `Deps` refers to outlives the screen.
class SettingsScreen : public QWidget {
    Q_OBJECT
public:
    // The screens the tiles open in the settings modal; each call builds a fresh one.
    struct Pages {
        std::function<QWidget *()> quickReplies, labels, autoReplies, privacy, twoFactor, linkedDevices, notifications, storage,
            mediaAutoDownload, language;
        // None when there is nothing to switch between; the tile then does nothing.
        std::function<QWidget *()> accountSwitcher;
        // None while the program has no analytics screen; the tile then says it is coming.
        std::function<QWidget *()> liveAnalytics;
    };
    // What the other tiles run over the hub, a dialog or a modal of their own.
    struct Flows {
        std::function<QCoro::Task<>(QWidget *hub)> profile, birthday, lockedChats, issueReport, contacts;
        std::function<void(QWidget *hub)> theme, shortcuts, about;
    };
    struct Deps {
        // Leaves the main window for `location` ("/login" after signing out).
        std::function<void(const QString &location)> go;
        DesktopTheme &theme;
        SoundsNotifier &sounds;
        AppLanguageNotifier &language;
        // The signed-in user's profile; the birthday flow, an account switch and the profile
        // editor replace it.
        CellSource<FutureCell<UserProfile>> profile;
        UrlOpener &urlOpener;
        QString publicSite; // the public web site, before the help pages' paths
        Pages pages;
        Flows flows;
        AccountExitDeps exit;
    };
    explicit SettingsScreen(Deps deps, QWidget *parent = nullptr);

    // Every tile in order, and each section's title in order.
    [[nodiscard]] QList<SettingsTile *> tiles() const { return _tiles; }
    [[nodiscard]] QStringList sectionTitles() const { return _sectionTitles; }
    [[nodiscard]] SettingsTile *tile(const QString &title) const;
    // The profile card; hidden while the profile is not loaded.
    [[nodiscard]] QWidget *profileCard() const { return _profileCard; }
    [[nodiscard]] QString profileName() const;
    [[nodiscard]] QString profileUsername() const;
    [[nodiscard]] QString avatarLetter() const;
    [[nodiscard]] DesktopSwitch *soundsSwitch() const { return _sounds; }

    // Opens a page of the public web site in the user's browser; a refusal shows an error toast.
    void openUrl(const QString &address);

    // "Logout": asks first. With more than one account on this device the current one leaves it
    // and the user stays on the hub as another; with one, or when the list of this device's
    // accounts cannot be had (offline), the whole session ends. A confirmed logout always ends
    // as another account or signed out.
    QCoro::Task<> _showLogoutDialog();
    // Tells the service the session ends (a failure is only logged), signs out on this device
    // and goes to "/login".
    QCoro::Task<> _performFullLogout();
    // "Delete Account": the password, a last confirmation, then the deletion at the service.
    // Once the service deleted the account the device always signs out of it and forgets what
    // it kept for that account alone; other accounts' data on this device stays.
    QCoro::Task<> _showDeleteAccountDialog();

private:
    void buildSections(QVBoxLayout *column);
    void watchProfile();
    void showProfile();
    void showLanguage();
    void applyLook();
    void comingSoon();
    void openDetail(QWidget *screen, const QString &title, int maxWidth = 600);
    QCoro::Task<> removeAndSwitch(QList<DeviceAccount> accounts, qint64 currentId);
    [[nodiscard]] QString webPage(const QString &path) const;

    Deps _deps;
    QPointer<FutureCell<UserProfile>> _profile;
    QList<SettingsTile *> _tiles;
    QStringList _sectionTitles;
    QWidget *_profileCard = nullptr;
    QLabel *_avatarLetter = nullptr;
    QWidget *_avatarSlot = nullptr;
    QLabel *_name = nullptr;
    QLabel *_username = nullptr;
    DesktopSwitch *_sounds = nullptr;
};
