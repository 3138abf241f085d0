/*
 * Shows the information panel of one group or channel and runs the actions started from it. The
 * constructor builds the widgets once; render() then fills, words and hides them from the
 * provider's current value, which it keeps in _info, and runs again whenever the provider reports
 * a change for this group. Clicks lead either straight to a function in _actions or to a coroutine
 * that awaits a dialog or the service. After each await a coroutine checks that the panel still
 * exists before it touches a member. Member and lock changes are not applied locally: on success
 * they ask the provider to refresh, and the new state comes back through render().
 */
#include "features/groups/ui/group_info_screen.h"

#include "core/async/exceptions.h"
#include "core/async/launch.h"
#include "data/groups/group_info_provider.h"
#include "features/groups/group_invite_links.h"
#include "features/groups/ui/group_admin_style.h"
#include "features/groups/ui/share_group_link_dialog.h"
#include "utils/phone_formatter.h"
#include "widgets/colored_avatar.h"
#include "widgets/desktop_confirm_dialog.h"
#include "widgets/desktop_switch.h"
#include "widgets/progress_ring.h"
#include "widgets/shell_glyphs.h"
#include "widgets/snackbar_helper.h"

#include <QClipboard>
#include <QCursor>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Used both for the delegate's size hint and for the fixed height render() gives the list. The two
// must agree, because the list has no scroll bar to reach a row that is cut off.
constexpr int kMemberRowHeight = 60;
constexpr int kMemberAvatarRadius = 20;
// Width of the strip at the right end of a row that opens the menu. paint() places the mark in it
// and the list's click handler tests against it, so both follow a change made here.
constexpr int kMemberMenuWidth = 40;
constexpr QRgb kOwnerGreen = 0xFF1FA855;
constexpr QRgb kAdminBlue = 0xFF2F80ED;

