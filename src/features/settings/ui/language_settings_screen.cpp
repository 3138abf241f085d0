/*
 * Lists the app languages, filters them as the user types and records the one that is picked. Text
 * from the search field resets LanguageListModel with the matching rows, and LanguageRowDelegate
 * paints each visible row from the model's roles. A click runs choose, which writes to the
 * AppLanguageNotifier and leaves the model alone; the check mark moves when the notifier reports
 * its change, so the notifier holds the current language and the model only mirrors its code. A
 * theme change goes through applyLook, which restyles the widgets and repaints the rows.
 */
#include "features/settings/ui/language_settings_screen.h"

#include "widgets/centred_modal.h"
#include "widgets/desktop_theme.h"
#include "widgets/desktop_typography.h"
#include "widgets/shell_glyphs.h"
#include "widgets/snackbar_helper.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace {

// The vertical offsets in paint (text lines at 12 and 34, badge 18 above the centre) are fixed
// pixels that fit this height, so change them together.
constexpr int kLanguageRowHeight = 64;

// One language row, painted: the code badge, the names, the check of the current language and
// a divider under every row but the last.
class LanguageRowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const override { return {option.rect.width(), kLanguageRowHeight}; }

    // The view passes the same painter from row to row, so save and restore keep this row's font,
    // pen and brush from leaking into the next. Everything drawn comes from the index's roles and
    // the current theme; the delegate keeps no state of its own.
    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const ThemeData &theme = DesktopTheme::current();
        const QRect r = option.rect;
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        if (option.state & QStyle::State_MouseOver)
            p->fillRect(r, theme.scheme.surfaceVariant);
        // Centred vertically: for a row whose top is 0 and height 64, center().y() is 31, so the
        // badge covers 13 to 49.
        const QRectF badge(r.left() + 16, r.center().y() - 18, 36, 36);
        const QString code = index.data(LanguageListModel::CodeRole).toString();
        if (code == QLatin1String("system")) {
            p->setPen(Qt::NoPen);
            p->setBrush(QColor(0x9E, 0x9E, 0x9E, 38));
            p->drawRoundedRect(badge, 8, 8);
            // Insetting the 36 px badge by 8 on each side leaves 20 px, the size the glyph is
            // rendered at, so it is not scaled.
            p->drawPixmap(badge.adjusted(8, 8, -8, -8).toRect(), ShellGlyphs::pixmap(ShellGlyph::smartphone, 20, theme.colors.icon, p->device()->devicePixelRatioF()));
        } else {
            QColor color = index.data(LanguageListModel::BadgeRole).value<QColor>();
            QColor tint = color;
            // Only the copy becomes translucent; the letters below are drawn in the full colour
            // over it.
            tint.setAlphaF(0.15f);
            p->setPen(Qt::NoPen);
            p->setBrush(tint);
            p->drawRoundedRect(badge, 8, 8);
            QFont bold = option.font;
            bold.setPixelSize(13);
            bold.setBold(true);
            p->setFont(bold);
            p->setPen(color);
            // Two letters at most, so a longer code cannot outgrow the badge: "fil" would show as
            // "FI".
            p->drawText(badge, Qt::AlignCenter, code.left(2).toUpper());
        }
        const bool current = index.data(LanguageListModel::CurrentRole).toBool();
        // The badge ends 52 px from the row's left edge, so text starts at 68. On the right 48 px
        // stay free on every row, whether or not it carries the check, so names are elided at the
        // same place when the mark moves.
        const int textLeft = int(badge.right()) + 16;
        const int textRight = r.right() - 48;
        QFont title = option.font;
        title.setPixelSize(15);
        // Bold has to be set before the name is measured below: bold text is wider, and eliding
        // with the regular metrics could let it run past textRight.
        title.setBold(current);
        p->setFont(title);
        p->setPen(theme.scheme.onSurface);
        p->drawText(QRect(textLeft, r.top() + 12, textRight - textLeft, 20), Qt::AlignLeft | Qt::AlignVCenter,
                    QFontMetrics(title).elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, textRight - textLeft));
        QFont small = option.font;
        small.setPixelSize(13);
        p->setFont(small);
        p->setPen(theme.colors.secondaryText);
        p->drawText(QRect(textLeft, r.top() + 34, textRight - textLeft, 18), Qt::AlignLeft | Qt::AlignVCenter,
                    QFontMetrics(small).elidedText(index.data(LanguageListModel::SubtitleRole).toString(), Qt::ElideRight, textRight - textLeft));
        if (current)
            p->drawPixmap(QRect(r.right() - 40, r.center().y() - 12, 24, 24),
                          ShellGlyphs::pixmap(ShellGlyph::checkCircleOutline, 24, theme.primary, p->device()->devicePixelRatioF()));
        // The count is that of the filtered model, so the last match has no divider even when it
        // is not the last language of the full table.
        if (index.row() + 1 < index.model()->rowCount())
            p->fillRect(QRect(textLeft, r.bottom(), r.right() - textLeft, 1), theme.colors.divider);
        p->restore();
    }
};

} // namespace

