/*
 * Lists the groups a person can be added to in a bottom sheet and adds them to the one clicked.
 * show() opens the sheet, starts load() without waiting for it, and completes once the modal is
 * answered. load() and addToGroup() change the loading, error and adding state, and render() turns
 * that state into the visible page and the enabled controls. The sheet can close while either
 * coroutine waits, so each checks a QPointer to it after its co_await before touching a member.
 * Closing goes through closeRequested, which show() connects to the modal.
 */
#include "features/contacts/ui/add_to_group_sheet.h"

#include "core/async/launch.h"
#include "core/media/image_loader.h"
#include "data/chats/chat_repository.h"
#include "features/contacts/ui/contact_list_model.h"
#include "utils/avatar_utils.h"
#include "widgets/centred_modal.h"
#include "widgets/desktop_draggable_sheet.h"
#include "widgets/desktop_typography.h"
#include "widgets/progress_ring.h"
#include "widgets/shell_glyphs.h"
#include "widgets/snackbar_helper.h"
#include "widgets/theme_brightness.h"

#include <QCoroSignal>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr double kSheetInitial = 0.55;
constexpr double kSheetMin = 0.35;
constexpr double kSheetMax = 0.9;
constexpr int kGroupRowHeight = 64;
constexpr double kGroupAvatarRadius = 22;

QFont sheetFont(double px, int weight = QFont::Normal)
{
    // Pixel sizes are whole numbers, so a fractional size is rounded: the avatar letter at 22 *
    // 0.8 = 17.6 is drawn at 18.
    QFont f(DesktopTypography::fontFamily());
    f.setPixelSize(qRound(px));
    f.setWeight(static_cast<QFont::Weight>(weight));
    return f;
}

QColor sheetText(bool dark)
{
    // The light theme uses translucent black, 222 of 255 or about 87%, so code that turns this
    // colour into text has to keep its alpha.
    return dark ? QColor(0xFFE9EDEF) : QColor(0, 0, 0, 222);
}

QColor sheetMuted(bool dark)
{
    return dark ? QColor(0xFF8696A0) : QColor(0, 0, 0, 138);
}

} // namespace

void AddToGroupModel::setGroups(QList<GroupSummary> groups)
{
    // The reset makes the view drop its old indexes, so the list must be replaced between the two
    // calls.
    beginResetModel();
    _groups = std::move(groups);
    endResetModel();
}

void AddToGroupModel::setAdding(bool adding)
{
    _adding = adding;
    // With no groups the last row would be -1, so there is no range to announce. Otherwise all
    // rows are repainted, because each swaps its trailing mark.
    if (!_groups.isEmpty())
        Q_EMIT dataChanged(index(0), index(int(_groups.size()) - 1), {AddingRole});
}

int AddToGroupModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: only the invalid root index has rows beneath it.
    return parent.isValid() ? 0 : int(_groups.size());
}

QVariant AddToGroupModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= _groups.size())
        return {};
    const GroupSummary &group = _groups.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return group.name;
    case MemberCountRole:
        // An unknown count is an invalid QVariant rather than 0, which lets the delegate leave out
        // the second line instead of showing "0 members".
        return group.memberCount ? QVariant(*group.memberCount) : QVariant();
    case AvatarUrlRole:
        return group.avatarUrl.value_or(QString());
    case AddingRole:
        return _adding;
    default:
        return {};
    }
}

AddToGroupDelegate::AddToGroupDelegate(bool dark, ImageLoader *images, QObject *parent) : QStyledItemDelegate(parent), _dark(dark), _images(images) {}

QSize AddToGroupDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    return {option.rect.width(), kGroupRowHeight};
}

