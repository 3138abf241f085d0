/*
 * Builds three drop-down lists for a date of birth and reads them back as optional numbers. Every
 * entry carries its number as item data, so reading and selecting go by that number and not by the
 * text shown. An index of -1 stands for "nothing chosen" throughout, and each index change in any
 * list is passed on as changed().
 */
#include "features/settings/ui/birth_date_pickers.h"

#include "widgets/desktop_theme.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>

namespace {

// Both ends count: with 2025 as this year the list runs from 2025 down to 1905, 121 entries.
constexpr int kYearsBack = 120;

std::optional<int> valueOf(const QComboBox *box)
{
    return box->currentIndex() < 0 ? std::nullopt : std::optional<int>(box->currentData().toInt());
}

void select(QComboBox *box, std::optional<int> value)
{
    // findData() gives -1 for a value that is not in the list, so such a value clears the box just
    // as an empty one does.
    box->setCurrentIndex(value ? box->findData(*value) : -1);
}

} // namespace

QStringList BirthDatePickers::monthNames()
{
    return {QStringLiteral("January"), QStringLiteral("February"), QStringLiteral("March"),     QStringLiteral("April"),
            QStringLiteral("May"),     QStringLiteral("June"),     QStringLiteral("July"),      QStringLiteral("August"),
            QStringLiteral("September"), QStringLiteral("October"), QStringLiteral("November"), QStringLiteral("December")};
}

BirthDatePickers::BirthDatePickers(const Labels &labels, QDate today, QWidget *parent) : QWidget(parent)
{
    const ThemeData &theme = DesktopTheme::current();
    setStyleSheet(QStringLiteral("QLabel { color: %1; font-size: 13px; }"
                                 "QComboBox { border: 1px solid %2; border-radius: 8px; padding: 8px 10px; font-size: 15px; color: %3;"
                                 " background: transparent; min-height: 22px; }")
                      .arg(theme.colors.secondaryText.name(), theme.scheme.outline.name(), theme.scheme.onSurface.name()));
    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(4);
    const auto picker = [this](const QString &label) {
        auto *box = new QComboBox(this);
        box->setAccessibleName(label);
        box->setMaxVisibleItems(12);
        // Connected before the lists are filled, so changed() is already emitted during
        // construction, when no outside object can be listening yet.
        connect(box, &QComboBox::currentIndexChanged, this, &BirthDatePickers::changed);
        return box;
    };
    _month = picker(labels.month);
    const QStringList months = monthNames();
    for (int m = 1; m <= 12; ++m)
        _month->addItem(months.at(m - 1), m);
    _day = picker(labels.day);
    // Only the text is padded: day 5 may read "05", but its data is 5.
    for (int d = 1; d <= 31; ++d)
        _day->addItem(labels.twoDigitDays ? QStringLiteral("%1").arg(d, 2, 10, QLatin1Char('0')) : QString::number(d), d);
    _year = picker(labels.year);
    for (int y = today.year(); y >= today.year() - kYearsBack; --y)
        _year->addItem(QString::number(y), y);
    // A combo box selects its first entry by itself when it is filled. Without this reset January,
    // day 1 and the current year would look chosen.
    for (QComboBox *box : {_month, _day, _year})
        box->setCurrentIndex(-1);

    grid->addWidget(new QLabel(labels.month, this), 0, 0);
    grid->addWidget(new QLabel(labels.day, this), 0, 1);
    grid->addWidget(_month, 1, 0);
    grid->addWidget(_day, 1, 1);
    grid->setColumnStretch(0, 2);
    grid->setColumnStretch(1, 1);
    // Row 2 holds no widget; it is the gap between the month and day row and the year.
    grid->setRowMinimumHeight(2, 16);
    grid->addWidget(new QLabel(labels.year, this), 3, 0, 1, 2);
    grid->addWidget(_year, 4, 0, 1, 2);
}

void BirthDatePickers::setDate(std::optional<int> month, std::optional<int> day, std::optional<int> year)
{
    // Must come before the selection below, which would otherwise not find the year and leave the
    // box empty. The extra entry goes to the end of the list and is added once.
    if (year && _year->findData(*year) < 0)
        _year->addItem(QString::number(*year), *year);
    select(_month, month);
    select(_day, day);
    select(_year, year);
}

std::optional<int> BirthDatePickers::month() const
{
    return valueOf(_month);
}

std::optional<int> BirthDatePickers::day() const
{
    return valueOf(_day);
}

std::optional<int> BirthDatePickers::year() const
{
    return valueOf(_year);
}