LanguageListModel::LanguageListModel(QObject *parent) : QAbstractListModel(parent), _rows(AppLanguage::all()) {}

// A full reset, because any number of rows can come or go with one keystroke; views drop their
// indexes and selection. The current code is stored apart from the rows, so the mark is still
// right when its language is filtered out and later returns.
void LanguageListModel::setSearch(const QString &search)
{
    beginResetModel();
    _rows = AppLanguage::filtered(search);
    endResetModel();
}

// Only CurrentRole is announced, for the whole range, since both the old and the new row change
// and neither position is tracked.
void LanguageListModel::setCurrent(const QString &code)
{
    _current = code;
    // With no rows the last index would be row -1, which is invalid, so nothing is emitted. The
    // code is kept and applies once a search brings rows back.
    if (!_rows.isEmpty())
        Q_EMIT dataChanged(index(0), index(int(_rows.size()) - 1), {CurrentRole});
}

// A flat list: a valid parent is a row, and rows have no children.
int LanguageListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(_rows.size());
}

QVariant LanguageListModel::data(const QModelIndex &index, int role) const
{
    // Guards the at() below, which requires a row within the list.
    if (!index.isValid() || index.row() >= _rows.size())
        return {};
    const AppLanguage &language = _rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return language.englishName;
    case CodeRole:
        return language.code;
    case NativeNameRole:
        return language.nativeName;
    case SubtitleRole:
        return language.isSystem() ? QStringLiteral("Uses your device language") : language.nativeName;
    case CurrentRole:
        return language.code == _current;
    case BadgeRole:
        return AppLanguage::badgeColor(language.code);
    default:
        return {};
    }
}

