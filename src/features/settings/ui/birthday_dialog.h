#pragma once

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class ApiService;
class BirthDatePickers;
class Clock;
class QPushButton;
class ProgressRing;

// "Set Birthday": the month, day and optional year of the signed-in user's date of birth. "Save"
// needs a month and a day and sends PUT "/me" with them (and the year when chosen); on success
// the profile is read again everywhere and the dialog closes with "Birthday updated
// successfully"; a failure keeps the dialog open with "Failed: " and the error.
class BirthdayDialog : public QWidget {
    Q_OBJECT
public:
    struct Deps {
        Clock &clock;
        ApiService &api;
        // After a save: the profile shown elsewhere (the hub's card) is loaded again.
        std::function<void()> profileChanged;
    };
    BirthdayDialog(Deps deps, std::optional<int> month, std::optional<int> day, std::optional<int> year, QWidget *parent = nullptr);

    [[nodiscard]] BirthDatePickers *pickers() const { return _pickers; }
    [[nodiscard]] QPushButton *saveButton() const { return _save; }
    [[nodiscard]] bool isSaving() const { return _saving; }

    // Reads the profile fresh (a failure only writes a debug line and opens the dialog empty),
    // then opens the dialog over the window of `hub` unless the hub has closed meanwhile.
    static QCoro::Task<> open(QPointer<QWidget> hub, Deps deps);

Q_SIGNALS:
    void closeRequested();

private:
    void updateSave();
    QCoro::Task<> save();

    Deps _deps;
    BirthDatePickers *_pickers;
    QPushButton *_save;
    ProgressRing *_progress;
    bool _saving = false;
};
