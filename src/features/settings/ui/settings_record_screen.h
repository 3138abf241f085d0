#pragma once

#include "core/providers/cell_source.h"
#include "core/providers/state_cell.h"
#include "widgets/shell_glyphs.h"

#include <QJsonObject>
#include <QPointer>
#include <QWidget>

#include <optional>

class AccountScope;
class DesktopTheme;
class Preferences;
class ProgressRing;
class QLabel;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

// One choice of a settings record: a drop-down of fixed values, shown by their labels.
struct SettingsChoiceRow {
    QString section; // the card the row sits in; rows of one section share a card
    QString title;
    QString description;
    std::optional<ShellGlyph> icon;
    QString key;       // the record's member
    QString nestedKey; // when set, the member is an object and the choice is this member of it
    QStringList values;
    QStringList labels;
    QString fallback; // when the member is missing or null
    // A loaded value in another vocabulary of the service, read as one of `values`; when unset
    // loaded values are taken as they are.
    std::function<QString(const QString &)> readAs = {};
};

// What a record screen shows.
struct SettingsRecordLayout {
    QString objectName;
    QString title;
    QString loadErrorPrefix; // before the failure's text: "Error loading settings: "
    QString savedToast;
    QString intro; // a muted note above the rows; none when empty
    QList<SettingsChoiceRow> rows;
};

// A record the service keeps for the account (privacy, media auto-download), edited as a working
// copy and sent whole by "Save" in the title bar. The copy is filled from the loaded record the
// first time it is shown and kept through reloads, so the user's choices stay on screen; "Save"
// waits until then, so a record never shown is never sent. A change of signed-in account drops
// the copy with the record. What `Deps` refers to outlives the screen.
class SettingsRecordScreen : public QWidget {
    Q_OBJECT
public:
    struct Deps {
        DesktopTheme &theme;
        AccountScope &accountScope;
        Preferences &prefs;
        // The loaded record, dropped by its owner at every change of account.
        CellSource<FutureCell<QJsonObject>> record;
        std::function<QCoro::Task<>(QJsonObject record)> save;
    };
    SettingsRecordScreen(Deps deps, SettingsRecordLayout layout, QWidget *parent = nullptr);

    [[nodiscard]] QPushButton *saveButton() const { return _save; }
    [[nodiscard]] QPushButton *retryButton() const { return _retry; }
    [[nodiscard]] QLabel *errorLabel() const { return _error; }
    [[nodiscard]] bool isShowingRecord() const;
    // The label a row shows now (the row's member key).
    [[nodiscard]] QString shownLabel(const QString &key) const;
    // Opens a row's menu of values, as a click on its value does.
    void openMenu(const QString &key);

protected:
    // Rows of the screen's own below the record's (the forwarded-label switch of privacy).
    [[nodiscard]] QVBoxLayout *extraRows() const { return _extra; }
    [[nodiscard]] QWidget *card(QWidget *parent) const;

private:
    void watchRecord();
    void showRecord();
    void resetWorkingCopy();
    void choose(const SettingsChoiceRow &row, const QString &value);
    [[nodiscard]] std::optional<QString> valueOf(const SettingsChoiceRow &row) const;
    void refreshRow(const SettingsChoiceRow &row);
    void setSaving(bool saving);
    void applyLook();
    QCoro::Task<> _saveSettings();

    Deps _deps;
    SettingsRecordLayout _layout;
    QPointer<FutureCell<QJsonObject>> _record;
    // The working copy, by member; filled once per account from the shown record.
    std::optional<QJsonObject> _working;
    bool _saving = false;
    // The signed-in account closed and the next one's user is not known yet.
    bool _betweenAccounts = false;

    QPushButton *_save;
    ProgressRing *_saveProgress;
    QStackedWidget *_body;
    QLabel *_error;
    QPushButton *_retry;
    QVBoxLayout *_extra;
    QHash<QString, QPushButton *> _valueButtons;
};
