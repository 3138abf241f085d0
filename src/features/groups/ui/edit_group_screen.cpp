/*
 * Builds the edit page as a stack of three faces (busy ring, failure with Retry, form) and lets
 * the provider's changed signal decide which one shows. onInfo reads the provider and fills the
 * fields once; from then on the widgets hold the user's edits. Whatever affects saving goes
 * through updateSave, and save() relies on the button state set there. The two coroutines,
 * pickAvatar and run, can outlive the page, so they check it after each wait before touching a
 * member.
 */
#include "features/groups/ui/edit_group_screen.h"

#include "core/async/exceptions.h"
#include "core/async/launch.h"
#include "data/chats/chat_repository.h"
#include "data/groups/group_info_provider.h"
#include "features/groups/ui/group_admin_style.h"
#include "platform/files/file_picker.h"
#include "widgets/colored_avatar.h"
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
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

namespace {

// In logical pixels, so the picture area is 120 by 120.
constexpr int kEditAvatarRadius = 60;

const QStringList kEditPictureExtensions{QStringLiteral("png"), QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("gif"),
                                         QStringLiteral("webp")};

// The object name is what the shared style sheet selects on, such as #title, #fieldLabel and
// #stateText; a name without a rule there gets only the general QLabel look.
QLabel *editLabel(const QString &name, const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setWordWrap(true);
    return label;
}

} // namespace

EditGroupScreen::EditGroupScreen(GroupAdminDeps deps, qint64 groupId, QWidget *parent) : QWidget(parent), _deps(std::move(deps)), _groupId(groupId)
{
    setObjectName(QStringLiteral("EditGroupScreen"));
    // A plain QWidget subclass does not paint a style sheet background without this attribute.
    setAttribute(Qt::WA_StyledBackground);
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
    auto *back = new QToolButton(bar);
    back->setAccessibleName(QStringLiteral("Back"));
    // The right-pointing chevron is mirrored horizontally to point back.
    back->setIcon(QIcon(ShellGlyphs::pixmap(ShellGlyph::chevronRight, 22, style.text, devicePixelRatioF()).transformed(QTransform().scale(-1, 1))));
    back->setFixedSize(36, 36);
    connect(back, &QToolButton::clicked, this, &EditGroupScreen::closeRequested);
    barRow->addWidget(back);
    barRow->addWidget(editLabel(QStringLiteral("title"), QStringLiteral("Edit Group"), bar), 1);
    _save = new QPushButton(QStringLiteral("Save"), bar);
    _save->setObjectName(QStringLiteral("textButton"));
    _save->setCursor(Qt::PointingHandCursor);
    connect(_save, &QPushButton::clicked, this, &EditGroupScreen::save);
    barRow->addWidget(_save);
    _saveBusy = new ProgressRing(20, bar);
    _saveBusy->hide();
    barRow->addWidget(_saveBusy);
    column->addWidget(bar);

    // The first widget added becomes the current one, so the page starts on the ring without a
    // call to select it.
    _faces = new QStackedWidget(this);
    column->addWidget(_faces, 1);
    _loading = ProgressRing::centredPage();
    _faces->addWidget(_loading);
    _failure = new QWidget(_faces);
    auto *failureColumn = new QVBoxLayout(_failure);
    failureColumn->addStretch();
    _error = editLabel(QStringLiteral("stateText"), QString(), _failure);
    _error->setAlignment(Qt::AlignCenter);
    failureColumn->addWidget(_error);
    auto *retry = new QPushButton(QStringLiteral("Retry"), _failure);
    retry->setObjectName(QStringLiteral("actionButton"));
    // Retry only starts another fetch. The failure face stays up while it runs, because onInfo
    // changes no face during loading.
    connect(retry, &QPushButton::clicked, this, [this] { _deps.info->refresh(_groupId); });
    failureColumn->addWidget(retry, 0, Qt::AlignHCenter);
    failureColumn->addStretch();
    _faces->addWidget(_failure);

    _form = new QWidget(_faces);
    auto *fields = new QVBoxLayout(_form);
    fields->setContentsMargins(24, 24, 24, 24);
    fields->setSpacing(6);
    _avatar = new QLabel(_form);
    _avatar->setFixedSize(2 * kEditAvatarRadius, 2 * kEditAvatarRadius);
    // A child of the picture label, so it lies over the picture. Its corner is at 2 * 60 - 36 = 84
    // and it is 34 wide, which leaves 2 pixels to the edge; the radius of 17 makes it a circle.
    auto *camera = new QToolButton(_avatar);
    camera->setAccessibleName(QStringLiteral("Change picture"));
    camera->setIcon(QIcon(ShellGlyphs::pixmap(ShellGlyph::videoCamera, 18, Qt::white, devicePixelRatioF())));
    camera->setGeometry(2 * kEditAvatarRadius - 36, 2 * kEditAvatarRadius - 36, 34, 34);
    camera->setStyleSheet(QStringLiteral("QToolButton { background: %1; border-radius: 17px; }").arg(style.accent.name()));
    connect(camera, &QToolButton::clicked, this, [this] { launchGuarded(pickAvatar(), QStringLiteral("Group picture pick")); });
    fields->addWidget(_avatar, 0, Qt::AlignHCenter);
    fields->addSpacing(12);
    fields->addWidget(editLabel(QStringLiteral("fieldLabel"), QStringLiteral("Group Name"), _form));
    _name = new QLineEdit(_form);
    _name->setAccessibleName(QStringLiteral("Group Name"));
    fields->addWidget(_name);
    fields->addSpacing(8);
    fields->addWidget(editLabel(QStringLiteral("fieldLabel"), QStringLiteral("Description"), _form));
    _description = new QPlainTextEdit(_form);
    _description->setAccessibleName(QStringLiteral("Description"));
    _description->setFixedHeight(QFontMetrics(_description->font()).lineSpacing() * 3 + 22);
    fields->addWidget(_description);
    fields->addStretch();
    _faces->addWidget(_form);
    // Only the name is watched, since the description has no part in whether saving is allowed.
    connect(_name, &QLineEdit::textChanged, this, &EditGroupScreen::updateSave);

    setStyleSheet(style.sheet(objectName()));
    // The provider reports changes for other groups too, hence the check of the id.
    connect(_deps.info, &GroupInfoProvider::changed, this, [this](qint64 id) {
        if (id == _groupId)
            onInfo();
    });
    // What an earlier opening loaded may be stale (an edit made since, or elsewhere): the form
    // waits for a fresh answer.
    _deps.info->refresh(_groupId);
    // Settles the page without waiting for a signal: while the fetch runs this turns Save off,
    // which a new button would not be by itself.
    onInfo();
}

