/*
 * Shows the share-contact dialog and returns the id of the person picked. showShareContactPicker()
 * puts the dialog in a modal, starts loadContacts() and waits for the modal's answer, which a row
 * click or Cancel supplies through picked(). loadContacts() reads the directory page by page into
 * _contacts; after each page, and on each change of the search text, applyFilter() derives
 * _filtered and render() hands it to the model and chooses the loading, list or empty face. The
 * model adds a spinner row while pages remain, and the delegate draws both kinds of row.
 */
#include "features/chats/ui/share_contact/share_contact_picker.h"

#include "core/async/exceptions.h"
#include "core/async/launch.h"
#include "core/logging/log_categories.h"
#include "core/media/image_loader.h"
#include "utils/avatar_utils.h"
#include "widgets/attach_glyphs.h"
#include "widgets/centred_modal.h"
#include "widgets/desktop_typography.h"
#include "widgets/progress_ring.h"
#include "widgets/theme_brightness.h"

#include <QCoroSignal>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStackedLayout>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr QRgb kDarkSurface = 0xFF111B21;
constexpr QRgb kDarkField = 0xFF202C33;
constexpr QRgb kLightField = 0xFFF0F2F5;
constexpr QRgb kDarkMuted = 0xFF8696A0;
constexpr QRgb kLightMuted = 0xFF667781;
constexpr double kPickerRadius = 12;
// Sets the 44 px circle, the size pictures are requested in and the size of the initials.
constexpr double kAvatarRadius = 22;
constexpr QSize kWindowMargins(32, 24);

QColor muted(bool dark)
{
    return QColor::fromRgba(dark ? kDarkMuted : kLightMuted);
}

// The light text colour is partly transparent black, so callers that turn it into a stylesheet
// string must keep the alpha.
QColor primary(bool dark)
{
    return dark ? QColor(Qt::white) : QColor(0, 0, 0, 222);
}

// Pixel sizes are whole numbers, so a computed size is rounded: the avatar initials ask for 22 *
// 0.6 = 13.2 and get 13.
QFont shellFont(double px, int weight = QFont::Normal)
{
    QFont f(DesktopTypography::fontFamily());
    f.setPixelSize(qRound(px));
    f.setWeight(static_cast<QFont::Weight>(weight));
    return f;
}

} // namespace

// Contacts and the spinner flag change inside one reset, so the view never sees a row count that
// mixes old and new.
void ShareContactListModel::setContacts(QList<ShareableContact> contacts, bool loadingMore)
{
    beginResetModel();
    _contacts = std::move(contacts);
    _loadingMore = loadingMore;
    endResetModel();
}

int ShareContactListModel::rowCount(const QModelIndex &parent) const
{
    // While more pages are to come there is one row past the contacts: 50 contacts give 51 rows,
    // and row 50 is the spinner.
    return parent.isValid() ? 0 : int(_contacts.size()) + (_loadingMore ? 1 : 0);
}

QVariant ShareContactListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= rowCount())
        return {};
    // Only the spinner row can get here with this index, because the range check above uses
    // rowCount(). Answering it first keeps the at() below within the list.
    if (index.row() == _contacts.size())
        return role == IsSpinnerRole ? QVariant(true) : QVariant();
    const ShareableContact &contact = _contacts.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return contact.name;
    case PhoneRole:
        if (contact.phone)
            return *contact.phone;
        // An invalid variant, not an empty string: paint() tests it with isNull() to leave out the
        // second line and centre the name alone.
        return {};
    case AvatarUrlRole:
        return contact.avatarUrl.value_or(QString());
    case ContactIdRole:
        return contact.id;
    case IsSpinnerRole:
        return false;
    default:
        return {};
    }
}

ShareContactDelegate::ShareContactDelegate(bool dark, ImageLoader *images, QObject *parent)
    : QStyledItemDelegate(parent), _dark(dark), _images(images)
{
}

QSize ShareContactDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // The two kinds of row differ in height, which is why the list has uniform item sizes turned
    // off.
    return {option.rect.width(), index.data(ShareContactListModel::IsSpinnerRole).toBool() ? kSpinnerRowHeight : kRowHeight};
}

