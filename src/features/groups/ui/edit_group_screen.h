#pragma once

#include "features/groups/ui/group_admin_deps.h"

#include <QCoroTask>
#include <QWidget>

#include <optional>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QToolButton;

// The page on which an owner or admin changes a group's or channel's name, description and
// picture. It asks for the group afresh each time it opens and fills the form once from that
// answer; "Save" stays off until then and while the name is shorter than 2 characters, so a save
// never wipes the name. A save sends the trimmed texts (JSON, or a form with the picked picture),
// then the group's information and the group list are fetched again and the page asks to close;
// a failure keeps what the user typed and picked. UI thread only.
class EditGroupScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMinNameLength = 2;

    // `deps.info` is required.
    EditGroupScreen(GroupAdminDeps deps, qint64 groupId, QWidget *parent = nullptr);

    [[nodiscard]] QLineEdit *nameField() const { return _name; }
    [[nodiscard]] QPlainTextEdit *descriptionField() const { return _description; }
    [[nodiscard]] QPushButton *saveButton() const { return _save; }
    [[nodiscard]] QString stateText() const;
    [[nodiscard]] bool isSaving() const { return _saving; }
    void save();

Q_SIGNALS:
    // Saved, or the user went back.
    void closeRequested();

private:
    void onInfo();
    void updateSave();
    void setSaving(bool saving);
    void showAvatar(const std::optional<QString> &url);
    QCoro::Task<> pickAvatar();
    QCoro::Task<> run(QString name, QString description, std::optional<QString> avatar);

    GroupAdminDeps _deps;
    qint64 _groupId;
    bool _filled = false;
    bool _saving = false;
    std::optional<QString> _avatarPath;
    QStackedWidget *_faces;
    QWidget *_loading;
    QWidget *_failure;
    QLabel *_error;
    QWidget *_form;
    QLabel *_avatar;
    QLineEdit *_name;
    QPlainTextEdit *_description;
    QPushButton *_save;
    QWidget *_saveBusy;
};