// Paints one row from the model's roles: avatar, name, optional member count and a trailing mark.
// The view shares its painter between rows, so the state is saved first and restored at the end.
void AddToGroupDelegate::paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const QRectF row = option.rect;
    const bool adding = index.data(AddToGroupModel::AddingRole).toBool();
    if ((option.state & QStyle::State_MouseOver) && !adding)
        p->fillRect(row, _dark ? QColor(255, 255, 255, 12) : QColor(0, 0, 0, 10));
    const QString name = index.data(Qt::DisplayRole).toString();
    // A 44 pixel square centred in the 64 pixel row, which leaves 10 above and below.
    const QRectF avatar(row.left() + 16, row.center().y() - kGroupAvatarRadius, 2 * kGroupAvatarRadius, 2 * kGroupAvatarRadius);
    QPainterPath circle;
    circle.addEllipse(avatar);
    const QString url = index.data(AddToGroupModel::AvatarUrlRole).toString();
    // Measured in device pixels so the picture stays sharp on scaled screens: 44 at a ratio of 1.5
    // asks for 66. The cache lookup and the request must use the same size.
    const QSize decode = (avatar.size() * p->device()->devicePixelRatioF()).toSize();
    QImage picture = _images && !url.isEmpty() ? _images->cached(url, decode) : QImage();
    // Painting doesn't wait for the picture. This pass draws the initial, and the loader's ready
    // signal, connected in the constructor, repaints the list.
    if (picture.isNull() && _images && !url.isEmpty())
        _images->request(url, decode);
    if (!picture.isNull()) {
        p->setClipPath(circle);
        p->drawImage(avatar, picture);
        // Clipping ends here, or the name and the trailing mark would be cut to the avatar's
        // circle.
        p->setClipping(false);
    } else {
        p->fillPath(circle, AvatarUtils::getColorForName(name));
        p->setPen(Qt::white);
        p->setFont(sheetFont(kGroupAvatarRadius * 0.8, QFont::Medium));
        p->drawText(avatar, Qt::AlignCenter, name.isEmpty() ? QStringLiteral("G") : ContactRowDelegate::initial(name));
    }
    const QRectF trailing(row.right() - 16 - 20, row.center().y() - 10, 20, 20);
    if (adding) {
        p->setPen(QPen(QColor(0xFF00A884), 2, Qt::SolidLine, Qt::RoundCap));
        // Angles are in sixteenths of a degree: the arc starts at twelve o'clock and runs 270
        // degrees clockwise. The 18 pixel circle leaves room for half of the 2 pixel pen on each
        // side of the 20 pixel box.
        p->drawArc(QRectF(trailing.center() - QPointF(9, 9), QSizeF(18, 18)), 90 * 16, -270 * 16);
    } else {
        ShellGlyphs::paint(*p, ShellGlyph::chevronRight, trailing, sheetMuted(_dark));
    }
    const double left = avatar.right() + 16;
    // What remains between the avatar and the trailing mark. In a row 360 wide starting at 0, the
    // text starts at 76, the mark at 324, and the width is 324 - 8 - 76 = 240.
    const double width = trailing.left() - 8 - left;
    const QFont title = sheetFont(16, QFont::Medium), sub = sheetFont(13);
    const QFontMetricsF tm(title), sm(sub);
    const QVariant count = index.data(AddToGroupModel::MemberCountRole);
    // One or two lines are centred as a single block, so a name without a count sits in the middle
    // of the row.
    const double block = tm.height() + (count.isNull() ? 0 : sm.height());
    double y = row.center().y() - block / 2;
    p->setFont(title);
    p->setPen(sheetText(_dark));
    p->drawText(QRectF(left, y, width, tm.height()), Qt::AlignLeft | Qt::AlignVCenter, tm.elidedText(name, Qt::ElideRight, width));
    if (!count.isNull()) {
        y += tm.height();
        p->setFont(sub);
        p->setPen(sheetMuted(_dark));
        p->drawText(QRectF(left, y, width, sm.height()), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("%1 members").arg(count.toLongLong()));
    }
    p->restore();
}

