#pragma once

#include <QCoroTask>
#include <QLineEdit>
#include <QString>
#include <QWidget>

#include <optional>

class QPlainTextEdit;
class QPushButton;

// What the edit dialog hands back: every value trimmed; the note may be empty.
struct EditedContact {
    QString displayName;
    QString phone;
    QString note;
};

// The form of the edit dialog: Name, Phone and Note (optional, up to 500 characters), then
// Cancel and Save. Save refuses an empty name or phone with a warning and keeps the form.
class EditCorvessaContactForm : public QWidget {
    Q_OBJECT
public:
    static constexpr int kNoteLimit = 500;

    EditCorvessaContactForm(const QString &name, const QString &phone, const std::optional<QString> &note, bool dark, QWidget *parent = nullptr);

    [[nodiscard]] QLineEdit *nameField() const { return _nameController; }
    [[nodiscard]] QLineEdit *phoneField() const { return _phoneController; }
    [[nodiscard]] QPlainTextEdit *noteField() const { return _noteController; }
    [[nodiscard]] QPushButton *saveButton() const { return _save; }
    [[nodiscard]] QPushButton *cancelButton() const { return _cancel; }

Q_SIGNALS:
    void saved(const EditedContact &contact);
    void cancelled();

private:
    void save();

    QLineEdit *_nameController;
    QLineEdit *_phoneController;
    QPlainTextEdit *_noteController;
    QPushButton *_cancel;
    QPushButton *_save;
};

// Opens the form in the centred modal titled "Edit in Corvessa" (at most 440 px wide and 0.7 of
// the window's height) over the window of `context`; completes with the values after Save, none
// after Cancel or the modal's close.
[[nodiscard]] QCoro::Task<std::optional<EditedContact>> showEditCorvessaContactDialog(QWidget *context, QString name, std::optional<QString> note,
                                                                                      QString phone);
