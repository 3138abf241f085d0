#pragma once

#include <QDate>
#include <QWidget>

#include <optional>

class QComboBox;

// The month, day and optional year of a date of birth as three drop-down lists: month names,
// the days 1 to 31 for every month (the service checks the day against the month), and the
// years from this year back 120 years. Each list shows nothing until a value is chosen or
// set; a chosen value can be changed, not cleared. A year outside the range that the profile
// holds is kept as an extra entry, so saving sends it back unchanged.
class BirthDatePickers : public QWidget {
    Q_OBJECT
public:
    struct Labels {
        QString month, day, year;
        bool twoDigitDays = false; // "01" … "31" instead of "1" … "31"
    };
    BirthDatePickers(const Labels &labels, QDate today, QWidget *parent = nullptr);

    void setDate(std::optional<int> month, std::optional<int> day, std::optional<int> year);
    [[nodiscard]] std::optional<int> month() const;
    [[nodiscard]] std::optional<int> day() const;
    [[nodiscard]] std::optional<int> year() const;

    [[nodiscard]] QComboBox *monthBox() const { return _month; }
    [[nodiscard]] QComboBox *dayBox() const { return _day; }
    [[nodiscard]] QComboBox *yearBox() const { return _year; }

    // The month names, January first.
    [[nodiscard]] static QStringList monthNames();

Q_SIGNALS:
    void changed();

private:
    QComboBox *_month;
    QComboBox *_day;
    QComboBox *_year;
};
