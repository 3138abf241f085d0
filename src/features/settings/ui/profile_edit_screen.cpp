/*
 * Loads the user's profile into an editable form and sends the edited fields back in one update.
 * The constructor builds a loading page and a form page, then starts loadProfile, which fills the
 * fields, keeps the loaded texts in _loaded and switches to the form. saveProfile compares the
 * fields with _loaded to decide which empty ones to send. A picked picture stays a local path,
 * previewed by showAvatar, until the save passes it on. The work runs in coroutines that may
 * outlast the screen, so they hold a QPointer and test it after waiting, before touching any
 * member.
 */
#include "features/settings/ui/profile_edit_screen.h"

#include "core/api/api_service.h"
#include "core/async/clock.h"
#include "core/async/exceptions.h"
#include "core/async/launch.h"
#include "features/settings/ui/birth_date_pickers.h"
#include "platform/files/file_picker.h"
#include "widgets/centred_modal.h"
#include "widgets/colored_avatar.h"
#include "widgets/desktop_theme.h"
#include "widgets/desktop_typography.h"
#include "widgets/progress_ring.h"
#include "widgets/round_picture.h"
#include "widgets/shell_glyphs.h"
#include "widgets/snackbar_helper.h"

#include <QCoroFuture>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

namespace {

// The values are the page indexes in _body, so the constructor must insert the pages in this
// order.
enum ProfilePage { kProfileLoadingPage, kProfileFormPage };
// The style sheet in applyLook rounds the avatar with a literal 60 px radius, half of this; change
// both together.
constexpr int kAvatarSize = 120;
const QStringList kImageExtensions{QStringLiteral("png"), QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("gif"),
                                   QStringLiteral("webp"), QStringLiteral("bmp")};

// A text member of the profile: missing or null is empty; any other kind means the answer is not
// a profile this screen can edit.
QString profileText(const QJsonObject &profile, const QString &key)
{
    const QJsonValue value = profile.value(key);
    if (value.isUndefined() || value.isNull())
        return {};
    // Thrown inside loadProfile's try block, so the user sees it as a load failure.
    if (!value.isString())
        throw CorvessaException(QStringLiteral("The profile's %1 is not text").arg(key));
    return value.toString();
}

// An integer, or the decimal integer its text spells ("7" is July); none otherwise.
std::optional<int> profileNumber(const QJsonObject &profile, const QString &key)
{
    const QJsonValue value = profile.value(key);
    if (value.isDouble())
        return value.toInt();
    bool ok = false;
    // Going through a string lets one conversion cover the remaining kinds: " 7 " gives 7, while
    // "July", true, null and a missing key all fail toInt and give none.
    const int number = value.toVariant().toString().trimmed().toInt(&ok);
    return ok ? std::optional<int>(number) : std::nullopt;
}

// A multi-line field of a few lines, as the form's "About" and "Bio".
QPlainTextEdit *shortTextArea(QWidget *parent)
{
    auto *area = new QPlainTextEdit(parent);
    // Tab moves on to the next field instead of being typed into the text.
    area->setTabChangesFocus(true);
    // The height is fixed from the font the field has when created: a line spacing of 17 gives 3 *
    // 17 + 26 = 77 px.
    area->setFixedHeight(3 * area->fontMetrics().lineSpacing() + 26);
    return area;
}

// A label that runs a callback when the left button is released on it, since QLabel has no clicked
// signal. Widgets laid over it must let mouse events through, or clicks on them would not reach
// it.
class ClickableAvatar : public QLabel {
public:
    ClickableAvatar(std::function<void()> onClick, QWidget *parent) : QLabel(parent), _onClick(std::move(onClick)) {}

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton)
            _onClick();
    }

private:
    std::function<void()> _onClick;
};

} // namespace