// Builds the title bar, search field, note and list, then connects them. The model gets the
// current code before the view is attached, so the first paint already shows the mark. The
// notifier is held by reference and must outlive the screen.
LanguageSettingsScreen::LanguageSettingsScreen(Deps deps, QWidget *parent) : QWidget(parent), _language(deps.language)
{
    setObjectName(QStringLiteral("LanguageSettingsScreen"));
    // A plain QWidget subclass paints its style sheet background only with this attribute; the
    // title bar needs it too.
    setAttribute(Qt::WA_StyledBackground);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("titleBar"));
    bar->setAttribute(Qt::WA_StyledBackground);
    bar->setFixedHeight(56);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(8, 0, 16, 0);
    auto *back = new QPushButton(QStringLiteral("←"), bar);
    back->setObjectName(QStringLiteral("backButton"));
    back->setAccessibleName(QStringLiteral("Back"));
    back->setCursor(Qt::PointingHandCursor);
    // The parent chain is looked up at click time, because the screen may be placed in a modal
    // after construction. Without one, the owner has to act on backRequested.
    connect(back, &QPushButton::clicked, this, [this] {
        if (CentredModal *modal = CentredModal::enclosing(this))
            modal->dismiss();
        else
            Q_EMIT backRequested();
    });
    row->addWidget(back);
    auto *title = new QLabel(QStringLiteral("App Language"), bar);
    title->setObjectName(QStringLiteral("title"));
    row->addWidget(title, 1);
    column->addWidget(bar);

    auto *top = new QVBoxLayout;
    top->setContentsMargins(16, 12, 16, 8);
    top->setSpacing(8);
    _search = new QLineEdit(this);
    _search->setObjectName(QStringLiteral("search"));
    _search->setPlaceholderText(QStringLiteral("Search languages..."));
    _search->setClearButtonEnabled(true);
    _search->addAction(QIcon(ShellGlyphs::pixmap(ShellGlyph::search, 18, DesktopTheme::current().colors.secondaryText, devicePixelRatioF())),
                       QLineEdit::LeadingPosition);
    top->addWidget(_search);
    auto *note = new QLabel(QStringLiteral("Choose the language for the app interface. This will override your device language setting."), this);
    note->setObjectName(QStringLiteral("note"));
    note->setWordWrap(true);
    top->addWidget(note);
    column->addLayout(top);

    _model = new LanguageListModel(this);
    _model->setCurrent(_language.value().code);
    _list = new QListView(this);
    _list->setObjectName(QStringLiteral("languages"));
    _list->setModel(_model);
    _list->setItemDelegate(new LanguageRowDelegate(_list));
    _list->setMouseTracking(true);
    _list->setFrameShape(QFrame::NoFrame);
    // Holds because sizeHint gives every row the same height; rows of differing height would be
    // laid out wrongly with this set.
    _list->setUniformItemSizes(true);
    _list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    column->addWidget(_list, 1);

    connect(_search, &QLineEdit::textChanged, _model, &LanguageListModel::setSearch);
    connect(_list, &QListView::clicked, this, [this](const QModelIndex &index) { choose(index.row()); });
    // Covers choices made here as well as changes made to the notifier elsewhere.
    connect(&_language, &StateCellBase::changed, this, [this] { _model->setCurrent(_language.value().code); });
    connect(&deps.theme, &DesktopTheme::changed, this, &LanguageSettingsScreen::applyLook);
    applyLook();
}

// The row counts within the filtered list, not the full table. Out-of-range rows are ignored, as
// languageAt does not check them.
void LanguageSettingsScreen::choose(int row)
{
    if (row < 0 || row >= _model->rowCount())
        return;
    // Held by value, so the toast text does not depend on the model after the notifier has run its
    // listeners.
    const AppLanguage language = _model->languageAt(row);
    _language.setLanguage(language);
    SnackbarHelper::showInfo(this, language.isSystem() ? QStringLiteral("Language set to system default")
                                                       : QStringLiteral("Language changed to ") + language.englishName);
}

// Runs once from the constructor and again on each theme change. The selectors match the object
// names set in the constructor, so renaming a widget there silently drops its style.
void LanguageSettingsScreen::applyLook()
{
    const ThemeData &theme = DesktopTheme::current();
    const bool dark = DesktopTheme::isDark();
    setStyleSheet(QStringLiteral("#LanguageSettingsScreen, #languages { background: %1; }"
                                 "QLabel { font-family: '%5'; }"
                                 "#titleBar { background: %1; }"
                                 "#title { color: %2; font-size: 20px; font-weight: 600; }"
                                 "#backButton { color: %2; background: transparent; border: none; font-size: 18px; padding: 8px 12px; }"
                                 "#note { color: %3; font-size: 12px; }"
                                 "#search { border: 1px solid %4; border-radius: 20px; padding: 8px 12px; font-size: 14px; color: %2;"
                                 " background: transparent; }")
                      .arg(dark ? QStringLiteral("#ff111b21") : QStringLiteral("#ffffffff"), theme.scheme.onSurface.name(QColor::HexArgb),
                           theme.colors.secondaryText.name(QColor::HexArgb), theme.scheme.outline.name(QColor::HexArgb), DesktopTypography::fontFamily()));
    // The delegate takes its colours from DesktopTheme rather than the style sheet, so the rows
    // need an explicit repaint.
    _list->viewport()->update();
}