// Names, descriptions and error texts come from outside, so the label is fixed to plain text:
// markup in them is shown as typed and not interpreted. The object name is what the style sheet's
// # rules match.
QLabel *infoLabel(const QString &name, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

// Returns the card and hands its layout back through `rows`, which the caller fills. The layout
// belongs to the card, so callers must not delete it.
QWidget *infoCard(QWidget *parent, QVBoxLayout *&rows)
{
    auto *card = new QWidget(parent);
    card->setObjectName(QStringLiteral("card"));
    card->setAttribute(Qt::WA_StyledBackground);
    rows = new QVBoxLayout(card);
    rows->setContentsMargins(0, 6, 0, 6);
    rows->setSpacing(0);
    return card;
}

// A tile of a card: a leading glyph, the title, and a chevron unless `chevron` is false.
QPushButton *infoTile(ShellGlyph glyph, const QString &text, const QColor &ink, QWidget *parent)
{
    auto *tile = new QPushButton(parent);
    // Connects the button to the #tile rules of the style sheet. The exit tile replaces this name
    // with its own after creation.
    tile->setObjectName(QStringLiteral("tile"));
    tile->setAccessibleName(text);
    tile->setText(text);
    tile->setIcon(QIcon(ShellGlyphs::pixmap(glyph, 22, ink, parent->devicePixelRatioF())));
    tile->setIconSize({22, 22});
    tile->setCursor(Qt::PointingHandCursor);
    tile->setMinimumHeight(48);
    return tile;
}

// A member row: initial circle, display name with its chip, phone, and the menu mark.
class GroupMemberDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // The height does not depend on the row's data, which is what lets the list run with uniform
    // item sizes.
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const override { return {option.rect.width(), kMemberRowHeight}; }

    // Draws the row by hand from the model's roles. The menu mark is only paint, not a widget;
    // clicks on it are recognised by position in the constructor's click handler.
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const GroupAdminStyle style = GroupAdminStyle::current();
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        const QRect r = option.rect;
        if (option.state & QStyle::State_MouseOver)
            painter->fillRect(r, style.hover);
        const QString name = index.data(Qt::DisplayRole).toString();
        // For a row at 0,0 that is 60 high, center().y() is 29, so the circle spans x 16 to 56 and
        // y 9 to 49, and the text starts at x 68.
        const QRectF circle(r.left() + 16, r.center().y() - kMemberAvatarRadius, 2 * kMemberAvatarRadius, 2 * kMemberAvatarRadius);
        painter->setPen(Qt::NoPen);
        // The hue is derived from the displayed name, so a member keeps one colour across
        // repaints, and two rows with the same name share it.
        painter->setBrush(QColor::fromHsv(int(qHash(name) % 360), 120, 200));
        painter->drawEllipse(circle);
        QFont font = option.font;
        font.setPixelSize(16);
        font.setWeight(QFont::DemiBold);
        painter->setFont(font);
        painter->setPen(Qt::white);
        // A name that is empty or only spaces gives an empty string here, which leaves the circle
        // without a letter.
        painter->drawText(circle, Qt::AlignCenter, name.trimmed().left(1).toUpper());

        const bool hasMenu = index.data(GroupMembersModel::HasMenuRole).toBool();
        const QString phone = index.data(GroupMembersModel::PhoneRole).toString();
        const QString chip = index.data(GroupMembersModel::ChipRole).toString();
        const int left = int(circle.right()) + 12;
        // Rows without a menu give its strip back to the text and keep a 12 pixel margin.
        const int right = r.right() - (hasMenu ? kMemberMenuWidth : 12);
        QFont nameFont = option.font;
        nameFont.setPixelSize(15);
        const QFontMetrics nameMetrics(nameFont);
        QFont chipFont = option.font;
        chipFont.setPixelSize(11);
        chipFont.setWeight(QFont::DemiBold);
        const QFontMetrics chipMetrics(chipFont);
        // The 14 extra pixels are 7 on either side of the chip's text. Without a chip the width is
        // 0 and nothing is reserved for it.
        const int chipWidth = chip.isEmpty() ? 0 : chipMetrics.horizontalAdvance(chip) + 14;
        // With a phone number the name sits just above the row's middle and the number starts 2
        // pixels below it; without one the name is centred alone.
        const int nameTop = phone.isEmpty() ? r.center().y() - nameMetrics.height() / 2 : r.center().y() - nameMetrics.height();
        // The chip is placed after the shortened name, so its width and the 8 pixel gap are taken
        // off first. In a row 400 wide with a menu, left is 68 and right is 359; a chip of 50
        // leaves the name 291 - 50 - 8 = 233, and the pill then ends at 68 + 233 + 8 + 50 = 359 at
        // the latest.
        const QString shown = nameMetrics.elidedText(name, Qt::ElideRight, right - left - chipWidth - 8);
        painter->setFont(nameFont);
        painter->setPen(style.text);
        painter->drawText(QRect(left, nameTop, right - left, nameMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter, shown);
        if (!chip.isEmpty()) {
            // The colour hangs on the exact text that render() puts in the row. If "Owner" is
            // reworded there alone, the owner's chip turns blue like an admin's.
            const QColor tint = QColor::fromRgba(chip == u"Owner" ? kOwnerGreen : kAdminBlue);
            const QRectF pill(left + nameMetrics.horizontalAdvance(shown) + 8, nameTop + (nameMetrics.height() - 18) / 2.0, chipWidth, 18);
            QColor fill = tint;
            fill.setAlphaF(0.15);
            painter->setPen(Qt::NoPen);
            painter->setBrush(fill);
            painter->drawRoundedRect(pill, 9, 9);
            painter->setFont(chipFont);
            painter->setPen(tint);
            painter->drawText(pill, Qt::AlignCenter, chip);
        }
        if (!phone.isEmpty()) {
            QFont phoneFont = option.font;
            phoneFont.setPixelSize(13);
            painter->setFont(phoneFont);
            painter->setPen(style.muted);
            painter->drawText(QRect(left, r.center().y() + 2, right - left, nameMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter, phone);
        }
        // Centres the 22 pixel glyph in the 40 pixel strip: (40 - 22) / 2 = 9 from its left edge,
        // and 11 is half the glyph's height.
        if (hasMenu)
            painter->drawPixmap(r.right() - kMemberMenuWidth + 9, r.center().y() - 11,
                                ShellGlyphs::pixmap(ShellGlyph::moreVertical, 22, style.muted, painter->device()->devicePixelRatioF()));
        painter->restore();
    }
};

} // namespace

// Replaces all rows inside a model reset, so the view forgets its old indexes. A QModelIndex taken
// before this call must not be used after it; code that outlives a click keeps the user id
// instead.
void GroupMembersModel::setRows(QList<Row> rows)
{
    beginResetModel();
    _rows = std::move(rows);
    endResetModel();
}

int GroupMembersModel::rowCount(const QModelIndex &parent) const
{
    // The model is a flat list, so an actual row has no children and only the invalid root index
    // reports the rows.
    return parent.isValid() ? 0 : int(_rows.size());
}

QVariant GroupMembersModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= _rows.size())
        return {};
    const Row &row = _rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return row.user.name;
    case PhoneRole:
        // A missing or blank number becomes an empty string, which the delegate takes as the sign
        // to draw the name alone.
        return row.user.phone && !row.user.phone->trimmed().isEmpty() ? PhoneFormatter::format(*row.user.phone) : QString();
    case ChipRole:
        return row.chip;
    case HasMenuRole:
        return row.hasMenu;
    case UserIdRole:
        return row.user.id;
    default:
        return {};
    }
}

