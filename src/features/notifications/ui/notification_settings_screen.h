#pragma once

#include "core/providers/state_cell.h"
#include "features/notifications/notification_settings.h"

#include <QCoroTask>
#include <QWidget>

#include <functional>
#include <optional>

class DesktopSwitch;
class DesktopTheme;
class ProgressRing;
class ProviderContainer;
class QLabel;
class QPushButton;
class QStackedWidget;

// The screen of "/notification-settings": the account's three notification switches (sounds,
// desktop notifications, message preview) as last loaded, and "Save", which
// stores them on the service and applies the desktop and preview switches to the message toasts.
// A switch changes nothing until "Save". "Save" waits for the settings to load: saving switches
// that were never shown would overwrite the account's settings. The switches keep the user's
// choices through a reload.
class NotificationSettingsScreen : public QWidget {
    Q_OBJECT
public:
    // The theme and the settings outlive the screen.
    struct Deps {
        DesktopTheme &theme;
        FutureCell<NotificationSettingsValues> &settings;
        // Stores the switches; runs to its end when the screen has closed.
        std::function<QCoro::Task<>(NotificationSettingsValues)> save;
    };
    // The program's theme and settings (composed in src/app).
    [[nodiscard]] static Deps depsFrom(ProviderContainer &container);

    explicit NotificationSettingsScreen(Deps deps, QWidget *parent = nullptr);
    explicit NotificationSettingsScreen(ProviderContainer &container, QWidget *parent = nullptr) : NotificationSettingsScreen(depsFrom(container), parent) {}

    // The switches' states; none before the settings have loaded.
    [[nodiscard]] std::optional<bool> sound() const { return _sound; }
    [[nodiscard]] std::optional<bool> desktop() const { return _desktop; }
    [[nodiscard]] std::optional<bool> preview() const { return _preview; }
    [[nodiscard]] bool isSaving() const { return _saving; }

    [[nodiscard]] DesktopSwitch *soundSwitch() const { return _soundSwitch; }
    [[nodiscard]] DesktopSwitch *desktopSwitch() const { return _desktopSwitch; }
    [[nodiscard]] DesktopSwitch *previewSwitch() const { return _previewSwitch; }
    [[nodiscard]] QPushButton *saveButton() const { return _save; }
    [[nodiscard]] QPushButton *retryButton() const { return _retry; }
    [[nodiscard]] QLabel *errorLabel() const { return _error; }

private:
    void showSettings();
    void setSaving(bool saving);
    void applyLook();
    [[nodiscard]] QCoro::Task<> _saveSettings();

    Deps _deps;
    std::optional<bool> _sound;
    std::optional<bool> _desktop;
    std::optional<bool> _preview;
    bool _saving = false;

    QWidget *_titleBar;
    QPushButton *_save;
    ProgressRing *_saveProgress;
    QStackedWidget *_body;
    QLabel *_error;
    QPushButton *_retry;
    DesktopSwitch *_soundSwitch;
    DesktopSwitch *_desktopSwitch;
    DesktopSwitch *_previewSwitch;
};
