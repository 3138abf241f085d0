#pragma once

#include "features/search/ui/picker_row_list.h"

#include <QStackedWidget>

class QLabel;

// One tab of a picker: a centred line (loading, an error, an empty list) or the painted rows.
class PickerListPage : public QStackedWidget {
    Q_OBJECT
public:
    explicit PickerListPage(bool dark, ChatAvatarImages *pictures = nullptr, QWidget *parent = nullptr);

    void showMessage(const QString &text);
    void showRows(QList<PickerRow> rows);
    [[nodiscard]] PickerRowList *list() const { return _list; }
    // The centred line while it shows; empty while the rows show.
    [[nodiscard]] QString message() const;

private:
    QLabel *_message;
    PickerRowList *_list;
};
