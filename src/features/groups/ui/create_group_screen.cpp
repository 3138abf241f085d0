/*
 * Builds the form for a new group or channel, as a page with a title bar or as the content of a
 * modal, and submits it. setType() keeps the chosen type and the wording of the form in step.
 * createGroup() checks the name, then the members, packs a draft, enters the busy state and
 * launches run(), which awaits the creation and the caching, announces the group, closes the form
 * and shows a toast. The form may be destroyed during an await, so the coroutines test a QPointer
 * before they touch it again.
 */
#include "features/groups/ui/create_group_screen.h"

#include "core/async/exceptions.h"
#include "core/async/launch.h"
#include "features/groups/ui/group_admin_style.h"
#include "features/groups/ui/group_people_picker.h"
#include "platform/files/file_picker.h"
#include "widgets/centred_modal.h"
#include "widgets/progress_ring.h"
#include "widgets/round_picture.h"
#include "widgets/shell_glyphs.h"
#include "widgets/snackbar_helper.h"

#include <QCoroFuture>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

namespace {

// Bare extensions without a dot, passed to the file picker as they are.
const QStringList kGroupIconExtensions{QStringLiteral("png"), QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("gif"),
                                       QStringLiteral("webp")};

// The object name is a role that several labels share ("fieldLabel" is used for the type, name and
// description headings), so it does not identify a single label.
QLabel *createFormLabel(const QString &name, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setObjectName(name);
    label->setWordWrap(true);
    return label;
}

// The grey group symbol in a circle, or the picked picture, with the camera badge.
QPixmap groupIconFace(const QImage &picture, const GroupAdminStyle &style, qreal dpr)
{
    const int size = 2 * GroupAdminStyle::kIconRadius;
    // The pixmap holds size times dpr real pixels; the ratio set on it lets the drawing below use
    // logical coordinates.
    QPixmap face(QSize(size, size) * dpr);
    face.setDevicePixelRatio(dpr);
    // A new QPixmap has undefined content, so without the fill the corners outside the circle
    // could show anything.
    face.fill(Qt::transparent);
    QPainter p(&face);
    p.setRenderHint(QPainter::Antialiasing);
    if (picture.isNull()) {
        p.setPen(Qt::NoPen);
        p.setBrush(style.dark ? QColor(0xFF2A3942) : QColor(0xFFDFE5E7));
        p.drawEllipse(0, 0, size, size);
        // Half of the 48 px symbol is 24, which centres it on the circle.
        p.drawPixmap(size / 2 - 24, size / 2 - 24, ShellGlyphs::pixmap(ShellGlyph::groups, 48, style.muted, dpr));
    } else {
        // No clip is set here, so the picture has to arrive already round.
        p.drawImage(QRect(0, 0, size, size), picture);
    }
    const int badge = 30;
    p.setPen(QPen(style.surface, 2));
    p.setBrush(style.accent);
    // The 30 px badge runs from size - 31 to size - 1 and has its centre at size - 16; the 16 px
    // camera starts at size - 24 and so shares that centre.
    p.drawEllipse(size - badge - 1, size - badge - 1, badge, badge);
    p.drawPixmap(size - badge + 6, size - badge + 6, ShellGlyphs::pixmap(ShellGlyph::videoCamera, 16, Qt::white, dpr));
    return face;
}

} // namespace

