#pragma once

#include "features/auth/login_country.h"

#include <QDialog>

class DesktopTheme;

class QLineEdit;
class QListWidget;

// "Select country": a search field above the sorted country table, filtered as the user types.
// A tap on a row closes the dialog and reports the row through countryChosen(). Shown with
// open(), never exec().
class CountryPickerDialog : public QDialog {
    Q_OBJECT
public:
    CountryPickerDialog(DesktopTheme &theme, const LoginCountry &selected, QWidget *parent = nullptr);

    [[nodiscard]] QLineEdit *searchField() const { return _search; }
    [[nodiscard]] QListWidget *list() const { return _list; }
    // The rows listed for the current search, in order.
    [[nodiscard]] const QList<LoginCountry> &listed() const { return _listed; }
    // Closes the dialog and reports the listed row at `row`.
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