QString EditGroupScreen::stateText() const
{
    return _faces->currentWidget() == _failure ? _error->text() : QString();
}

// Once filled, later answers change nothing here, so a refresh cannot overwrite what the user has
// typed. A failed fetch wins over a value the provider may still hold, so the form never starts
// from older data.
void EditGroupScreen::onInfo()
{
    if (_filled || _deps.info->isLoading(_groupId)) {
        updateSave();
        return;
    }
    const std::optional<GroupInfo> info = _deps.info->value(_groupId);
    if (_deps.info->lastFailed(_groupId) || !info) {
        _error->setText(QStringLiteral("Error loading group: ") + _deps.info->lastError(_groupId));
        _faces->setCurrentWidget(_failure);
        updateSave();
        return;
    }
    _filled = true;
    // The name goes in before showAvatar, which reads it back from the field for the avatar.
    _name->setText(info->name);
    _description->setPlainText(info->description.value_or(QString()));
    showAvatar(info->avatarUrl);
    _faces->setCurrentWidget(_form);
    updateSave();
}

// Spaces at the ends do not count: " A " trims to one character and keeps Save off, "Al" turns it
// on. size() counts UTF-16 units, so a single emoji outside the basic plane already counts as 2.
void EditGroupScreen::updateSave()
{
    _save->setEnabled(_filled && !_saving && _name->text().trimmed().size() >= kMinNameLength);
}