// A page gets the title bar, the tick and the type card, a modal the footer button instead.
// createButton(), setType() and setCreating() test the pointers to learn which of them exist, so a
// widget added to one form alone needs the same test.
CreateGroupScreen::CreateGroupScreen(GroupAdminDeps deps, std::optional<QString> groupType, bool inModal, QList<qint64> initialMemberIds,
                                     QWidget *parent)
    : QWidget(parent), _deps(std::move(deps)), _inModal(inModal)
{
    setObjectName(QStringLiteral("CreateGroupScreen"));
    setAttribute(Qt::WA_StyledBackground);
    const GroupAdminStyle style = GroupAdminStyle::current();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    if (!inModal) {
        auto *titleBar = new QWidget(this);
        titleBar->setObjectName(QStringLiteral("titleBar"));
        titleBar->setAttribute(Qt::WA_StyledBackground);
        titleBar->setFixedHeight(GroupAdminStyle::kTitleBarHeight);
        auto *bar = new QHBoxLayout(titleBar);
        bar->setContentsMargins(8, 0, 12, 0);
        auto *back = new QToolButton(titleBar);
        back->setObjectName(QStringLiteral("Back"));
        back->setAccessibleName(QStringLiteral("Back"));
        back->setIcon(QIcon(ShellGlyphs::pixmap(ShellGlyph::chevronRight, 22, style.text, devicePixelRatioF()).transformed(QTransform().scale(-1, 1))));
        back->setFixedSize(36, 36);
        connect(back, &QToolButton::clicked, this, [this] { Q_EMIT closeRequested(false); });
        bar->addWidget(back);
        _title = createFormLabel(QStringLiteral("title"), titleBar);
        bar->addWidget(_title, 1);
        _tick = new QToolButton(titleBar);
        _tick->setObjectName(QStringLiteral("Create"));
        _tick->setAccessibleName(QStringLiteral("Create"));
        _tick->setIcon(QIcon(ShellGlyphs::pixmap(ShellGlyph::check, 22, style.accent, devicePixelRatioF())));
        _tick->setFixedSize(36, 36);
        connect(_tick, &QToolButton::clicked, this, &CreateGroupScreen::createGroup);
        bar->addWidget(_tick);
        _tickBusy = new ProgressRing(20, titleBar);
        _tickBusy->hide();
        bar->addWidget(_tickBusy);
        column->addWidget(titleBar);
    }

    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("scroll"));
    // The content follows the viewport's width, so the form sits centred in it once the window is
    // wider than the form's maximum.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *content = new QWidget(scroll);
    content->setObjectName(QStringLiteral("content"));
    auto *centring = new QHBoxLayout(content);
    auto *form = new QWidget(content);
    form->setMaximumWidth(GroupAdminStyle::kPageMaxWidth);
    centring->addWidget(form);
    auto *fields = new QVBoxLayout(form);
    fields->setContentsMargins(16, 16, 16, 16);
    fields->setSpacing(6);

    _avatar = new QToolButton(form);
    _avatar->setObjectName(QStringLiteral("groupIcon"));
    _avatar->setAccessibleName(QStringLiteral("Group icon"));
    _avatar->setFixedSize(2 * GroupAdminStyle::kIconRadius, 2 * GroupAdminStyle::kIconRadius);
    _avatar->setIconSize(_avatar->size());
    _avatar->setCursor(Qt::PointingHandCursor);
    _avatar->setStyleSheet(QStringLiteral("QToolButton { border-radius: %1px; }").arg(GroupAdminStyle::kIconRadius));
    fields->addWidget(_avatar, 0, Qt::AlignHCenter);
    _addIcon = new QPushButton(QStringLiteral("Add group icon (optional)"), form);
    _addIcon->setObjectName(QStringLiteral("textButton"));
    _addIcon->setCursor(Qt::PointingHandCursor);
    fields->addWidget(_addIcon, 0, Qt::AlignHCenter);
    connect(_avatar, &QToolButton::clicked, this, [this] { launchGuarded(pickAvatar(), QStringLiteral("Group icon pick")); });
    // The text button clicks the icon button instead of having a handler of its own, so both take
    // the one path to pickAvatar().
    connect(_addIcon, &QPushButton::clicked, _avatar, &QToolButton::click);
    fields->addSpacing(8);

    if (!inModal) {
        auto *card = new QWidget(form);
        card->setObjectName(QStringLiteral("card"));
        card->setAttribute(Qt::WA_StyledBackground);
        auto *cardColumn = new QVBoxLayout(card);
        auto *heading = createFormLabel(QStringLiteral("fieldLabel"), card);
        heading->setText(QStringLiteral("Type"));
        cardColumn->addWidget(heading);
        auto *choices = new QHBoxLayout;
        // Both radio buttons get the card as parent: Qt makes radio buttons with the same parent
        // exclusive, so no button group is needed.
        const auto choice = [card, choices](const QString &title, const QString &subtitle) {
            auto *box = new QVBoxLayout;
            auto *radio = new QRadioButton(title, card);
            box->addWidget(radio);
            auto *sub = createFormLabel(QStringLiteral("muted"), card);
            sub->setText(subtitle);
            sub->setContentsMargins(24, 0, 0, 0);
            box->addWidget(sub);
            choices->addLayout(box, 1);
            return radio;
        };
        _groupChoice = choice(QStringLiteral("Group"), QStringLiteral("Private group chat"));
        _channelChoice = choice(QStringLiteral("Channel"), QStringLiteral("Public broadcast"));
        cardColumn->addLayout(choices);
        // A change makes both buttons emit toggled(), one with false. Acting on true alone runs
        // setType() once, with the new type.
        connect(_groupChoice, &QRadioButton::toggled, this, [this](bool on) {
            if (on)
                setType(QStringLiteral("group"));
        });
        connect(_channelChoice, &QRadioButton::toggled, this, [this](bool on) {
            if (on)
                setType(QStringLiteral("channel"));
        });
        fields->addWidget(card);
        fields->addSpacing(8);
    }

    _nameLabel = createFormLabel(QStringLiteral("fieldLabel"), form);
    fields->addWidget(_nameLabel);
    _name = new QLineEdit(form);
    _name->setObjectName(QStringLiteral("nameField"));
    fields->addWidget(_name);
    _nameError = createFormLabel(QStringLiteral("fieldError"), form);
    _nameError->hide();
    fields->addWidget(_nameError);
    // textEdited() comes from the user's edits and not from setText(), so the first edit takes the
    // error away until the next attempt.
    connect(_name, &QLineEdit::textEdited, _nameError, &QLabel::hide);
    // Enter reaches createGroup() past a hidden or disabled button, which is one reason why that
    // method checks _creating itself.
    connect(_name, &QLineEdit::returnPressed, this, &CreateGroupScreen::createGroup);
    fields->addSpacing(8);

    _descriptionLabel = createFormLabel(QStringLiteral("fieldLabel"), form);
    fields->addWidget(_descriptionLabel);
    _description = new QPlainTextEdit(form);
    _description->setObjectName(QStringLiteral("descriptionField"));
    // Three lines of text plus a fixed 22 px: a line spacing of 17 gives a height of 73.
    _description->setFixedHeight(QFontMetrics(_description->font()).lineSpacing() * 3 + 22);
    fields->addWidget(_description);
    _descriptionCount = createFormLabel(QStringLiteral("counter"), form);
    _descriptionCount->setAlignment(Qt::AlignRight);
    fields->addWidget(_descriptionCount);
    connect(_description, &QPlainTextEdit::textChanged, this, &CreateGroupScreen::updateDescriptionCount);
    fields->addSpacing(8);

    _search = new QLineEdit(form);
    _search->setObjectName(QStringLiteral("searchField"));
    _search->setPlaceholderText(QStringLiteral("Search people"));
    _search->addAction(QIcon(ShellGlyphs::pixmap(ShellGlyph::search, 18, style.muted, devicePixelRatioF())), QLineEdit::LeadingPosition);
    fields->addWidget(_search);
    // Each keystroke restarts the wait: the list filters once the typing pauses.
    _searchTimer = _deps.clock.singleShot(kSearchDelayMs, this, [this] { applySearch(); });
    // Stopped at once, so that no search runs before the first keystroke.
    _searchTimer->stop();
    connect(_search, &QLineEdit::textChanged, this, [this] { _searchTimer->restart(); });

    _picker = new GroupPeoplePicker(_deps.chats, GroupCandidateRules{}, true, form);
    fields->addWidget(_picker);
    fields->addStretch();
    scroll->setWidget(content);
    column->addWidget(scroll, 1);

    if (inModal) {
        auto *footer = new QWidget(this);
        auto *footerLayout = new QVBoxLayout(footer);
        footerLayout->setContentsMargins(16, 8, 16, 16);
        _button = new QPushButton(footer);
        _button->setObjectName(QStringLiteral("actionButton"));
        _button->setFixedHeight(GroupAdminStyle::kActionButtonHeight);
        _button->setCursor(Qt::PointingHandCursor);
        // The ring lies inside the button, and setCreating() finds it again by this object name
        // and uses the result unchecked, so the name must be the same in both places. The button's
        // text is cleared while the ring shows, as they share the space.
        auto *ring = new ProgressRing(20, _button);
        ring->setObjectName(QStringLiteral("busyRing"));
        ring->hide();
        auto *inButton = new QHBoxLayout(_button);
        inButton->addWidget(ring, 0, Qt::AlignCenter);
        connect(_button, &QPushButton::clicked, this, &CreateGroupScreen::createGroup);
        footerLayout->addWidget(_button);
        column->addWidget(footer);
    }

    _picker->model()->select(initialMemberIds);
    // The labels have been empty so far: setType() gives them their first text, and the calls
    // after it the first icon and count. They use the widgets made above and so must come last.
    // Without a given type the form starts as a group.
    setType(groupType.value_or(QStringLiteral("group")));
    showAvatar();
    updateDescriptionCount();
    setStyleSheet(style.sheet(objectName()));
}

