#pragma once

#include "features/status/status_composer_rules.h"

#include <QCoroTask>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;
class QRadioButton;

// One registered contact the people picker lists.
struct StatusPickerEntry {
    qint64 id = 0;
    QString label;
};

// Picks people for the audience: the ids chosen so far and the dialog's title in, the chosen ids
// out (none when cancelled or when the contacts could not be loaded).
using StatusPeoplePicker = std::function<QCoro::Task<std::optional<QList<qint64>>>(QWidget *context, QList<qint64> chosen, QString title)>;

// "Who can see your status": three radio rows on a working copy of the choice, each of the two
// narrowing rows with its "Choose…" button while chosen. "Save" refuses "Only selected people"
// without anybody ("Pick at least one person for “Only selected”."). UI thread only.
class StatusAudienceEditor : public QWidget {
    Q_OBJECT
public:
    StatusAudienceEditor(StatusAudienceChoice current, StatusPeoplePicker pick, bool dark, QWidget *parent = nullptr);

    [[nodiscard]] const StatusAudienceChoice &working() const { return _working; }
    void choose(const QString &privacy);
    // Runs the picker for the shown row's list.
    void chooseIncluded();
    void chooseExcluded();
    // Closes the modal with the choice to keep, unless it cannot be saved.
    void save();
    [[nodiscard]] QRadioButton *row(const QString &privacy) const;

private:
    void sync();

    StatusAudienceChoice _working;
    StatusPeoplePicker _pick;
    QRadioButton *_contacts;
    QRadioButton *_only;
    QRadioButton *_except;
    QLabel *_onlySubtitle;
    QLabel *_exceptSubtitle;
    QPushButton *_chooseIncluded;
    QPushButton *_chooseExcluded;
};

// Opens the editor in a centred modal and completes with the choice to keep (StatusAudienceRules::saved
// of the working copy), or none when cancelled or dismissed.
[[nodiscard]] QCoro::Task<std::optional<StatusAudienceChoice>> showStatusAudienceEditor(QWidget *context, StatusAudienceChoice current,
                                                                                        StatusPeoplePicker pick, bool dark);

// The people picker over `entries` (sorted by label, without case): ticks on the ids chosen so
// far; "OK" gives the ticked ids in the order they were chosen (earlier ones first, also those not
// listed), "Cancel" none.
[[nodiscard]] QCoro::Task<std::optional<QList<qint64>>> showStatusPeoplePicker(QWidget *context, QList<StatusPickerEntry> entries, QList<qint64> chosen,
                                                                               QString title);

// "Mention people": the people of the user's chats (and those chosen before), a search over names
// and ids, "Done (n)"; completes with the chosen targets or none.
[[nodiscard]] QCoro::Task<std::optional<QList<StatusMentionTarget>>> showStatusMentionPicker(QWidget *context, QList<StatusMentionTarget> people,
                                                                                            QList<StatusMentionTarget> chosen);