// Builds the widgets only; the groups are fetched when load() is called.
AddToGroupSheet::AddToGroupSheet(AddToGroupDeps deps, User user, bool dark, QWidget *parent)
    : QWidget(parent), _deps(std::move(deps)), _user(std::move(user)), _dark(dark), _model(new AddToGroupModel(this))
{
    setObjectName(QStringLiteral("AddToGroupSheet"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *header = new QHBoxLayout;
    header->setContentsMargins(20, 0, 8, 8);
    auto *title = new QLabel(QStringLiteral("Add ") + _user.name + QStringLiteral(" to group"), this);
    title->setFont(sheetFont(17, QFont::Bold));
    // HexArgb keeps the alpha, giving #de000000 in the light theme; a plain name() would turn it
    // into solid black.
    title->setStyleSheet(QStringLiteral("color: %1;").arg(sheetText(_dark).name(QColor::HexArgb)));
    auto *close = new QToolButton(this);
    close->setToolTip(QStringLiteral("Close"));
    close->setAutoRaise(true);
    close->setIcon(ShellGlyphs::pixmap(ShellGlyph::close, 20, sheetText(_dark), devicePixelRatioF()));
    close->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; padding: 6px; }"));
    connect(close, &QToolButton::clicked, this, &AddToGroupSheet::closeRequested);
    header->addWidget(title, 1);
    header->addWidget(close);
    column->addLayout(header);

    auto *create = new QPushButton(ShellGlyphs::pixmap(ShellGlyph::groupAdd, 22, QColor(0xFF00A884), devicePixelRatioF()),
                                   QStringLiteral("Create group with ") + _user.name, this);
    create->setObjectName(QStringLiteral("addToGroupCreate"));
    create->setCursor(Qt::PointingHandCursor);
    create->setFont(sheetFont(16, QFont::Medium));
    // Qt reads eight hex digits with alpha first, so the disabled colour is the same green at
    // about half strength.
    create->setStyleSheet(QStringLiteral("QPushButton { text-align: left; border: none; padding: 12px 20px; color: #00A884; background: transparent; }"
                                         "QPushButton:disabled { color: #8000A884; }"));
    connect(create, &QPushButton::clicked, this, &AddToGroupSheet::createGroupWith);
    _create = create;
    column->addWidget(create);
    auto *divider = new QWidget(this);
    divider->setFixedHeight(1);
    divider->setAutoFillBackground(true);
    QPalette line = divider->palette();
    line.setColor(QPalette::Window, _dark ? QColor(0xFF2A3942) : QColor(0xFFE9EDEF));
    divider->setPalette(line);
    column->addWidget(divider);

    auto *area = new QWidget(this);
    // render() picks pages by index, so the order of adding matters: 0 is the progress ring, 1 the
    // list, 2 the message.
    _faces = new QStackedLayout(area);
    _faces->addWidget(ProgressRing::centredPage(24));
    _list = new QListView(area);
    _list->setModel(_model);
    _list->setItemDelegate(new AddToGroupDelegate(_dark, _deps.images, _list));
    _list->setFrameShape(QFrame::NoFrame);
    _list->setMouseTracking(true);
    _list->setSelectionMode(QAbstractItemView::NoSelection);
    _list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    _list->setStyleSheet(QStringLiteral("QListView { background: transparent; border: none; }"));
    _list->viewport()->setAutoFillBackground(false);
    connect(_list, &QListView::clicked, this, [this](const QModelIndex &index) {
        if (index.row() < _model->groups().size())
            launchGuarded(addToGroup(_model->groups().at(index.row())), QStringLiteral("Add to group"));
    });
    // Any finished picture repaints the whole viewport, since the rows don't track which address
    // they wait for.
    if (_deps.images)
        connect(_deps.images, &ImageLoader::ready, _list->viewport(), qOverload<>(&QWidget::update));
    _message = new QLabel(area);
    _message->setAlignment(Qt::AlignCenter);
    _message->setWordWrap(true);
    _message->setFont(sheetFont(14));
    _message->setStyleSheet(QStringLiteral("color: %1;").arg(sheetMuted(_dark).name(QColor::HexArgb)));
    _faces->addWidget(_list);
    _faces->addWidget(_message);
    column->addWidget(area, 1);
    // Must come after all the children exist, because render() uses the button, the list, the
    // message and the pages without null checks.
    render();
}

QString AddToGroupSheet::bodyText() const
{
    // Loading outranks an error, and an error outranks the empty list. An empty result is also
    // what tells render() to show the list.
    if (_loading)
        return {};
    if (_error)
        return *_error;
    return _model->groups().isEmpty() ? QStringLiteral("No groups yet") : QString();
}

void AddToGroupSheet::render()
{
    // The one place where state reaches the widgets, so call it after each change of _loading,
    // _error or _adding. During an add both the list and the create button are disabled.
    _create->setEnabled(!_adding);
    _model->setAdding(_adding);
    _list->setEnabled(!_adding);
    _message->setText(bodyText());
    _faces->setCurrentIndex(_loading ? 0 : bodyText().isEmpty() ? 1 : 2);
}

QCoro::Task<> AddToGroupSheet::load()
{
    const QPointer<AddToGroupSheet> self(this);
    _loading = true;
    // Clearing the old error lets a repeated load start again from the progress ring.
    _error.reset();
    render();
    ChatRepository &chats = *_deps.chats;
    try {
        const QList<GroupSummary> all = co_await chats.getGroups();
        if (!self)
            co_return;
        QList<GroupSummary> groups;
        // A group without a type counts as a "group" and is kept; only "channel" is left out.
        for (const GroupSummary &group : all)
            if (group.type.value_or(QStringLiteral("group")) != QLatin1String("channel"))
                groups.append(group);
        _model->setGroups(groups);
    } catch (const CorvessaException &error) {
        if (!self)
            co_return;
        _error = error.message();
    }
    _loading = false;
    render();
}

// Takes the group by value, so the coroutine keeps its own copy while it waits, even if the
// model's list is replaced.
QCoro::Task<> AddToGroupSheet::addToGroup(GroupSummary group)
{
    // The flag is set before the first wait, so a second call made during a running add ends here
    // without sending a request.
    if (_adding)
        co_return;
    // The request identifies the person by phone, not id, so a missing or blank number is refused
    // before anything is sent.
    const QString phone = _user.phone.value_or(QString()).trimmed();
    if (phone.isEmpty()) {
        SnackbarHelper::showError(this, QStringLiteral("This contact has no phone number to add"));
        co_return;
    }
    const QPointer<AddToGroupSheet> self(this);
    // Kept apart from the sheet because the success message is shown on the window, after the
    // sheet has been asked to close.
    const QPointer<QWidget> window(this->window());
    _adding = true;
    render();
    ChatRepository &chats = *_deps.chats;
    try {
        const QStringList phones{phone};
        co_await chats.addGroupMembersByPhones(group.id, phones);
    } catch (const CorvessaException &error) {
        if (!self)
            co_return;
        // A failure unlocks the sheet, so another group can be tried. After a success _adding
        // stays true, which keeps the rows locked while the sheet closes.
        _adding = false;
        render();
        SnackbarHelper::showError(this, QStringLiteral("Could not add to group: ") + error.message());
        co_return;
    }
    if (!self)
        co_return;
    Q_EMIT closeRequested();
    if (window)
        SnackbarHelper::showInfo(window, QStringLiteral("Added ") + _user.name + QStringLiteral(" to ") + group.name);
}

void AddToGroupSheet::createGroupWith()
{
    // The window, the callback and the member list are copied to locals first, because closing may
    // destroy the sheet; no member is read after closeRequested is emitted.
    const QPointer<QWidget> window(this->window());
    const std::function<void(QWidget *, QList<qint64>)> create = _deps.createGroupWith;
    const QList<qint64> members = _user.id >= 1 ? QList<qint64>{_user.id} : QList<qint64>{};
    Q_EMIT closeRequested();
    if (create && window)
        create(window, members);
}

QCoro::Task<> AddToGroupSheet::show(QWidget *context, AddToGroupDeps deps, User user)
{
    if (!context)
        co_return;
    const bool dark = isDarkContext(context->window());
    auto *content = new AddToGroupSheet(std::move(deps), std::move(user), dark);
    auto *sheet = new DesktopDraggableSheet(content, dark, context->window(), kSheetInitial, kSheetMin, kSheetMax);
    CentredModal *modal = CentredModal::open(context, sheet);
    // The scrim is black at 0x52, which is 82 of 255 or about 32%.
    modal->setScrim(QColor(0, 0, 0, 0x52));
    modal->setAnchoredToBottom(true);
    QObject::connect(content, &AddToGroupSheet::closeRequested, modal, &CentredModal::dismiss);
    // Not awaited, so the sheet shows its progress ring at once and can be closed before the
    // groups arrive.
    launchGuarded(content->load(), QStringLiteral("Add to group: load groups"));
    co_await qCoro(modal, &CentredModal::answered);
}