CreateGroupScreen::~CreateGroupScreen() = default;

// The screen is made without a parent and handed to the modal, which run() ends with
// finishWith(true) after a creation. Any type but "channel" gets the group title, in line with
// setType().
QCoro::Task<std::optional<bool>> CreateGroupScreen::showModal(QWidget *context, GroupAdminDeps deps, QString groupType, QList<qint64> initialMemberIds)
{
    const bool channel = groupType == u"channel";
    auto *screen = new CreateGroupScreen(std::move(deps), groupType, true, std::move(initialMemberIds));
    const QString title = channel ? QStringLiteral("Create Channel") : QStringLiteral("Create Group");
    co_return co_await showDesktopCenterModal<bool>(context, title, screen, GroupAdminStyle::kCreateModalWidth, GroupAdminStyle::kCreateModalHeight);
}

// Moves the form towards a channel only: another type from the route leaves the present choice
// alone, so a user's pick of channel is not undone.
void CreateGroupScreen::applyRouteType(const QString &type)
{
    if (type == u"channel" && _type != u"channel")
        setType(QStringLiteral("channel"));
}

// The cast gives both branches of the conditional a common type; without it the two unrelated
// button classes would not compile.
QAbstractButton *CreateGroupScreen::createButton() const
{
    return _button ? static_cast<QAbstractButton *>(_button) : _tick;
}

