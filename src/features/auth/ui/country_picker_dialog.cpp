/*
 * Shows the country table as a list that is narrowed by the search text. refill() stores the
 * matches in _listed and adds one list row for each in the same order, so a row number means the
 * same in both; choose() relies on this to turn a click back into a country. The rows carry flag,
 * dial code and selection as item data for the delegate to paint from, and flag pictures may
 * arrive after the first paint.
 */
#include "features/auth/ui/country_picker_dialog.h"

#include "features/auth/ui/flag_pictures.h"
#include "features/auth/ui/sign_in_parts.h"
#include "widgets/centred_modal.h"
#include "widgets/desktop_theme.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace {

enum Role { FlagRole = Qt::UserRole + 1, DialCodeRole, SelectedRole };

// A row: flag, name (bold for the selected country), dial code at the trailing edge. A flag not
// drawn yet leaves its place empty until FlagPictures has it.
class CountryRowDelegate : public QStyledItemDelegate {
public:
    CountryRowDelegate(FlagPictures &flags, QObject *parent) : QStyledItemDelegate(parent), _flags(flags) {}

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        return {QStyledItemDelegate::sizeHint(option, index).width(), 44};
    }

    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const ThemeData &theme = DesktopTheme::current();
        p->save();
        const bool selected = index.data(SelectedRole).toBool();
        if (selected || (option.state & QStyle::State_MouseOver)) {
            QColor fill = theme.primary;
            fill.setAlphaF(selected ? 0.14f : 0.06f);
            p->fillRect(option.rect, fill);
        }
        const QRect r = option.rect.adjusted(16, 0, -16, 0);
        QFont font = option.font;
        font.setPixelSize(15);
        p->setFont(font);
        p->setPen(theme.scheme.onSurface);
        // The line height goes both into the picture request and into the offset below, which
        // centres the flag: at 18 px in a 44 px row it starts 13 px down.
        const int lineHeight = QFontMetrics(font).height();
        const QImage flag = _flags.picture(index.data(FlagRole).toString(), font.pixelSize(), lineHeight, p->device()->devicePixelRatioF());
        if (!flag.isNull())
            p->drawImage(QPointF(r.left(), r.top() + (r.height() - lineHeight) / 2.0), flag);
        const QString dial = index.data(DialCodeRole).toString();
        p->setPen(theme.colors.secondaryText);
        p->drawText(r, Qt::AlignVCenter | Qt::AlignRight, dial);
        // The weight changes only after the dial code is drawn, so it affects just the name, which
        // is then elided with the metrics of the font it is drawn in.
        font.setWeight(selected ? QFont::Bold : QFont::Normal);
        p->setFont(font);
        p->setPen(theme.scheme.onSurface);
        // Leaves 40 px for the flag and 64 px for the dial code: a 380 px row has 348 px inside
        // its margins, so the name gets 244 px.
        const QRect nameRect(r.left() + 40, r.top(), r.width() - 40 - 64, r.height());
        p->drawText(nameRect, Qt::AlignVCenter | Qt::AlignLeft,
                    QFontMetrics(font).elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, nameRect.width()));
        p->restore();
    }

private:
    FlagPictures &_flags;
};

} // namespace

CountryPickerDialog::CountryPickerDialog(DesktopTheme &theme, FlagPictures &flags, const LoginCountry &selected, QWidget *parent)
    : QWidget(parent), _selectedCode(selected.isoCode), _all(loginCountriesSorted()), _search(new SignInField(1, kSignInFieldPadding, this)), _list(new QListWidget(this))
{
    setObjectName(QStringLiteral("CountryPickerDialog"));
    _search->setPlaceholderText(QStringLiteral("Search country"));
    _search->addAction(QIcon(signInIcon(SignInIcon::search, 18, DesktopTheme::current().colors.secondaryText)), QLineEdit::LeadingPosition);
    connect(_search, &QLineEdit::textChanged, this, &CountryPickerDialog::refill);

    // A view does not own its delegate, so the list is also made its parent.
    _list->setItemDelegate(new CountryRowDelegate(flags, _list));
    // A missing flag paints as a gap; this repaint makes the delegate ask for it again.
    connect(&flags, &FlagPictures::pictureReady, _list->viewport(), qOverload<>(&QWidget::update));
    _list->setFrameShape(QFrame::NoFrame);
    _list->setMouseTracking(true);
    _list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _list->setStyleSheet(QStringLiteral("QListWidget { background: transparent; }"));
    connect(_list, &QListWidget::itemClicked, this, [this](QListWidgetItem *item) { choose(_list->row(item)); });

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 12, 12, 12);
    layout->setSpacing(12);
    layout->addWidget(_search);
    layout->addWidget(_list, 1);

    // The first fill is explicit, because textChanged comes only with an edit.
    refill();
    // The modal's card is the background; the search field takes the sign-in look.
    SignInStyle::follow(theme, this);
}

CountryPickerDialog *CountryPickerDialog::open(DesktopTheme &theme, FlagPictures &flags, QWidget *context, const LoginCountry &selected)
{
    auto *picker = new CountryPickerDialog(theme, flags, selected);
    openDesktopCenterModal(context, QStringLiteral("Select country"), picker, 420, 0.88);
    picker->_search->setFocus(Qt::PopupFocusReason);
    return picker;
}

void CountryPickerDialog::refill()
{
    _listed = filterLoginCountries(_all, _search->text());
    _list->clear();
    for (const LoginCountry &c : std::as_const(_listed)) {
        // Constructing the item with the list appends it and gives the list ownership; clear()
        // above deletes the previous ones.
        auto *item = new QListWidgetItem(c.name, _list);
        item->setData(FlagRole, c.flag);
        item->setData(DialCodeRole, c.dialCode);
        item->setData(SelectedRole, c.isoCode == _selectedCode);
    }
}

void CountryPickerDialog::choose(int row)
{
    if (row < 0 || row >= _listed.size())
        return;
    // A copy, since a handler that edits the search would refill _listed during the signal. The
    // picker is used again afterwards to find its modal, so a handler must not delete it directly.
    const LoginCountry chosen = _listed.at(row);
    Q_EMIT countryChosen(chosen);
    if (CentredModal *modal = CentredModal::enclosing(this))
        modal->finish(1);
}