// The order matters at the end: the form must exist before applyLook and loadProfile, because a
// QCoro task starts running at once, up to its first wait, and loadProfile switches _body
// immediately. The title bar with its own Save button is built only for asPage; in a modal the
// form's button is the only one.
ProfileEditScreen::ProfileEditScreen(Deps deps, bool asPage, QWidget *parent) : QWidget(parent), _deps(std::move(deps)), _asPage(asPage)
{
    setObjectName(QStringLiteral("ProfileEditScreen"));
    setAttribute(Qt::WA_StyledBackground);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    if (asPage) {
        auto *bar = new QWidget(this);
        bar->setObjectName(QStringLiteral("titleBar"));
        bar->setAttribute(Qt::WA_StyledBackground);
        bar->setFixedHeight(56);
        auto *row = new QHBoxLayout(bar);
        row->setContentsMargins(8, 0, 8, 0);
        auto *back = new QPushButton(QStringLiteral("←"), bar);
        back->setObjectName(QStringLiteral("backButton"));
        back->setAccessibleName(QStringLiteral("Back"));
        back->setCursor(Qt::PointingHandCursor);
        connect(back, &QPushButton::clicked, this, &ProfileEditScreen::backRequested);
        row->addWidget(back);
        auto *title = new QLabel(QStringLiteral("Edit Profile"), bar);
        title->setObjectName(QStringLiteral("title"));
        row->addWidget(title, 1);
        _pageSave = new QPushButton(QStringLiteral("Save"), bar);
        _pageSave->setObjectName(QStringLiteral("pageSave"));
        _pageSave->setCursor(Qt::PointingHandCursor);
        // Both Save buttons start the same coroutine; the _saving test in saveProfile stops a
        // second run while one is under way.
        connect(_pageSave, &QPushButton::clicked, this, [this] { launchGuarded(saveProfile(), QStringLiteral("Profile save")); });
        row->addWidget(_pageSave);
        column->addWidget(bar);
    }
    _body = new QStackedWidget(this);
    _body->insertWidget(kProfileLoadingPage, ProgressRing::centredPage(36));
    _body->insertWidget(kProfileFormPage, buildForm());
    column->addWidget(_body, 1);
    connect(&_deps.theme, &DesktopTheme::changed, this, &ProfileEditScreen::applyLook);
    applyLook();
    launchGuarded(loadProfile(), QStringLiteral("Profile load"));
}