// Any word but "channel" is stored as "group", so the comparisons with "channel" elsewhere have
// just two cases to tell apart.
void CreateGroupScreen::setType(const QString &type)
{
    _type = type == u"channel" ? QStringLiteral("channel") : QStringLiteral("group");
    const bool channel = _type == u"channel";
    const QString word = channel ? QStringLiteral("channel") : QStringLiteral("group");
    if (_groupChoice) {
        // Without the blockers, setting the buttons would emit toggled() and enter setType()
        // again.
        const QSignalBlocker blockGroup(_groupChoice);
        const QSignalBlocker blockChannel(_channelChoice);
        _groupChoice->setChecked(!channel);
        _channelChoice->setChecked(channel);
    }
    if (_title)
        _title->setText(channel ? QStringLiteral("Create Channel") : QStringLiteral("Create Group"));
    _nameLabel->setText(channel ? QStringLiteral("Channel name") : QStringLiteral("Group name"));
    _name->setAccessibleName(_nameLabel->text());
    _descriptionLabel->setText(channel ? QStringLiteral("Channel description (optional)") : QStringLiteral("Group description (optional)"));
    _description->setAccessibleName(_descriptionLabel->text());
    _description->setPlaceholderText(QStringLiteral("Describe what this ") + word + QStringLiteral(" is about"));
    // An error already on show is reworded, so it does not ask for a group name on a channel form.
    if (_nameError->isVisible())
        _nameError->setText(QStringLiteral("Enter ") + word + QStringLiteral(" name"));
    // While creating, the text stays empty under the ring; setCreating(false) brings it back from
    // _type.
    if (_button && !_creating)
        _button->setText(channel ? QStringLiteral("Create channel") : QStringLiteral("Create group"));
}

