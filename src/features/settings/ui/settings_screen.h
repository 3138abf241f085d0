#pragma once

#include "core/providers/state_cell.h"
#include "core/session/user_profile.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QPointer>
#include <QWidget>

#include <functional>

class DesktopSwitch;
class ProviderContainer;
class QLabel;
class QVBoxLayout;
class SettingsTile;

// The settings page of the main window ("/settings"): the signed-in user's card, then ten titled
// sections of tiles, each opening a screen in the centred settings modal, a dialog of its own or
// a page of the public web site; "Sounds" carries a switch instead; "Logout" and "Delete Account"
// run their flows from here. Otherwise it loads nothing itself: it shows the profile, the app
// language, the sounds switch and the theme held elsewhere and is redrawn when they change.
// `container` must outlive the screen.
class SettingsScreen : public QWidget {
    Q_OBJECT
public:
    struct Deps {
        // Leaves the main window for `location` ("/login" after signing out).
        std::function<void(const QString &location)> go;
    };
    SettingsScreen(ProviderContainer &container, Deps deps, QWidget *parent = nullptr);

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
    QCoro::Task<> removeAndSwitch(QList<QJsonObject> accounts, qint64 currentId);
    [[nodiscard]] QString webPage(const QString &path) const;

    ProviderContainer &_container;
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