void ShareContactDelegate::paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const QRectF row = option.rect;
    if (index.data(ShareContactListModel::IsSpinnerRole).toBool()) {
        const QRectF ring(row.center().x() - 11, row.top() + 12, 22, 22);
        p->setPen(QPen(muted(_dark), 2, Qt::SolidLine, Qt::RoundCap));
        // Angles are in sixteenths of a degree: the arc starts at twelve o'clock and runs 270
        // degrees clockwise to nine, leaving the upper left quarter open. The 1 px inset is half
        // the pen width and keeps the stroke inside the 22 px box.
        p->drawArc(ring.adjusted(1, 1, -1, -1), 90 * 16, -270 * 16);
        p->restore();
        return;
    }
    if (option.state & QStyle::State_MouseOver)
        p->fillRect(row, _dark ? QColor(255, 255, 255, 12) : QColor(0, 0, 0, 10));
    const QString name = index.data(Qt::DisplayRole).toString();
    const QRectF avatar(row.left() + 4 + 16, row.center().y() - kAvatarRadius, 2 * kAvatarRadius, 2 * kAvatarRadius);
    QImage picture;
    const QString url = index.data(ShareContactListModel::AvatarUrlRole).toString();
    // The decode size is in device pixels, so the picture stays sharp on scaled screens: 44 px at
    // a ratio of 2 asks for 88 x 88.
    const QSize decode = QSize(2 * kAvatarRadius, 2 * kAvatarRadius) * p->device()->devicePixelRatioF();
    if (_images && !url.isEmpty()) {
        // A picture that is not in the cache is requested and the initials are drawn meanwhile;
        // the loader's ready signal repaints the list, and this lookup is then made again.
        picture = _images->cached(url, decode);
        if (picture.isNull())
            _images->request(url, decode);
    }
    QPainterPath circle;
    circle.addEllipse(avatar);
    if (!picture.isNull()) {
        p->setClipPath(circle);
        // Scales to cover the circle and centres the result, so the picture keeps its proportions
        // and the excess is clipped. An 88 x 44 picture in the 44 px box stays 88 x 44 and loses
        // 22 px at each side.
        const QSizeF cover = QSizeF(picture.size()).scaled(avatar.size(), Qt::KeepAspectRatioByExpanding);
        p->drawImage(QRectF(avatar.center() - QPointF(cover.width() / 2, cover.height() / 2), cover), picture);
        // The clip has to end here, or the name and phone to the right of the circle would be cut
        // away.
        p->setClipping(false);
    } else {
        p->fillPath(circle, AvatarUtils::getColorForName(name));
        p->setPen(Qt::white);
        p->setFont(shellFont(kAvatarRadius * 0.6, QFont::DemiBold));
        p->drawText(avatar, Qt::AlignCenter, AvatarUtils::getInitials(name));
    }
    const double textLeft = avatar.right() + 16;
    // Leaves the same 4 + 16 px at the right edge as the avatar has at the left; both texts are
    // elided to this width.
    const QRectF textBox(textLeft, row.top(), row.right() - 4 - 16 - textLeft, row.height());
    const QString phone = index.data(ShareContactListModel::PhoneRole).toString();
    const QFont titleFont = shellFont(16, QFont::Medium);
    const QFont subtitleFont = shellFont(14);
    const QFontMetricsF titleMetrics(titleFont);
    const QFontMetricsF subtitleMetrics(subtitleFont);
    const bool hasPhone = !index.data(ShareContactListModel::PhoneRole).isNull();
    // Name and phone are centred as one block. With line heights of 20 and 18 and the row's middle
    // at 36, the block of 38 starts at 17 and the phone at 37; without a phone the name starts at
    // 26.
    const double block = titleMetrics.height() + (hasPhone ? subtitleMetrics.height() : 0);
    double y = row.center().y() - block / 2;
    p->setFont(titleFont);
    p->setPen(primary(_dark));
    p->drawText(QRectF(textBox.left(), y, textBox.width(), titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                titleMetrics.elidedText(name, Qt::ElideRight, textBox.width()));
    if (hasPhone) {
        y += titleMetrics.height();
        p->setFont(subtitleFont);
        p->setPen(muted(_dark));
        p->drawText(QRectF(textBox.left(), y, textBox.width(), subtitleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                    subtitleMetrics.elidedText(phone, Qt::ElideRight, textBox.width()));
    }
    p->restore();
}

// `images` may be null, and the rows then show initials only. buildLayout() must run first, since
// the delegate is set on the list it creates and render() writes to its widgets.
ShareContactPickerDialog::ShareContactPickerDialog(ShareContactDirectory &directory, bool dark, ImageLoader *images, QWidget *parent)
    : QWidget(parent), _directory(directory), _dark(dark), _model(new ShareContactListModel(this))
{
    setObjectName(QStringLiteral("shareContactPicker"));
    buildLayout();
    _list->setItemDelegate(new ShareContactDelegate(_dark, images, _list));
    if (images)
        connect(images, &ImageLoader::ready, _list->viewport(), qOverload<>(&QWidget::update));
    render();
}

// The height is a share of the top-level window's height; a dialog that has no parent falls back
// to 560.
QSize ShareContactPickerDialog::sizeHint() const
{
    const QWidget *window = parentWidget() ? parentWidget()->window() : nullptr;
    const int height = window ? qRound(window->height() * kHeightFraction) : 560;
    return {kWidth, height};
}

void ShareContactPickerDialog::buildLayout()
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(0);

    auto *title = new QLabel(QStringLiteral("Share Contact"), this);
    title->setObjectName(QStringLiteral("shareContactTitle"));
    title->setFont(shellFont(22, QFont::DemiBold));
    // HexArgb keeps the alpha of the light text colour; plain name() would drop it and give solid
    // black.
    title->setStyleSheet(QStringLiteral("color: %1;").arg(primary(_dark).name(QColor::HexArgb)));
    column->addWidget(title);
    column->addSpacing(16);

    auto *field = new QWidget(this);
    field->setObjectName(QStringLiteral("shareContactSearchBox"));
    field->setAttribute(Qt::WA_StyledBackground);
    field->setStyleSheet(QStringLiteral("#shareContactSearchBox { background: %1; border-radius: 10px; }")
                             .arg(QColor::fromRgba(_dark ? kDarkField : kLightField).name()));
    auto *fieldRow = new QHBoxLayout(field);
    fieldRow->setContentsMargins(12, 4, 6, 4);
    fieldRow->setSpacing(8);
    auto *icon = new QLabel(field);
    icon->setPixmap(AttachGlyphs::pixmap(AttachGlyph::search, 20, muted(_dark), devicePixelRatioF()));
    _search = new QLineEdit(field);
    _search->setObjectName(QStringLiteral("shareContactSearch"));
    _search->setFrame(false);
    _search->setFont(shellFont(14));
    _search->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; color: %1; padding: 6px 0; }")
                               .arg(primary(_dark).name(QColor::HexArgb)));
    QPalette pal = _search->palette();
    pal.setColor(QPalette::PlaceholderText, muted(_dark));
    _search->setPalette(pal);
    _clear = new QToolButton(field);
    _clear->setObjectName(QStringLiteral("shareContactClear"));
    _clear->setToolTip(QStringLiteral("Clear"));
    _clear->setAutoRaise(true);
    _clear->setCursor(Qt::PointingHandCursor);
    _clear->setIcon(AttachGlyphs::pixmap(AttachGlyph::close, 18, muted(_dark), devicePixelRatioF()));
    _clear->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
    // Clearing the field fires textChanged, so the button takes the same path as typing and needs
    // no filter call of its own.
    connect(_clear, &QToolButton::clicked, _search, &QLineEdit::clear);
    connect(_search, &QLineEdit::textChanged, this, &ShareContactPickerDialog::onSearchChanged);
    fieldRow->addWidget(icon);
    fieldRow->addWidget(_search, 1);
    fieldRow->addWidget(_clear);
    column->addWidget(field);
    column->addSpacing(12);

    auto *area = new QWidget(this);
    _faces = new QStackedLayout(area);
    _loadingFace = new QWidget(area);
    auto *loadingColumn = new QVBoxLayout(_loadingFace);
    loadingColumn->addStretch();
    auto *ring = new ProgressRing(30, _loadingFace);
    loadingColumn->addWidget(ring, 0, Qt::AlignHCenter);
    loadingColumn->addSpacing(16);
    auto *loadingText = new QLabel(QStringLiteral("Loading contacts..."), _loadingFace);
    loadingText->setFont(shellFont(14));
    loadingText->setStyleSheet(QStringLiteral("color: %1;").arg(muted(_dark).name()));
    loadingColumn->addWidget(loadingText, 0, Qt::AlignHCenter);
    loadingColumn->addStretch();
    _list = new QListView(area);
    _list->setObjectName(QStringLiteral("shareContactList"));
    _list->setModel(_model);
    _list->setFrameShape(QFrame::NoFrame);
    _list->setMouseTracking(true);
    _list->setUniformItemSizes(false);
    _list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    _list->setSelectionMode(QAbstractItemView::NoSelection);
    // The list is transparent so that the surface drawn by paintEvent() shows behind the rows.
    _list->setStyleSheet(QStringLiteral("QListView { background: transparent; border: none; }"));
    _list->viewport()->setAutoFillBackground(false);
    _list->setCursor(Qt::PointingHandCursor);
    connect(_list, &QListView::clicked, this, [this](const QModelIndex &index) {
        // The spinner row has no contact id; without this check a click on it would report id 0 as
        // picked.
        if (index.data(ShareContactListModel::IsSpinnerRole).toBool())
            return;
        Q_EMIT picked(index.data(ShareContactListModel::ContactIdRole).toLongLong());
    });
    _empty = new QLabel(area);
    _empty->setObjectName(QStringLiteral("shareContactEmpty"));
    _empty->setAlignment(Qt::AlignCenter);
    _empty->setFont(shellFont(14));
    _empty->setStyleSheet(QStringLiteral("color: %1;").arg(muted(_dark).name()));
    _faces->addWidget(_loadingFace);
    _faces->addWidget(_list);
    _faces->addWidget(_empty);
    column->addWidget(area, 1);
    column->addSpacing(8);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    _cancel = new QPushButton(QStringLiteral("Cancel"), this);
    _cancel->setObjectName(QStringLiteral("shareContactCancel"));
    _cancel->setCursor(Qt::PointingHandCursor);
    _cancel->setFont(shellFont(14, QFont::Medium));
    _cancel->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; color: #008069; padding: 8px 12px; }"));
    // No value means cancelled; a row click sends an id through the same signal.
    connect(_cancel, &QPushButton::clicked, this, [this] { Q_EMIT picked(std::nullopt); });
    buttons->addWidget(_cancel);
    column->addLayout(buttons);
}