// `info` is kept by reference and must outlive the panel. Every control is created here even if
// its action is empty; render() decides what is visible and can therefore use the widget pointers
// without null checks.
GroupInfoScreen::GroupInfoScreen(GroupInfoProvider &info, GroupInfoActions actions, qint64 groupId, QWidget *parent)
    : QWidget(parent), _provider(info), _actions(std::move(actions)), _groupId(groupId), _members(new GroupMembersModel(this))
{
    // Must be set before the style sheet is built at the end of the constructor, since that call
    // is given this name.
    setObjectName(QStringLiteral("GroupInfoScreen"));
    const GroupAdminStyle style = GroupAdminStyle::current();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("titleBar"));
    bar->setAttribute(Qt::WA_StyledBackground);
    bar->setFixedHeight(GroupAdminStyle::kTitleBarHeight);
    auto *barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(8, 0, 12, 0);
    auto *close = new QToolButton(bar);
    close->setIcon(QIcon(ShellGlyphs::pixmap(ShellGlyph::close, 22, style.text, devicePixelRatioF())));
    close->setToolTip(QStringLiteral("Close"));
    close->setAccessibleName(QStringLiteral("Close"));
    close->setFixedSize(36, 36);
    connect(close, &QToolButton::clicked, this, &GroupInfoScreen::closeRequested);
    barRow->addWidget(close);
    _title = infoLabel(QStringLiteral("title"), bar);
    barRow->addWidget(_title, 1);
    column->addWidget(bar);

    _faces = new QStackedWidget(this);
    column->addWidget(_faces, 1);
    // The pages are added in the order loading, failure, content. render() selects the content by
    // its index, 2, so a page inserted before it would shift that number.
    _loading = ProgressRing::centredPage();
    _faces->addWidget(_loading);
    _failure = new QWidget(_faces);
    auto *failureColumn = new QVBoxLayout(_failure);
    failureColumn->addStretch();
    _error = infoLabel(QStringLiteral("stateText"), _failure);
    _error->setAlignment(Qt::AlignCenter);
    failureColumn->addWidget(_error);
    auto *retry = new QPushButton(QStringLiteral("Retry"), _failure);
    retry->setObjectName(QStringLiteral("actionButton"));
    connect(retry, &QPushButton::clicked, this, &GroupInfoScreen::refresh);
    failureColumn->addWidget(retry, 0, Qt::AlignHCenter);
    failureColumn->addStretch();
    _faces->addWidget(_failure);

    auto *scroll = new QScrollArea(_faces);
    scroll->setObjectName(QStringLiteral("scroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *content = new QWidget(scroll);
    content->setObjectName(QStringLiteral("content"));
    auto *blocks = new QVBoxLayout(content);
    blocks->setContentsMargins(12, 16, 12, 16);
    blocks->setSpacing(12);
    _avatarInitial = new QLabel(content);
    _avatarInitial->setFixedSize(2 * GroupAdminStyle::kIconRadius, 2 * GroupAdminStyle::kIconRadius);
    blocks->addWidget(_avatarInitial, 0, Qt::AlignHCenter);
    _name = infoLabel(QStringLiteral("groupName"), content);
    _name->setAlignment(Qt::AlignHCenter);
    blocks->addWidget(_name);
    _description = infoLabel(QStringLiteral("muted"), content);
    _description->setAlignment(Qt::AlignHCenter);
    blocks->addWidget(_description);

    QVBoxLayout *toolRows = nullptr;
    _toolCard = infoCard(content, toolRows);
    blocks->addWidget(_toolCard);
    _search = infoTile(ShellGlyph::search, QStringLiteral("Search"), style.muted, _toolCard);
    toolRows->addWidget(_search);
    // Reads _info at the moment of the click, so the page is opened with the name from the latest
    // render and not the one known when the panel was built.
    connect(_search, &QPushButton::clicked, this, [this] {
        if (_actions.openSearch && _info)
            _actions.openSearch(this, _groupId, _info->name);
    });
    _media = infoTile(ShellGlyph::download, QStringLiteral("Media, Links, and Docs"), style.muted, _toolCard);
    toolRows->addWidget(_media);
    connect(_media, &QPushButton::clicked, this, [this] {
        if (_actions.openMedia && _info)
            _actions.openMedia(this, _groupId, _info->name);
    });
    // Created without a text because the wording differs between a group and a channel; render()
    // sets it together with the accessible name. The edit and exit tiles work the same way.
    _link = infoTile(ShellGlyph::send, QString(), style.muted, _toolCard);
    toolRows->addWidget(_link);
    connect(_link, &QPushButton::clicked, this, &GroupInfoScreen::handOutLink);

    QVBoxLayout *memberRows = nullptr;
    blocks->addWidget(infoCard(content, memberRows));
    _count = infoLabel(QStringLiteral("countLine"), content);
    _count->setContentsMargins(16, 8, 16, 8);
    memberRows->addWidget(_count);
    _addParticipant = infoTile(ShellGlyph::personAdd, QStringLiteral("Add participant"), style.accent, content);
    memberRows->addWidget(_addParticipant);
    connect(_addParticipant, &QPushButton::clicked, this, [this] {
        if (!_actions.openAddParticipant || !_info)
            return;
        // Collected from _info and not from the model, whose rows are a display copy that render()
        // may leave empty.
        QList<qint64> memberIds;
        for (const User &member : _info->members)
            memberIds.append(member.id);
        _actions.openAddParticipant(this, _groupId, memberIds);
    });
    _memberList = new QListView(content);
    _memberList->setObjectName(QStringLiteral("members"));
    _memberList->setModel(_members);
    _memberList->setItemDelegate(new GroupMemberDelegate(_memberList));
    // Lets the view measure one row and use that size for the rest. It holds only as long as the
    // delegate's height is constant.
    _memberList->setUniformItemSizes(true);
    _memberList->setMouseTracking(true);
    _memberList->setFrameShape(QFrame::NoFrame);
    _memberList->setSelectionMode(QAbstractItemView::NoSelection);
    // render() makes the list as tall as all its rows, so the surrounding scroll area does the
    // scrolling and the list moves with the rest of the page.
    _memberList->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _memberList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _memberList->setStyleSheet(QStringLiteral("QListView { border: none; background: transparent; }"));
    memberRows->addWidget(_memberList);
    // The clicked signal carries no position, so the cursor is mapped into the viewport to tell
    // the two targets apart. In a row 400 wide, rect.right() is 399 and the strip starts at x 359:
    // a click at 370 opens the menu, one at 200 reports the member. A row without a menu reports
    // the member over its whole width.
    connect(_memberList, &QListView::clicked, this, [this](const QModelIndex &index) {
        const QRect rect = _memberList->visualRect(index);
        const QPoint at = _memberList->viewport()->mapFromGlobal(QCursor::pos());
        if (index.data(GroupMembersModel::HasMenuRole).toBool() && at.x() >= rect.right() - kMemberMenuWidth) {
            showMenu(index, _memberList->viewport()->mapToGlobal(at));
            return;
        }
        // The user sent here is the row's copy, so its name is the displayed one, which may differ
        // from the service's.
        Q_EMIT memberTapped(_members->row(index.row()).user);
    });

    QVBoxLayout *adminRows = nullptr;
    _adminCard = infoCard(content, adminRows);
    blocks->addWidget(_adminCard);
    _edit = infoTile(ShellGlyph::edit, QString(), style.muted, _adminCard);
    adminRows->addWidget(_edit);
    connect(_edit, &QPushButton::clicked, this, [this] {
        if (_actions.openEdit)
            _actions.openEdit(this, _groupId);
    });
    // This row must stay the switch's direct parent: render() hides the lock title, subtitle and
    // switch together through _lock->parentWidget().
    auto *lockRow = new QWidget(_adminCard);
    auto *lockLayout = new QHBoxLayout(lockRow);
    lockLayout->setContentsMargins(16, 6, 16, 6);
    auto *lockText = new QVBoxLayout;
    _lockTitle = infoLabel(QStringLiteral("tileTitle"), lockRow);
    _lockTitle->setText(QStringLiteral("Message Lock"));
    _lockSubtitle = infoLabel(QStringLiteral("muted"), lockRow);
    lockText->addWidget(_lockTitle);
    lockText->addWidget(_lockSubtitle);
    lockLayout->addLayout(lockText, 1);
    _lock = new DesktopSwitch(lockRow);
    _lock->setAccessibleName(QStringLiteral("Message Lock"));
    lockLayout->addWidget(_lock);
    adminRows->addWidget(lockRow);
    connect(_lock, &DesktopSwitch::clicked, this, &GroupInfoScreen::toggleMessageLock);
    _exit = infoTile(ShellGlyph::remove, QString(), QColor::fromRgba(GroupAdminStyle::kErrorRed), _adminCard);
    // Replaces the name given by infoTile(), so the red #exitTile rule applies. The shared rules
    // therefore list both names.
    _exit->setObjectName(QStringLiteral("exitTile"));
    adminRows->addWidget(_exit);
    connect(_exit, &QPushButton::clicked, this, &GroupInfoScreen::leave);
    blocks->addStretch();
    scroll->setWidget(content);
    _faces->addWidget(scroll);

    // The arg() call binds to the literal alone, not to the whole sum, so a percent sign in the
    // shared sheet is left untouched. %1 is the accent, %2 the text and %3 the hover colour.
    setStyleSheet(style.sheet(objectName()) +
                  QStringLiteral("#groupName { font-size: 24px; font-weight: 600; }"
                                 "#countLine { color: %1; font-size: 14px; font-weight: 600; }"
                                 "#tileTitle { font-size: 15px; }"
                                 "#tile, #exitTile { text-align: left; border: none; padding: 0 16px; font-size: 15px; background: transparent; color: %2; }"
                                 "#exitTile { color: #E53935; }"
                                 "#tile:hover, #exitTile:hover { background: %3; }")
                      .arg(style.accent.name(), style.text.name(), style.hover.name()));
    // The signal names the group that changed; changes to other groups are ignored. With `this` as
    // context the connection ends with the panel.
    connect(&_provider, &GroupInfoProvider::changed, this, [this](qint64 id) {
        if (id == _groupId)
            render();
    });
    render();
}

// Only asks the provider; nothing is redrawn here. The panel follows when the provider signals a
// change for this group.
void GroupInfoScreen::refresh()
{
    _provider.refresh(_groupId);
}

// Brings every widget in line with the provider's present state. It can run any number of times,
// so whatever it adds, such as the picture and the rows, has to replace what the last run left.
void GroupInfoScreen::render()
{
    _info = _provider.value(_groupId);
    const std::optional<GroupInfo> &info = _info;
    const bool failed = _provider.lastFailed(_groupId);
    const QString error = _provider.lastError(_groupId);
    const bool channel = info && info->isChannel;
    _title->setText(channel ? QStringLiteral("Channel Info") : QStringLiteral("Group Info"));
    // The loading and failure pages are used only while there is no information at all. If a
    // refresh fails but the provider still returns a value, the panel keeps showing that value.
    if (!info) {
        _error->setText(QStringLiteral("Error loading group info: ") + (error.isEmpty() ? QStringLiteral("unknown error") : error));
        _faces->setCurrentWidget(failed ? _failure : _loading);
        return;
    }
    _faces->setCurrentIndex(2);
    const GroupAdminStyle style = GroupAdminStyle::current();
    // The picture is a child widget laid over the label. Without this each render would stack
    // another one on top, and an old picture would cover the drawn face once the address is gone.
    for (ColoredAvatar *old : _avatarInitial->findChildren<ColoredAvatar *>())
        delete old;
    if (info->avatarUrl && !info->avatarUrl->isEmpty()) {
        _avatarInitial->clear();
        auto *picture = new ColoredAvatar(info->name, GroupAdminStyle::kIconRadius, QUrl(*info->avatarUrl), _avatarInitial);
        picture->setFixedSize(_avatarInitial->size());
        // A child created under a parent that is already visible stays hidden until it is shown
        // explicitly, which is the case on every render after the panel has appeared.
        picture->show();
    } else {
        // The pixmap is allocated in device pixels but painted in logical ones. At a ratio of 2 a
        // label 100 wide gets 200 real pixels, while the drawing below still uses coordinates up
        // to 100.
        QPixmap face(_avatarInitial->size() * devicePixelRatioF());
        face.setDevicePixelRatio(devicePixelRatioF());
        face.fill(Qt::transparent);
        QPainter p(&face);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(style.dark ? QColor(0xFF2A3942) : QColor(0xFFDFE5E7));
        p.drawEllipse(0, 0, _avatarInitial->width(), _avatarInitial->height());
        p.drawPixmap(_avatarInitial->width() / 2 - 26, _avatarInitial->height() / 2 - 26, ShellGlyphs::pixmap(ShellGlyph::groups, 52, style.muted, devicePixelRatioF()));
        // The painter has to finish with the pixmap before the label takes its copy.
        p.end();
        _avatarInitial->setPixmap(face);
    }
    _name->setText(info->name);
    _description->setText(info->description.value_or(QString()));
    _description->setVisible(info->description && !info->description->isEmpty());

    _link->setText(channel ? QStringLiteral("Copy channel link") : QStringLiteral("Share group link"));
    _link->setAccessibleName(_link->text());
    _link->setVisible(bool(_actions.inviteInfo));
    _search->setVisible(bool(_actions.openSearch));
    _media->setVisible(bool(_actions.openMedia));
    // Asks isHidden() and not isVisible(): a child of a hidden parent is never visible, so before
    // the panel is shown, or once the card was hidden, isVisible() would keep the card away for
    // good.
    _toolCard->setVisible(!_link->isHidden() || !_search->isHidden() || !_media->isHidden());

    const qsizetype n = info->members.size();
    // The plural s is left out for exactly one: "1 member", but "0 members" and "3 followers".
    _count->setText(QString::number(n) + (channel ? QStringLiteral(" follower") : QStringLiteral(" member")) + (n == 1 ? QString() : QStringLiteral("s")));
    const bool manager = info->isOwnerOrAdmin();
    _addParticipant->setVisible(manager && !channel && bool(_actions.openAddParticipant));
    const QSet<qint64> admins = info->adminIds();
    QList<GroupMembersModel::Row> rows;
    // Followers of a channel are listed only for its owner and admins. Anyone else gets no rows
    // and a hidden list, while the count above still gives the full number.
    if (!channel || manager) {
        for (const User &member : info->members) {
            GroupMembersModel::Row row;
            row.user = member;
            // Changes only the row's copy; _info keeps the service's name.
            if (_actions.displayName)
                row.user.name = _actions.displayName(member.name, member.id, member.phone);
            const bool isOwner = info->ownerId == member.id;
            row.isAdmin = admins.contains(member.id);
            // Owner wins when the owner is also among the admins, so a row carries one chip at
            // most. isAdmin is still recorded and later picks between "Make admin" and "Remove
            // admin".
            row.chip = isOwner ? QStringLiteral("Owner") : row.isAdmin ? QStringLiteral("Admin") : QString();
            row.hasMenu = manager && !isOwner && bool(_actions.changeMember);
            rows.append(row);
        }
    }
    _members->setRows(rows);
    _memberList->setFixedHeight(int(rows.size()) * kMemberRowHeight);
    _memberList->setVisible(!rows.isEmpty());

    const bool editShown = manager && bool(_actions.openEdit);
    _edit->setText(channel ? QStringLiteral("Edit channel") : QStringLiteral("Edit group"));
    _edit->setAccessibleName(_edit->text());
    _edit->setVisible(editShown);
    const bool lockShown = manager && !channel && bool(_actions.setMessageLock);
    _lock->parentWidget()->setVisible(lockShown);
    // This is where the switch takes its new position after a successful change, since
    // toggleMessageLock() always puts it back.
    _lock->setChecked(info->messageLock);
    _lockSubtitle->setText(info->messageLock ? QStringLiteral("Only admins can send messages") : QStringLiteral("All members can send messages"));
    _exit->setText(channel ? QStringLiteral("Unfollow channel") : QStringLiteral("Exit group"));
    _exit->setAccessibleName(_exit->text());
    const bool exitShown = info->isMember && bool(_actions.leave);
    _exit->setVisible(exitShown);
    // Uses the three conditions themselves, so the card disappears instead of standing empty when
    // the user may do none of these things.
    _adminCard->setVisible(editShown || lockShown || exitShown);
}

QString GroupInfoScreen::title() const
{
    return _title->text();
}

// Judges by the page on show, because render() writes the error label while loading too. Gives an
// empty string once the content is displayed.
QString GroupInfoScreen::stateText() const
{
    if (_faces->currentWidget() == _loading)
        return QStringLiteral("Loading");
    return _faces->currentWidget() == _failure ? _error->text() : QString();
}

QString GroupInfoScreen::countText() const
{
    return _count->text();
}

// Answers from the rows of the last render. The result is empty for a user who is not listed or
// whose row has no menu, such as the owner.
QStringList GroupInfoScreen::menuOf(qint64 userId) const
{
    for (int i = 0; i < _members->rowCount(); ++i) {
        const GroupMembersModel::Row &row = _members->row(i);
        if (row.user.id == userId && row.hasMenu)
            return {row.isAdmin ? QStringLiteral("Remove admin") : QStringLiteral("Make admin"), QStringLiteral("Remove")};
    }
    return {};
}

// The entries capture the user id by value, because a render while the menu is open replaces the
// rows and would make the index stale. The menu deletes itself on closing, so menus do not pile up
// under the panel.
void GroupInfoScreen::showMenu(const QModelIndex &index, const QPoint &at)
{
    const qint64 userId = _members->row(index.row()).user.id;
    auto *menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (const QString &entry : menuOf(userId)) {
        // Translates the label back into the action word. Any label other than these two becomes
        // "demote", so a new entry in menuOf() needs its own case here.
        const QString value = entry == u"Remove" ? QStringLiteral("remove") : entry == u"Make admin" ? QStringLiteral("promote") : QStringLiteral("demote");
        menu->addAction(entry, this, [this, userId, value] { chooseMemberAction(userId, value); });
    }
    menu->popup(at);
}

void GroupInfoScreen::chooseMemberAction(qint64 userId, const QString &action)
{
    // A second tap while the first request for this member runs would send it twice.
    if (_busyMembers.contains(userId) || !_actions.changeMember)
        return;
    // Marked before the coroutine starts, so the time the confirmation dialog is open is covered
    // as well. runMemberAction() clears the mark on refusal, failure and success; a new way out of
    // it must do the same, or this member's menu stops having any effect.
    _busyMembers.insert(userId);
    launchGuarded(runMemberAction(userId, action), QStringLiteral("Group member action"));
}

// `action` is taken by value because the coroutine runs on after chooseMemberAction() has returned
// and the caller's string may be gone. Only removal asks for confirmation; promoting and demoting
// go straight to the service.
QCoro::Task<> GroupInfoScreen::runMemberAction(qint64 userId, QString action)
{
    QPointer<GroupInfoScreen> self(this);
    if (action == u"remove") {
        const bool confirmed = co_await showDesktopConfirmDialog(this, QStringLiteral("Remove member"),
                                                                 QStringLiteral("Remove this member from the group?"), QStringLiteral("Remove"), true);
        if (!stillAlive(self))
            co_return;
        if (!confirmed) {
            _busyMembers.remove(userId);
            co_return;
        }
    }
    // The exception is stored and looked at later, so the check for a living panel and the
    // clearing of the busy mark are written once for both outcomes.
    std::exception_ptr failure;
    try {
        co_await _actions.changeMember(_groupId, userId, action);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!stillAlive(self))
        co_return;
    _busyMembers.remove(userId);
    if (failure) {
        SnackbarHelper::showError(this, QStringLiteral("Failed: ") + describeException(failure));
        co_return;
    }
    refresh();
    // Each action word ends in e, so adding a d gives "removed", "promoted" or "demoted". A word
    // that does not would need its own text.
    SnackbarHelper::showSuccess(this, QStringLiteral("Member ") + action + QStringLiteral("d successfully"));
}

// The click has already flipped the switch, so it is set back first and the opposite of the known
// lock is requested. With the lock off, a click returns the switch to off and sends true; it turns
// on when the refreshed information is rendered.
void GroupInfoScreen::toggleMessageLock()
{
    // The switch shows the lock the service has; it moves once the information is fetched again.
    const bool locked = _info && _info->messageLock;
    _lock->setChecked(locked);
    if (_actions.setMessageLock)
        launchGuarded(runLock(!locked), QStringLiteral("Group message lock"));
}

// A failure needs no undo, since the switch was never left in the requested position.
QCoro::Task<> GroupInfoScreen::runLock(bool enabled)
{
    QPointer<GroupInfoScreen> self(this);
    std::exception_ptr failure;
    try {
        co_await _actions.setMessageLock(_groupId, enabled);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!stillAlive(self))
        co_return;
    if (failure) {
        SnackbarHelper::showError(this, QStringLiteral("Failed to toggle message lock: ") + describeException(failure));
        co_return;
    }
    refresh();
    SnackbarHelper::showInfo(this, enabled ? QStringLiteral("Only admins can send messages now") : QStringLiteral("All members can send messages now"));
}

void GroupInfoScreen::leave()
{
    if (_actions.leave)
        launchGuarded(runLeave(), QStringLiteral("Group leave"));
}

QCoro::Task<> GroupInfoScreen::runLeave()
{
    QPointer<GroupInfoScreen> self(this);
    // The kind is read once and kept in a local, so the question, the error and the final message
    // agree even if _info is replaced while the dialog or the request is pending.
    const bool channel = _info && _info->isChannel;
    const QString title = channel ? QStringLiteral("Unfollow Channel") : QStringLiteral("Exit Group");
    const QString question = channel ? QStringLiteral("Are you sure you want to unfollow this channel?") : QStringLiteral("Are you sure you want to exit this group?");
    const QString action = channel ? QStringLiteral("Unfollow") : QStringLiteral("Exit");
    const bool confirmed = co_await showDesktopConfirmDialog(this, title, question, action, true);
    if (!stillAlive(self) || !confirmed)
        co_return;
    std::exception_ptr failure;
    try {
        co_await _actions.leave(_groupId);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!stillAlive(self))
        co_return;
    if (failure) {
        SnackbarHelper::showError(this, QStringLiteral("Failed to ") + (channel ? QStringLiteral("unfollow channel") : QStringLiteral("leave group")) +
                                            QStringLiteral(": ") + describeException(failure));
        co_return;
    }
    // The success message goes over the window because the panel itself is closing. The pointer
    // becomes null if the window is destroyed meanwhile, and the message is then dropped.
    const QPointer<QWidget> toastContext(window());
    Q_EMIT closeRequested();
    // The group is gone for this user: its row and its open chat go with it.
    if (_actions.afterLeaving)
        _actions.afterLeaving(_groupId);
    if (toastContext)
        SnackbarHelper::showSuccess(toastContext, channel ? QStringLiteral("Unfollowed channel successfully") : QStringLiteral("Left group successfully"));
}

// One tile serves both kinds: a channel's link is copied at once, while a group's goes through the
// dialog that offers the ways to share it.
void GroupInfoScreen::handOutLink()
{
    if (!_info || !_actions.inviteInfo)
        return;
    if (_info->isChannel)
        launchGuarded(copyChannelLink(), QStringLiteral("Group channel link"));
    else
        launchGuarded(shareInviteLink(), QStringLiteral("Group invite link"));
}

QCoro::Task<> GroupInfoScreen::shareInviteLink()
{
    QPointer<GroupInfoScreen> self(this);
    // A copy for the life of the coroutine: a render during the awaits below may replace _info,
    // and the name is needed again for the shared text and the mail subject.
    const GroupInfo info = _info.value_or(GroupInfo());
    std::optional<QString> link;
    try {
        link = co_await GroupInviteLinks::groupLink(_actions, _groupId, info);
    } catch (...) {
        if (stillAlive(self))
            SnackbarHelper::showError(this, QStringLiteral("Failed to share invite link: ") + describeException(std::current_exception()));
        co_return;
    }
    if (!stillAlive(self))
        co_return;
    // Having no link is an answer of its own, apart from an exception, and gets a text that
    // explains who can create one.
    if (!link) {
        SnackbarHelper::showError(this, QStringLiteral("Unable to get invite link. Only admins and owners can generate invite links."));
        co_return;
    }
    const QString text = GroupInviteLinks::shareText(info.name, *link);
    // The dialog is a second suspension, so the panel has to be checked again although it was
    // checked just above.
    const ShareGroupLinkDialog::Choice choice = co_await ShareGroupLinkDialog::choose(this);
    if (!stillAlive(self))
        co_return;
    switch (choice) {
    case ShareGroupLinkDialog::Choice::inApp:
        if (_actions.shareInApp)
            _actions.shareInApp(this, text);
        break;
    case ShareGroupLinkDialog::Choice::copy:
        // The bare link: pasted elsewhere it opens the group.
        QGuiApplication::clipboard()->setText(*link);
        SnackbarHelper::showSuccess(this, QStringLiteral("Link copied to clipboard"));
        break;
    case ShareGroupLinkDialog::Choice::external:
        // A missing mail function and one that returns false end in the same message. Success is
        // silent here.
        if (!_actions.shareByMail || !_actions.shareByMail(QStringLiteral("Invitation to ") + info.name, text))
            SnackbarHelper::showError(this, QStringLiteral("No mail program could take the invitation"));
        break;
    case ShareGroupLinkDialog::Choice::none:
        break;
    }
}

QCoro::Task<> GroupInfoScreen::copyChannelLink()
{
    QPointer<GroupInfoScreen> self(this);
    std::optional<QString> link;
    try {
        // The temporary copy of the information lives until the whole co_await expression is
        // finished, so it remains valid while the request is suspended.
        link = co_await GroupInviteLinks::channelLink(_actions, _groupId, _info.value_or(GroupInfo()));
    } catch (...) {
        if (stillAlive(self))
            SnackbarHelper::showError(this, QStringLiteral("Failed to copy channel link: ") + describeException(std::current_exception()));
        co_return;
    }
    if (!stillAlive(self))
        co_return;
    if (!link) {
        SnackbarHelper::showError(this, QStringLiteral("Unable to get channel link"));
        co_return;
    }
    QGuiApplication::clipboard()->setText(*link);
    SnackbarHelper::showSuccess(this, QStringLiteral("Channel link copied to clipboard"));
}

// The page colour goes first and the one-pixel line along the left edge second; the other way
// round the fill would cover the line.
void GroupInfoScreen::paintEvent(QPaintEvent *)
{
    const GroupAdminStyle style = GroupAdminStyle::current();
    QPainter painter(this);
    painter.fillRect(rect(), style.page);
    painter.fillRect(QRect(0, 0, 1, height()), style.divider);
}
