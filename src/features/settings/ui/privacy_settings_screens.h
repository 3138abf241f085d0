#pragma once

#include "features/settings/ui/settings_record_screen.h"

class DesktopSwitch;
class ShowForwardedMarkNotifier;

// Who sees the last-seen time, profile photo, about text and status updates (the account's
// "/privacy-settings" record, saved by "Save"), and the local "Show forwarded label" switch,
// which is stored the moment it is switched.
class PrivacySettingsScreen : public SettingsRecordScreen {
    Q_OBJECT
public:
    // The status audiences as the record stores them: "My Contacts", "My Contacts Except..." and
    // "Only Share With..." in this order, and how a value the status composer wrote reads as one.
    struct StatusAudiences {
        QStringList values;
        std::function<QString(const QString &stored)> read;
    };
    struct Deps {
        SettingsRecordScreen::Deps record;
        ShowForwardedMarkNotifier &forwardedMark;
        StatusAudiences statusAudiences;
    };
    explicit PrivacySettingsScreen(Deps deps, QWidget *parent = nullptr);
    [[nodiscard]] DesktopSwitch *forwardedSwitch() const { return _forwarded; }

private:
    DesktopSwitch *_forwarded;
};

// On which networks photos, videos, documents and audio download by themselves (the account's
// "/media-auto-download" record, saved by "Save").
class MediaAutoDownloadScreen : public SettingsRecordScreen {
    Q_OBJECT
public:
    explicit MediaAutoDownloadScreen(Deps deps, QWidget *parent = nullptr);
};