// Each page is shown as soon as it is read, so the user can search and pick while later pages are
// still loading. The dialog can be closed during a wait, which is why `self` is tested after each
// one, in the failure path too.
QCoro::Task<> ShareContactPickerDialog::loadContacts()
{
    QPointer<ShareContactPickerDialog> self(this);
    ShareContactDirectory &directory = _directory;
    // The loading face is shown and the search field disabled until the first page has been read
    // or has failed.
    _loading = true;
    render();
    int page = 1;
    bool more = true;
    while (more) {
        try {
            const ShareableContactsPage answer = co_await directory.page(page, kPageSize);
            if (!self)
                co_return;
            _contacts.append(answer.contacts);
            // The next number comes from the answer: page 1 of 3 leads to page 2, and page 3 of 3
            // ends the loop.
            more = answer.currentPage < answer.lastPage;
            page = answer.currentPage + 1;
        } catch (...) {
            if (!self)
                co_return;
            // `page` still holds the number that was asked for, as it moves on only at the end of
            // a successful read.
            qCDebug(lcChats).noquote() << QStringLiteral("Error loading contacts page %1: %2").arg(page).arg(describeException(std::current_exception()));
            // A failure ends the loading but keeps the pages already read. If the first page
            // fails, the list is empty and the dialog says "No contacts available".
            more = false;
        }
        // The whole list is sorted again, because a new page may hold names that belong between
        // earlier ones. This comes before applyFilter(), which leaves the order to the list it is
        // given.
        _directory.sortByName(_contacts);
        _loading = false;
        _loadingMore = more;
        applyFilter();
    }
    if (!self)
        co_return;
    _directory.sortByName(_contacts);
    _loading = false;
    _loadingMore = false;
    applyFilter();
}

