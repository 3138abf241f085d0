#pragma once

#include "features/auth/login_country.h"

#include <QWidget>

class CentredModal;
class DesktopTheme;
class FlagPictures;
class QLineEdit;
class QListWidget;

// "Select country": a search field above the sorted country table, filtered as the user types,
// shown in the window's centred modal. A tap on a row closes the modal and reports the row
// through countryChosen(). The rows' flags come from `flags`, which outlives the picker.
class CountryPickerDialog : public QWidget {
    Q_OBJECT
public:
    CountryPickerDialog(DesktopTheme &theme, FlagPictures &flags, const LoginCountry &selected, QWidget *parent = nullptr);

    // Opens the picker in the centred modal over the window of `context`, the search field focused.
    static CountryPickerDialog *open(DesktopTheme &theme, FlagPictures &flags, QWidget *context, const LoginCountry &selected);

    [[nodiscard]] QSize sizeHint() const override { return {420, 420}; }

    [[nodiscard]] QLineEdit *searchField() const { return _search; }
    [[nodiscard]] QListWidget *list() const { return _list; }
    // The rows listed for the current search, in order.
    [[nodiscard]] const QList<LoginCountry> &listed() const { return _listed; }
    // Closes the modal and reports the listed row at `row`.
    void choose(int row);

Q_SIGNALS:
    void countryChosen(const LoginCountry &country);

private:
    void refill();

    QString _selectedCode;
    QList<LoginCountry> _all;
    QList<LoginCountry> _listed;
    QLineEdit *_search;
    QListWidget *_list;
};