void CreateGroupScreen::updateDescriptionCount()
{
    // The field refuses what goes past the limit, also when pasted.
    const QString text = _description->toPlainText();
    if (text.size() > GroupAdminStyle::kDescriptionLimit) {
        // setPlainText() would emit textChanged() and call this method again, hence the blocker.
        // It also puts the cursor at the start, hence the move to the end, where typing goes on.
        const QSignalBlocker block(_description);
        _description->setPlainText(text.left(GroupAdminStyle::kDescriptionLimit));
        _description->moveCursor(QTextCursor::End);
    }
    // Read again from the field, because the local text keeps its length from before the cut.
    _descriptionCount->setText(QStringLiteral("%1/%2").arg(_description->toPlainText().size()).arg(GroupAdminStyle::kDescriptionLimit));
}

void CreateGroupScreen::applySearch()
{
    _picker->setQuery(_search->text().trimmed().toLower());
}

// Draws the placeholder at once, so there is an icon while a picked file loads and also when it
// turns out unreadable.
void CreateGroupScreen::showAvatar()
{
    const GroupAdminStyle style = GroupAdminStyle::current();
    _avatar->setIcon(QIcon(groupIconFace({}, style, devicePixelRatioF())));
    if (!_avatarPath)
        return;
    // The lambda captures nothing and takes its values as parameters: captures would die with the
    // temporary lambda at the first suspension, while parameters are kept in the coroutine's
    // frame.
    launchGuarded([](QPointer<CreateGroupScreen> screen, QString file) -> QCoro::Task<> {
        // Runs on a pool thread, so reading and scaling a large picture does not hold up the UI;
        // the code after the await draws the pixmap.
        const QImage picture = co_await QtConcurrent::run(roundPictureOfFile, file, 2 * GroupAdminStyle::kIconRadius);
        // Loads can overtake one another: after picking a.png and then b.png, a late a.png no
        // longer equals _avatarPath and is dropped.
        if (screen && screen->_avatarPath == file && !picture.isNull())
            screen->_avatar->setIcon(QIcon(groupIconFace(picture, GroupAdminStyle::current(), screen->devicePixelRatioF())));
    }(QPointer<CreateGroupScreen>(this), *_avatarPath),
                  QStringLiteral("Group icon preview"));
}

QCoro::Task<> CreateGroupScreen::pickAvatar()
{
    QPointer<CreateGroupScreen> self(this);
    const QStringList files = co_await _deps.filePicker.pickFiles(this, QStringLiteral("Choose a group icon"), kGroupIconExtensions, QString());
    // Closing the picker without a file leaves the earlier path and icon as they are.
    if (!stillAlive(self) || files.isEmpty())
        co_return;
    _avatarPath = files.first();
    showAvatar();
}