void ShareContactPickerDialog::onSearchChanged(const QString &text)
{
    // filter() expects the query trimmed and lower-cased: " Ann " becomes "ann", and blanks alone
    // become the empty query that finds everyone.
    _query = text.trimmed().toLower();
    applyFilter();
}

// Filters from the full list, not from the last result, so shortening the query brings contacts
// back.
void ShareContactPickerDialog::applyFilter()
{
    _filtered = _directory.filter(_contacts, _query);
    render();
}

// Loading comes first; otherwise the empty text would appear before the first page has answered.
QString ShareContactPickerDialog::face() const
{
    if (_loading)
        return QStringLiteral("loading");
    return _filtered.isEmpty() ? QStringLiteral("empty") : QStringLiteral("list");
}

QString ShareContactPickerDialog::emptyText() const
{
    return _query.isEmpty() ? QStringLiteral("No contacts available") : QStringLiteral("No contacts match your search");
}

// Brings the widgets in line with _loading, _loadingMore, _query and _filtered. Code that changes
// one of these must end here, directly or through applyFilter(), or the dialog keeps showing the
// old state.
void ShareContactPickerDialog::render()
{
    _search->setEnabled(!_loading);
    _search->setPlaceholderText(_loading ? QStringLiteral("Loading contacts...") : QStringLiteral("Search contacts..."));
    _clear->setVisible(!_query.isEmpty());
    _model->setContacts(_filtered, _loadingMore);
    _empty->setText(emptyText());
    const QString shown = face();
    // The cast gives both branches the common type QWidget *, as a list and a label pointer do not
    // convert to each other.
    _faces->setCurrentWidget(shown == QStringLiteral("loading") ? _loadingFace : shown == QStringLiteral("list") ? static_cast<QWidget *>(_list) : _empty);
}

