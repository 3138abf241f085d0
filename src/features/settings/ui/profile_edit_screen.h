#pragma once

#include <QCoroTask>
#include <QWidget>

#include <functional>
#include <optional>

class ApiService;
class BirthDatePickers;
class Clock;
class DesktopTheme;
class FilePicker;
class ProgressRing;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;

// The signed-in user's public profile: name, e-mail, phone, username, about, bio, date of birth
// and picture, loaded from GET "/me" when the screen opens and written back with one PUT "/me"
// (a multipart form when a new picture was chosen). A text field the user emptied is sent empty,
// so the service clears it; one that was empty all along is left out. Shown in the settings modal
// (showModal) or as the page of "/profile", which adds a top bar with a back arrow and "Save".
class ProfileEditScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int kBioLimit = 500;

    struct Deps {
        DesktopTheme &theme;
        Clock &clock;
        FilePicker &filePicker;
        ApiService &api;
        // After a save: the profile shown elsewhere (the hub's card) is loaded again.
        std::function<void()> profileChanged;
    };
    ProfileEditScreen(Deps deps, bool asPage, QWidget *parent = nullptr);

    // "Edit profile" in the centred modal, at most 560 px wide and 88 % of the window high;
    // completes when the modal closes.
    static QCoro::Task<> showModal(QWidget *context, Deps deps);

    [[nodiscard]] bool isLoading() const { return _loading; }
    [[nodiscard]] bool isSaving() const { return _saving; }
    [[nodiscard]] QLineEdit *nameField() const { return _name; }
    [[nodiscard]] QLineEdit *emailField() const { return _email; }
    [[nodiscard]] QLineEdit *phoneField() const { return _phone; }
    [[nodiscard]] QLineEdit *usernameField() const { return _username; }
    [[nodiscard]] QPlainTextEdit *aboutField() const { return _about; }
    [[nodiscard]] QPlainTextEdit *bioField() const { return _bio; }
    [[nodiscard]] BirthDatePickers *birthDate() const { return _birthDate; }
    [[nodiscard]] QPushButton *saveButton() const { return _saveChanges; }
    [[nodiscard]] std::optional<QString> pickedAvatar() const { return _pickedAvatar; }

    // Opens the image chooser; a chosen file shows at once and is sent with the next save.
    QCoro::Task<> pickImage();

Q_SIGNALS:
    // The page's back arrow, or a save that succeeded on the page.
    void backRequested();

private:
    QWidget *buildForm();
    void showAvatar();
    void setSaving(bool saving);
    void applyLook();
    QCoro::Task<> loadProfile();
    QCoro::Task<> saveProfile();

    Deps _deps;
    bool _asPage;
    bool _loading = false;
    bool _saving = false;
    std::optional<QString> _avatarUrl;
    std::optional<QString> _pickedAvatar;
    // The texts as loaded, to tell a field the user emptied from one that was empty.
    QHash<QString, QString> _loaded;

    QStackedWidget *_body;
    QLabel *_avatar;
    QLineEdit *_name;
    QLineEdit *_email;
    QLineEdit *_phone;
    QLineEdit *_username;
    QPlainTextEdit *_about;
    QPlainTextEdit *_bio;
    QLabel *_bioCounter;
    BirthDatePickers *_birthDate;
    QPushButton *_saveChanges;
    ProgressRing *_saveProgress;
    QPushButton *_pageSave = nullptr;
};
