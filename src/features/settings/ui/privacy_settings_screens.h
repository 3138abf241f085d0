#pragma once

#include "features/settings/ui/settings_record_screen.h"

class DesktopSwitch;

// Who sees the last-seen time, profile photo, about text and status updates (the account's
// "/privacy-settings" record, saved by "Save"), and the local "Show forwarded label" switch,
// which is stored the moment it is switched.
class PrivacySettingsScreen : public SettingsRecordScreen {
    Q_OBJECT
public:
    explicit PrivacySettingsScreen(ProviderContainer &container, QWidget *parent = nullptr);
    [[nodiscard]] DesktopSwitch *forwardedSwitch() const { return _forwarded; }

private:
    DesktopSwitch *_forwarded;
};

// On which networks photos, videos, documents and audio download by themselves (the account's
// "/media-auto-download" record, saved by "Save").
class MediaAutoDownloadScreen : public SettingsRecordScreen {
    Q_OBJECT
public:
    explicit MediaAutoDownloadScreen(ProviderContainer &container, QWidget *parent = nullptr);
};