// A picture with an address becomes a ColoredAvatar child laid over the label; without one, a
// group glyph on a disc is drawn into the label's own pixmap.
void EditGroupScreen::showAvatar(const std::optional<QString> &url)
{
    const GroupAdminStyle style = GroupAdminStyle::current();
    // Searching by type leaves the camera button, also a child of the label, in place.
    for (ColoredAvatar *old : _avatar->findChildren<ColoredAvatar *>())
        delete old;
    if (url && !url->isEmpty()) {
        auto *picture = new ColoredAvatar(_name->text(), kEditAvatarRadius, QUrl(*url), _avatar);
        picture->setFixedSize(_avatar->size());
        // A child added to a parent that is already visible stays hidden until shown; lowering it
        // keeps the camera button on top.
        picture->show();
        picture->lower();
        return;
    }
    // Sized in device pixels but painted in logical ones: at a ratio of 2 the pixmap is 240 wide
    // while the drawing below still uses 0 to 120.
    QPixmap face(_avatar->size() * devicePixelRatioF());
    face.setDevicePixelRatio(devicePixelRatioF());
    face.fill(Qt::transparent);
    QPainter p(&face);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(style.dark ? QColor(0xFF2A3942) : QColor(0xFFDFE5E7));
    p.drawEllipse(0, 0, _avatar->width(), _avatar->height());
    p.drawPixmap(_avatar->width() / 2 - 28, _avatar->height() / 2 - 28, ShellGlyphs::pixmap(ShellGlyph::groups, 56, style.muted, devicePixelRatioF()));
    p.end();
    _avatar->setPixmap(face);
}

QCoro::Task<> EditGroupScreen::pickAvatar()
{
    QPointer<EditGroupScreen> self(this);
    const QStringList files = co_await _deps.filePicker.pickFiles(this, QStringLiteral("Choose a group picture"), kEditPictureExtensions, QString());
    if (!stillAlive(self) || files.isEmpty())
        co_return;
    // Kept for the next save; nothing is sent at this point.
    _avatarPath = files.first();
    const QString file = *_avatarPath;
    // Decoding runs on a pool thread so a large picture does not freeze the page. If another file
    // is picked meanwhile, the path no longer matches and this older result is dropped.
    const QImage picture = co_await QtConcurrent::run(roundPictureOfFile, file, 2 * kEditAvatarRadius);
    if (!stillAlive(self) || _avatarPath != file || picture.isNull())
        co_return;
    // An avatar child would cover the label's pixmap and hide the new picture.
    for (ColoredAvatar *old : _avatar->findChildren<ColoredAvatar *>())
        delete old;
    _avatar->setPixmap(QPixmap::fromImage(picture));
}

// Callable from outside as well as by the button, so the button's state is the guard: it covers an
// unfilled form, a short name and a save in progress. setSaving comes before the launch so that a
// second call returns here.
void EditGroupScreen::save()
{
    if (!_save->isEnabled())
        return;
    setSaving(true);
    launchGuarded(run(_name->text().trimmed(), _description->toPlainText().trimmed(), _avatarPath), QStringLiteral("Edit group save"));
}

// The texts and path are taken by value because the coroutine needs them after save() has
// returned.
QCoro::Task<> EditGroupScreen::run(QString name, QString description, std::optional<QString> avatar)
{
    QPointer<EditGroupScreen> self(this);
    std::exception_ptr failure;
    // Named first: g++ 12 destroys a braced temporary inside a co_await expression twice.
    GroupDraft draft{.name = name, .description = description, .avatarPath = avatar};
    try {
        co_await _deps.chats.updateGroup(_groupId, std::move(draft));
    } catch (...) {
        // Held until after the try so that success and failure share the check of the page and the
        // reset of the busy state.
        failure = std::current_exception();
    }
    if (!stillAlive(self))
        co_return;
    setSaving(false);
    if (failure) {
        const QString cause = describeException(failure);
        const QString prefix = QStringLiteral("Failed to update group: ");
        // The prefix is not doubled: "timeout" gains it, while a cause that already begins with it
        // is shown unchanged.
        SnackbarHelper::showError(this, cause.startsWith(prefix) ? cause : prefix + cause);
        co_return;
    }
    // The header, the panel and the list row show the new name at once.
    _deps.info->refresh(_groupId);
    // Calling an empty std::function would throw.
    if (_deps.refreshGroupList)
        _deps.refreshGroupList();
    // Taken before the signal, since its receiver may delete this page; after the emit no member
    // is touched. The message is skipped if the window has gone too.
    const QPointer<QWidget> toastContext(window());
    Q_EMIT closeRequested();
    if (toastContext)
        SnackbarHelper::showSuccess(toastContext, QStringLiteral("Group updated successfully"));
}

void EditGroupScreen::setSaving(bool saving)
{
    // Set before updateSave, which reads it. The button and the ring swap places, so one of the
    // two shows at a time.
    _saving = saving;
    _save->setVisible(!saving);
    _saveBusy->setVisible(saving);
    updateSave();
}