// Checks the name before the members and stops at the first that fails, so the user gets one
// message at a time: the name's next to its field, the members' as a toast.
void CreateGroupScreen::createGroup()
{
    if (_creating)
        return;
    const QString name = _name->text().trimmed();
    // The length is taken after trimming, so surrounding blanks neither help a short name through
    // nor get sent.
    if (name.size() < kMinNameLength) {
        _nameError->setText(QStringLiteral("Enter ") + (_type == u"channel" ? QStringLiteral("channel") : QStringLiteral("group")) +
                            QStringLiteral(" name"));
        _nameError->show();
        return;
    }
    const QList<qint64> members = _picker->model()->selected();
    if (members.isEmpty()) {
        SnackbarHelper::showInfo(this, QStringLiteral("Select at least one member"));
        return;
    }
    // A description of blanks alone is sent as none, not as an empty text.
    const QString description = _description->toPlainText().trimmed();
    // A QCoro task starts running as soon as run() is called, so the busy state is set first;
    // otherwise the setCreating(false) in there could come before it and the form would stay busy.
    setCreating(true);
    launchGuarded(run(GroupDraft{.name = name,
                                 .type = _type,
                                 .description = description.isEmpty() ? std::nullopt : std::optional<QString>(description),
                                 .memberIds = members,
                                 .avatarPath = _avatarPath}),
                  QStringLiteral("Create group"));
}

QCoro::Task<> CreateGroupScreen::run(GroupDraft draft)
{
    QPointer<CreateGroupScreen> self(this);
    // Read before the draft is moved into createGroup(), after which its fields can no longer be
    // relied on.
    const bool channel = draft.type == u"channel";
    std::optional<GroupSummary> created;
    std::exception_ptr failure;
    try {
        GroupSummary group = co_await _deps.chats.createGroup(std::move(draft));
        // A form closed while the service worked does nothing more: the next list load shows it.
        if (!stillAlive(self))
            co_return;
        co_await _deps.chats.cacheGroupToDatabase(group);
        // Set once both awaited steps are through, so past the failure branch below created is
        // sure to hold a value.
        created = std::move(group);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!stillAlive(self))
        co_return;
    if (failure) {
        setCreating(false);
        const QString cause = describeException(failure);
        const QString prefix = QStringLiteral("Failed to create group: ");
        // A cause that already opens with the prefix is shown as it is, so the words do not appear
        // twice.
        SnackbarHelper::showError(this, cause.startsWith(prefix) ? cause : prefix + cause);
        co_return;
    }
    if (_deps.showCreatedGroup)
        _deps.showCreatedGroup(*created);
    // Going to the chats may have taken the page down with its route.
    if (!stillAlive(self))
        co_return;
    // The toast belongs to the window: the modal or page closes first.
    const QPointer<QWidget> toastContext(window());
    const QString success = (channel ? QStringLiteral("Channel \"") : QStringLiteral("Group \"")) + created->name + QStringLiteral("\" created successfully");
    // The busy state ends before the close, since finishing the modal or the signal's receiver may
    // delete this form. After the close only the coroutine's locals are used.
    setCreating(false);
    if (_inModal) {
        if (CentredModal *modal = CentredModal::enclosing(this))
            modal->finishWith(true);
    } else {
        Q_EMIT closeRequested(true);
    }
    if (toastContext)
        SnackbarHelper::showSuccess(toastContext, success);
}

// The footer button stays in place, disabled and with the ring inside, while the tick gives way to
// a ring beside it. Both depend on the same flag that createGroup() checks, so the flag should
// change nowhere else.
void CreateGroupScreen::setCreating(bool creating)
{
    _creating = creating;
    if (_button) {
        _button->setEnabled(!creating);
        _button->setText(creating ? QString() : _type == u"channel" ? QStringLiteral("Create channel") : QStringLiteral("Create group"));
        _button->findChild<QWidget *>(QStringLiteral("busyRing"))->setVisible(creating);
    }
    if (_tick) {
        _tick->setVisible(!creating);
        _tickBusy->setVisible(creating);
    }
}