void ShareContactPickerDialog::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(_dark ? QColor::fromRgba(kDarkSurface) : QColor(Qt::white));
    p.drawRoundedRect(QRectF(rect()), kPickerRadius, kPickerRadius);
}

// Completes with the picked contact's id, or with none after Cancel or when there is no context to
// open over.
QCoro::Task<std::optional<qint64>> showShareContactPicker(QWidget *context, ShareContactDirectory &directory, ImageLoader *images)
{
    if (!context)
        co_return std::nullopt;
    auto *picker = new ShareContactPickerDialog(directory, isDarkContext(context), images);
    CentredModal *modal = CentredModal::open(context, picker);
    modal->setScrim(QColor(0, 0, 0, 115));
    modal->setWindowMargins(kWindowMargins);
    QPointer<CentredModal> guard(modal);
    // Carries the choice from the dialog to the modal, whose answer resumes the wait below. A
    // cancelled choice travels as an invalid QVariant.
    QObject::connect(picker, &ShareContactPickerDialog::picked, modal, [guard](std::optional<qint64> id) {
        if (guard)
            guard->finishWith(id ? QVariant(*id) : QVariant());
    });
    // The loading starts once the dialog has drawn its first frame.
    QTimer::singleShot(0, picker, [picker] { launchGuarded(picker->loadContacts(), QStringLiteral("share contact picker load")); });
    const QVariant answer = co_await qCoro(modal, &CentredModal::answered);
    // Tests for validity, not for the number, so an id of 0 would still count as a choice.
    if (!answer.isValid())
        co_return std::nullopt;
    co_return answer.toLongLong();
}