// Creates the fields that loadProfile and saveProfile work on and returns them in a scroll area
// without a parent; the stacked widget takes ownership when the page is inserted.
QWidget *ProfileEditScreen::buildForm()
{
    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("scroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *content = new QWidget(scroll);
    content->setObjectName(QStringLiteral("content"));
    auto *centre = new QHBoxLayout(content);
    centre->setContentsMargins(24, 24, 24, 24);
    auto *form = new QWidget(content);
    form->setMaximumWidth(600);
    centre->addStretch(1);
    // The 1:100:1 stretch gives a narrow window's width almost entirely to the form. Once the form
    // reaches its 600 px maximum, the rest goes to the sides: 1000 px of content less 48 px of
    // margins leaves about 176 px on each.
    centre->addWidget(form, 100);
    centre->addStretch(1);
    auto *fields = new QVBoxLayout(form);
    fields->setContentsMargins(0, 0, 0, 0);
    fields->setSpacing(0);

    _avatar = new ClickableAvatar([this] { launchGuarded(pickImage(), QStringLiteral("Profile picture")); }, form);
    _avatar->setObjectName(QStringLiteral("avatar"));
    _avatar->setFixedSize(kAvatarSize, kAvatarSize);
    _avatar->setAlignment(Qt::AlignCenter);
    _avatar->setCursor(Qt::PointingHandCursor);
    auto *camera = new QLabel(_avatar);
    camera->setObjectName(QStringLiteral("cameraBadge"));
    camera->setFixedSize(40, 40);
    camera->setAlignment(Qt::AlignCenter);
    // 120 - 40 = 80, so the badge sits flush in the avatar's bottom right corner.
    camera->move(kAvatarSize - 40, kAvatarSize - 40);
    camera->setPixmap(ShellGlyphs::pixmap(ShellGlyph::videoCamera, 20, Qt::white, devicePixelRatioF()));
    // Lets a click on the badge reach the avatar beneath, which opens the file chooser.
    camera->setAttribute(Qt::WA_TransparentForMouseEvents);
    fields->addWidget(_avatar, 0, Qt::AlignHCenter);
    fields->addSpacing(32);

    // Adds a caption above a field and gives the field the same text as its accessible name. All
    // fields but the first get a 24 px gap before the caption.
    const auto labelled = [form, fields](const QString &label, QWidget *field, bool first = false) {
        if (!first)
            fields->addSpacing(24);
        auto *caption = new QLabel(label, form);
        caption->setObjectName(QStringLiteral("fieldLabel"));
        fields->addWidget(caption);
        fields->addSpacing(4);
        field->setAccessibleName(label);
        fields->addWidget(field);
    };
    _name = new QLineEdit(form);
    labelled(QStringLiteral("Name"), _name, true);
    _email = new QLineEdit(form);
    // Input hints only guide on-screen keyboards and input methods; they do not validate what is
    // typed.
    _email->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    labelled(QStringLiteral("Email"), _email);
    _phone = new QLineEdit(form);
    _phone->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    labelled(QStringLiteral("Phone Number"), _phone);
    _username = new QLineEdit(form);
    _username->setPlaceholderText(QStringLiteral("e.g., johndoe123"));
    labelled(QStringLiteral("Username"), _username);
    _about = shortTextArea(form);
    labelled(QStringLiteral("About"), _about);
    _bio = shortTextArea(form);
    _bio->setPlaceholderText(QStringLiteral("Tell us about yourself..."));
    labelled(QStringLiteral("Bio"), _bio);
    _bioCounter = new QLabel(QStringLiteral("0/%1").arg(kBioLimit), form);
    _bioCounter->setObjectName(QStringLiteral("counter"));
    fields->addWidget(_bioCounter, 0, Qt::AlignRight);
    // The field stops at the limit: typed or pasted text beyond it is cut off.
    connect(_bio, &QPlainTextEdit::textChanged, this, [this] {
        // The length counts UTF-16 units, so an emoji outside the basic plane uses up two.
        QString text = _bio->toPlainText();
        if (text.size() > kBioLimit) {
            text.truncate(kBioLimit);
            // setPlainText would emit textChanged and enter this handler again. It also puts the
            // cursor at the start, hence the move to the end, and clears the undo history.
            const QSignalBlocker quiet(_bio);
            _bio->setPlainText(text);
            _bio->moveCursor(QTextCursor::End);
        }
        _bioCounter->setText(QStringLiteral("%1/%2").arg(text.size()).arg(kBioLimit));
    });
    fields->addSpacing(24);
    // Today's date comes from the injected clock, not the system, and is read once when the form
    // is built.
    _birthDate = new BirthDatePickers({QStringLiteral("Birth Month"), QStringLiteral("Birth Day"), QStringLiteral("Birth Year")},
                                      _deps.clock.now().date(), form);
    fields->addWidget(_birthDate);
    fields->addSpacing(32);
    _saveChanges = new QPushButton(QStringLiteral("Save Changes"), form);
    _saveChanges->setObjectName(QStringLiteral("saveChanges"));
    _saveChanges->setCursor(Qt::PointingHandCursor);
    _saveChanges->setMinimumHeight(52);
    // A child of the button, outside any layout; setSaving positions it.
    _saveProgress = new ProgressRing(20, _saveChanges);
    _saveProgress->hide();
    connect(_saveChanges, &QPushButton::clicked, this, [this] { launchGuarded(saveProfile(), QStringLiteral("Profile save")); });
    fields->addWidget(_saveChanges);
    fields->addStretch();
    scroll->setWidget(content);
    // Needs _avatar and _name, so it comes after both are created.
    showAvatar();
    return scroll;
}

// The screen is made without a title bar because the modal shows the title. The task waits on the
// modal; a successful save dismisses it from inside saveProfile.
QCoro::Task<> ProfileEditScreen::showModal(QWidget *context, Deps deps)
{
    auto *screen = new ProfileEditScreen(std::move(deps), false);
    co_await showDesktopCenterModal<QVariant>(context, QStringLiteral("Edit profile"), screen, 560, 0.88);
}

// Chooses the picture in order: the file picked on this screen, then the profile's avatar URL,
// then the person glyph. The glyph is set first in every case, so it is what shows while a picked
// file is decoded and what remains if decoding fails.
void ProfileEditScreen::showAvatar()
{
    // Removes the picture of an earlier call; the camera badge is also a child of the avatar but
    // is not a ColoredAvatar, so it stays.
    for (ColoredAvatar *old : _avatar->findChildren<ColoredAvatar *>())
        old->deleteLater();
    const QColor muted = DesktopTheme::current().colors.secondaryText;
    _avatar->setPixmap(ShellGlyphs::pixmap(ShellGlyph::person, 60, muted, devicePixelRatioF()));
    QPointer<ProfileEditScreen> self(this);
    if (_pickedAvatar) {
        const QString path = *_pickedAvatar;
        // The lambda takes its data as parameters rather than captures: parameters are copied into
        // the coroutine frame, whereas captures live in the temporary lambda object, which is gone
        // by the time the task resumes.
        launchGuarded([](QPointer<ProfileEditScreen> screen, QString file) -> QCoro::Task<> {
            // Reading and rounding the image runs on a pool thread, so a large file does not
            // freeze the window.
            const QImage circle = co_await QtConcurrent::run(roundPictureOfFile, file, kAvatarSize);
            // The path is compared again because a second file may have been picked meanwhile: if
            // a.png finishes after b.png was chosen, its result is dropped.
            if (screen && screen->_pickedAvatar == file && !circle.isNull())
                screen->_avatar->setPixmap(QPixmap::fromImage(circle));
        }(self, path),
                      QStringLiteral("Profile picture preview"));
    } else if (_avatarUrl && !_avatarUrl->isEmpty()) {
        // The name is read once here, which is why loadProfile fills the name field before it
        // calls showAvatar.
        auto *picture = new ColoredAvatar(_name->text(), kAvatarSize / 2.0, QUrl(*_avatarUrl), _avatar);
        picture->setFixedSize(kAvatarSize, kAvatarSize);
        picture->setAttribute(Qt::WA_TransparentForMouseEvents);
        // A child added to a parent that is already visible stays hidden until shown. Lowering it
        // then puts it under the camera badge, which was created earlier and would otherwise be
        // covered.
        picture->show();
        picture->lower();
    }
}

QCoro::Task<> ProfileEditScreen::pickImage()
{
    QPointer<ProfileEditScreen> self(this);
    const QStringList files =
        co_await _deps.filePicker.pickFiles(this, QStringLiteral("Choose a profile picture"), kImageExtensions, QString());
    // An empty list leaves the earlier pick, if there is one, in place.
    if (!self || files.isEmpty())
        co_return;
    // Nothing is uploaded yet; saveProfile passes the path on as avatarPath.
    _pickedAvatar = files.first();
    showAvatar();
}

// Requests the profile and fills the form field by field. An unusable answer throws and lands in
// the same handler as a failed request, so both end in one error message.
QCoro::Task<> ProfileEditScreen::loadProfile()
{
    QPointer<ProfileEditScreen> self(this);
    ApiService &api = _deps.api;
    _loading = true;
    _body->setCurrentIndex(kProfileLoadingPage);
    try {
        const ApiResponse response = co_await api.getProfile();
        // The screen may have been closed during the request; from here on its members are valid
        // only if self is still set.
        if (!self)
            co_return;
        if (!response.data.isObject())
            throw CorvessaException(QStringLiteral("Unexpected response payload for /me"));
        // Accepts the profile wrapped or bare: {"data": {"name": "A"}} and {"name": "A"} both give
        // the name "A".
        const QJsonObject body = response.data.toObject();
        const QJsonObject profile = body.value(QStringLiteral("data")).isObject() ? body.value(QStringLiteral("data")).toObject() : body;
        const std::pair<const char *, QLineEdit *> lines[] = {
            {"name", _name}, {"email", _email}, {"phone", _phone}, {"username", _username}};
        // Each text is stored in _loaded as well as shown, so saveProfile can tell a field the
        // user emptied from one that was empty already. A member of the wrong kind throws here,
        // and the fields before it keep their new text.
        for (const auto &[key, field] : lines) {
            const QString text = profileText(profile, QString::fromLatin1(key));
            _loaded.insert(QString::fromLatin1(key), text);
            field->setText(text);
        }
        // Setting the bio runs its textChanged handler, which updates the counter and applies the
        // limit to loaded text too.
        const std::pair<const char *, QPlainTextEdit *> areas[] = {{"about", _about}, {"bio", _bio}};
        for (const auto &[key, field] : areas) {
            const QString text = profileText(profile, QString::fromLatin1(key));
            _loaded.insert(QString::fromLatin1(key), text);
            field->setPlainText(text);
        }
        // Each part is optional by itself, so a profile with a month and day but no year is passed
        // on like that.
        _birthDate->setDate(profileNumber(profile, QStringLiteral("dob_month")), profileNumber(profile, QStringLiteral("dob_day")),
                            profileNumber(profile, QStringLiteral("dob_year")));
        const QJsonValue avatar = profile.value(QStringLiteral("avatar_url"));
        // A null, missing or non-text URL becomes none, and showAvatar then falls back to the
        // glyph.
        _avatarUrl = avatar.isString() ? std::optional<QString>(avatar.toString()) : std::nullopt;
        showAvatar();
    } catch (...) {
        if (self)
            SnackbarHelper::showError(this, QStringLiteral("Failed to load profile: ") + describeException(std::current_exception()));
    }
    // Tested again because the exception path also arrives here, possibly after the screen has
    // gone.
    if (!self)
        co_return;
    // The form stays usable after a failure, with whatever was filled before it.
    _loading = false;
    _body->setCurrentIndex(kProfileFormPage);
}

// Blocks or frees both Save buttons and swaps the caption for the progress ring.
void ProfileEditScreen::setSaving(bool saving)
{
    _saving = saving;
    _saveChanges->setEnabled(!saving);
    _saveChanges->setText(saving ? QString() : QStringLiteral("Save Changes"));
    // Recomputed on each call because the button's width follows the form: a 20 px ring in a
    // button of 600 by 52 goes to 290, 16.
    _saveProgress->move((_saveChanges->width() - _saveProgress->width()) / 2, (_saveChanges->height() - _saveProgress->height()) / 2);
    _saveProgress->setVisible(saving);
    // Present only when the screen was built as a page.
    if (_pageSave)
        _pageSave->setEnabled(!saving);
}

// Checks the name, collects the fields, sends one update and then either reports the failure,
// leaving the form as it is, or announces the success and closes.
QCoro::Task<> ProfileEditScreen::saveProfile()
{
    if (_saving)
        co_return;
    // A name of spaces alone counts as empty and stops the save before anything is sent.
    const QString name = _name->text().trimmed();
    if (name.isEmpty()) {
        SnackbarHelper::showInfo(this, QStringLiteral("Name cannot be empty"));
        co_return;
    }
    QPointer<ProfileEditScreen> self(this);
    ApiService &api = _deps.api; // outlives the screen, which may close meanwhile
    // Copied before the wait; the function may be empty, so it is tested before the call below.
    const std::function<void()> profileChanged = _deps.profileChanged;
    // A field left empty is sent only when the user emptied it, so the service clears it.
    const auto optionalText = [this](const QString &key, const QString &typed) -> std::optional<QString> {
        // If "Hi" was loaded and the field is now blank, "" is sent; if both are blank, nothing
        // is. Typed text goes out trimmed, even when unchanged. After a failed load, keys absent
        // from _loaded read as empty, so blank fields are left out instead of erasing stored
        // values.
        const QString text = typed.trimmed();
        if (!text.isEmpty() || !_loaded.value(key).trimmed().isEmpty())
            return text;
        return std::nullopt;
    };
    // Everything is gathered before the wait, so edits made while the request runs are not part of
    // it. avatarPath stays none unless a picture was picked here.
    ProfileUpdate update{.name = name,
                         .about = optionalText(QStringLiteral("about"), _about->toPlainText()),
                         .email = optionalText(QStringLiteral("email"), _email->text()),
                         .phone = optionalText(QStringLiteral("phone"), _phone->text()),
                         .username = optionalText(QStringLiteral("username"), _username->text()),
                         .bio = optionalText(QStringLiteral("bio"), _bio->toPlainText()),
                         .dobMonth = _birthDate->month(),
                         .dobDay = _birthDate->day(),
                         .dobYear = _birthDate->year(),
                         .avatarPath = _pickedAvatar};
    setSaving(true);
    // The failure is kept as text and handled after the try block, so a single test of self covers
    // both outcomes.
    std::optional<QString> failure;
    try {
        co_await api.updateProfile(update);
    } catch (...) {
        failure = describeException(std::current_exception());
    }
    if (!self)
        co_return;
    // The buttons are freed before the result is shown, so the user can try again after a failure.
    setSaving(false);
    if (failure) {
        SnackbarHelper::showError(this, QStringLiteral("Failed to update profile: ") + *failure);
        co_return;
    }
    // Called before the screen closes, and only after the service has accepted the update.
    if (profileChanged)
        profileChanged();
    // Shown on the window rather than on this widget, since the next step takes the screen away.
    SnackbarHelper::showSuccess(window(), QStringLiteral("Profile updated successfully"));
    if (CentredModal *modal = CentredModal::enclosing(this))
        modal->dismiss();
    else
        Q_EMIT backRequested();
}

// Rebuilds the whole style sheet from the current theme, once at construction and on each theme
// change. The selectors rely on the object names given in the constructor and buildForm. The
// avatar glyph is a rendered pixmap and is not touched here.
void ProfileEditScreen::applyLook()
{
    const ThemeData &theme = DesktopTheme::current();
    const bool dark = DesktopTheme::isDark();
    const QString text = theme.scheme.onSurface.name(QColor::HexArgb);
    const QString muted = theme.colors.secondaryText.name(QColor::HexArgb);
    const QString primary = theme.primary.name(QColor::HexArgb);
    // The placeholders are numbered by argument, not by first use, and a single arg call fills
    // them all in one pass, so a percent sign inside a value is not replaced again.
    setStyleSheet(QStringLiteral("#ProfileEditScreen { background: %1; }"
                                 "QLabel { font-family: '%6'; }"
                                 "#titleBar { background: %2; }"
                                 "#title { color: %3; font-size: 20px; font-weight: 600; }"
                                 "#backButton, #pageSave { color: %3; background: transparent; border: none; font-size: 16px; font-weight: 600;"
                                 " padding: 8px 12px; }"
                                 "#pageSave:disabled { color: %4; }"
                                 "#scroll, #content { background: transparent; }"
                                 "#avatar { background: %7; border-radius: 60px; }"
                                 "#cameraBadge { background: %5; border-radius: 20px; }"
                                 "#fieldLabel { color: %4; font-size: 13px; }"
                                 "#counter { color: %4; font-size: 12px; }"
                                 "QLineEdit, QPlainTextEdit { border: 1px solid %8; border-radius: 8px; padding: 8px 10px; font-size: 15px;"
                                 " color: %3; background: transparent; }"
                                 "QLineEdit:focus, QPlainTextEdit:focus { border: 2px solid %5; }"
                                 "#saveChanges { background: %5; color: white; border: none; border-radius: 8px; font-size: 16px;"
                                 " font-weight: 600; }"
                                 "#saveChanges:disabled { background: %4; }")
                      .arg(dark ? QStringLiteral("#ff111b21") : QStringLiteral("#ffffffff"), dark ? QStringLiteral("#ff202c33") : QStringLiteral("#ffffffff"),
                           text, muted, primary, DesktopTypography::fontFamily(),
                           dark ? QStringLiteral("#ff2a3942") : QStringLiteral("#ffe9edef"), theme.scheme.outline.name(QColor::HexArgb)));
}
