/*
 * Builds the settings hub: a title bar over a scrolling, centred column with a profile card and
 * cards of tiles that open pages, dialogs, flows or web addresses. The constructor lays out the
 * frame, has buildSections turn one table into headings, cards and tiles, then subscribes to the
 * sound, language, theme and profile stores and paints their present values once. Each later
 * change runs the matching show method or applyLook, which write into the widgets already built.
 * Tiles are found again by their title, so buildSections must run before any of those methods. A
 * click runs the closure stored with its tile, and the asynchronous ones go through launchGuarded.
 */
#include "features/settings/ui/settings_screen.h"

#include "core/async/exceptions.h"
#include "core/async/launch.h"
#include "core/providers/core_providers.h"
#include "features/settings/app_language.h"
#include "features/settings/ui/settings_tile.h"
#include "platform/files/url_opener.h"
#include "widgets/centred_modal.h"
#include "widgets/colored_avatar.h"
#include "widgets/desktop_switch.h"
#include "widgets/desktop_theme.h"
#include "widgets/desktop_typography.h"
#include "widgets/screen_slot.h"
#include "widgets/snackbar_helper.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// Cap of the column in pixels. With content 1232 wide, the 16 px side margins leave 1200; the
// column stops at 800 and the two stretches take 200 each.
constexpr int kColumnWidth = 800;
// Stands in the Birthday tile whenever there is no date to show: no usable profile, or a profile
// without a birthday.
const QString kBirthdayPrompt = QStringLiteral("Set your birth month, day, and year");

// One row of the table in buildSections. The texts are string literals, so the bare pointers stay
// valid for the closures that capture them. An empty action suits a row whose work is done by a
// control of its own, as with Sounds.
struct TileEntry {
    ShellGlyph glyph;
    const char *title;
    const char *subtitle;
    std::function<void()> action;
};

struct SectionEntry {
    const char *title;
    QList<TileEntry> tiles;
};

// The hub does not read what a sub-screen's modal closes with.
QCoro::Task<> awaitModal(QCoro::Task<std::optional<QVariant>> modal)
{
    // The task is moved because QCoro tasks cannot be copied. Awaiting it here drops the result
    // and yields a plain Task<>, the same type runFlow gives launchGuarded.
    co_await std::move(modal);
}

// A tile's flow, when the hub was given one.
QCoro::Task<> runFlow(const std::function<QCoro::Task<>(QWidget *)> &flow, QWidget *hub)
{
    // Calling an empty std::function would throw std::bad_function_call; with this test a tile
    // whose flow was not supplied simply finishes at once.
    if (flow)
        co_await flow(hub);
}

QFrame *tileDivider(QWidget *parent)
{
    auto *line = new QFrame(parent);
    // The colour comes from the "#divider" rule in applyLook, so the name here and the selector
    // there must stay the same. The same holds for the other object names set while building.
    line->setObjectName(QStringLiteral("divider"));
    line->setFixedHeight(1);
    return line;
}

} // namespace

SettingsScreen::SettingsScreen(Deps deps, QWidget *parent) : QWidget(parent), _deps(std::move(deps))
{
    setObjectName(QStringLiteral("SettingsScreen"));
    // A plain QWidget subclass does not paint a style sheet background unless this attribute is
    // set; without it the "#SettingsScreen" rule would have no visible effect.
    setAttribute(Qt::WA_StyledBackground);
    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);

    auto *titleBar = new QWidget(this);
    titleBar->setObjectName(QStringLiteral("titleBar"));
    titleBar->setAttribute(Qt::WA_StyledBackground);
    titleBar->setFixedHeight(56);
    auto *bar = new QHBoxLayout(titleBar);
    bar->setContentsMargins(16, 0, 16, 0);
    auto *title = new QLabel(QStringLiteral("Settings"), titleBar);
    title->setObjectName(QStringLiteral("title"));
    bar->addWidget(title);
    page->addWidget(titleBar);

    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("scroll"));
    // Lets the content follow the width of the viewport. Otherwise it would keep its own size, and
    // the stretches that centre the column would have no spare room to share.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *content = new QWidget(scroll);
    content->setObjectName(QStringLiteral("content"));
    auto *centre = new QHBoxLayout(content);
    centre->setContentsMargins(16, 16, 16, 24);
    auto *columnHost = new QWidget(content);
    columnHost->setMaximumWidth(kColumnWidth);
    auto *column = new QVBoxLayout(columnHost);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The column takes the width up to its cap; the sides share what is left, so it stays centred.
    centre->addStretch(1);
    centre->addWidget(columnHost, 100);
    centre->addStretch(1);

    _profileCard = new QWidget(columnHost);
    auto *card = new QHBoxLayout(_profileCard);
    card->setContentsMargins(0, 0, 0, 20);
    card->setSpacing(16);
    // The slot has no layout: the letter and any picture are both 64 by 64 children at its top
    // left corner, so one lies exactly over the other and showProfile decides which is seen.
    _avatarSlot = new QWidget(_profileCard);
    _avatarSlot->setFixedSize(64, 64);
    _avatarLetter = new QLabel(_avatarSlot);
    _avatarLetter->setObjectName(QStringLiteral("avatarLetter"));
    _avatarLetter->setFixedSize(64, 64);
    _avatarLetter->setAlignment(Qt::AlignCenter);
    card->addWidget(_avatarSlot);
    auto *names = new QVBoxLayout;
    names->setSpacing(2);
    _name = new QLabel(_profileCard);
    _name->setObjectName(QStringLiteral("profileName"));
    _username = new QLabel(_profileCard);
    _username->setObjectName(QStringLiteral("profileUsername"));
    names->addStretch();
    names->addWidget(_name);
    names->addWidget(_username);
    names->addStretch();
    card->addLayout(names, 1);
    column->addWidget(_profileCard);

    // Creates _sounds and fills _tiles. The lines below read both, and showLanguage and
    // showProfile use the result of tile() without a null test, so this call cannot move further
    // down.
    buildSections(column);
    column->addStretch();
    scroll->setWidget(content);
    page->addWidget(scroll, 1);

    // The closures below keep this bare pointer, so the notifier has to live at least as long as
    // the switch that calls it.
    SoundsNotifier *sounds = &_deps.sounds;
    // The store and the switch are tied in both directions without a loop: setChecked does not
    // emit clicked, so a change coming from the store is not written back to it. Connecting
    // toggled in place of clicked would break that.
    _sounds->setChecked(sounds->value());
    connect(sounds, &StateCellBase::changed, this, [this, sounds] { _sounds->setChecked(sounds->value()); });
    // The switch is the only control of its row; the store runs on its own.
    connect(_sounds, &QAbstractButton::clicked, this, [sounds](bool on) { sounds->setEnabled(on); });

    connect(&_deps.language, &StateCellBase::changed, this, &SettingsScreen::showLanguage);
    showLanguage();

    connect(&_deps.theme, &DesktopTheme::changed, this, &SettingsScreen::applyLook);
    applyLook();

    // When the profile cell is replaced, the hub must subscribe to the new one, since a connection
    // belongs to the cell it was made on. The call after this one does the same for the cell that
    // exists now.
    _deps.profile.onReplaced(this, [this] { watchProfile(); });
    watchProfile();
}

void SettingsScreen::buildSections(QVBoxLayout *column)
{
    const Pages &pages = _deps.pages;
    const Flows &flows = _deps.flows;
    const auto soon = [this] { comingSoon(); };
    // Wraps a page builder into a click action. The builder is copied into the closure and runs on
    // the click, not while the hub is built. An unset builder, or one returning null, makes the
    // click do nothing. The width is 600 unless a tile passes its own, such as 480 for Switch
    // Account.
    const auto page = [this](const std::function<QWidget *()> &build, const char *title, int maxWidth = 600) {
        return [this, build, title, maxWidth] {
            if (QWidget *screen = build ? build() : nullptr)
                openDetail(screen, QString::fromUtf8(title), maxWidth);
        };
    };
    // Like page, but for a coroutine that gets the hub as its parent widget. The second argument
    // is only the label handed to launchGuarded, not text for the tile.
    const auto flow = [this](const std::function<QCoro::Task<>(QWidget *)> &run, const char *what) {
        return [this, run, what] { launchGuarded(runFlow(run, this), QString::fromUtf8(what)); };
    };
    const auto dialog = [this](const std::function<void(QWidget *)> &open) {
        return [this, open] {
            if (open)
                open(this);
        };
    };
    // The address is put together on the click from publicSite and the path. The two are joined as
    // they are, so each path here starts with its own slash.
    const auto web = [this](const char *path) { return [this, path] { openUrl(webPage(QString::fromLatin1(path))); }; };
    // Made before the loop because the Sounds tile receives it as a constructor argument.
    _sounds = new DesktopSwitch;

    // The order here is the order on screen. Live analytics is the one page that answers with
    // "Coming soon" when its builder is unset; both branches are wrapped in std::function because
    // two different lambdas have no common type for the conditional. Titles serve as keys for
    // tile() and for placing the sound switch, so they must be unique, and renaming "Birthday",
    // "App Language" or "Sounds" means changing the code that looks for them.
    const QList<SectionEntry> sections = {
        {"Account",
         {{ShellGlyph::person, "Profile", "Update your name, avatar, and about",
           flow(flows.profile, "Profile editor")},
          {ShellGlyph::cake, "Birthday", "Set your birth month, day, and year", flow(flows.birthday, "Birthday setting")}}},
        {"Chat",
         {{ShellGlyph::reply, "Quick Replies", "Manage your quick reply messages", page(pages.quickReplies, "Quick replies")},
          {ShellGlyph::label, "Labels", "Organize conversations with labels", page(pages.labels, "Labels")},
          {ShellGlyph::robotOutline, "Auto-Reply Rules", "Automatically reply to messages with keywords", page(pages.autoReplies, "Auto replies")}}},
        {"Contacts", {{ShellGlyph::groups, "Manage Contacts", "View and manage your contacts", flow(flows.contacts, "Contacts")}}},
        {"Privacy",
         {{ShellGlyph::shield, "Privacy Settings", "Manage all privacy preferences", page(pages.privacy, "Privacy")},
          {ShellGlyph::lock, "Locked chats", "Open chats hidden with Chat lock", flow(flows.lockedChats, "Locked chats")}}},
        {"Help and feedback",
         {{ShellGlyph::errorOutline, "Report a problem", "Bugs, crashes, and technical issues",
           flow(flows.issueReport, "Issue report")},
          {ShellGlyph::infoOutline, "Help center", "FAQs and how-to guides", web("/help")},
          {ShellGlyph::envelope, "Contact us", "Get in touch with support", web("/contact")},
          {ShellGlyph::flag, "Privacy policy", "How we handle your data", web("/privacy-policy")},
          {ShellGlyph::trash, "Request account deletion", "Delete your account and data via web", web("/request-account-deletion")}}},
        {"Creator",
         {{ShellGlyph::trendingUp, "Live analytics", "Dashboard for your live broadcasts",
           pages.liveAnalytics ? std::function<void()>(page(pages.liveAnalytics, "Live analytics", 720)) : std::function<void()>(soon)}}},
        {"Security",
         {{ShellGlyph::shield, "Two-Step Verification", "Add extra security to your account", page(pages.twoFactor, "Two-step verification")},
          {ShellGlyph::devices, "Linked Devices", "View and manage devices", page(pages.linkedDevices, "Linked devices")},
          {ShellGlyph::swap, "Switch Account", "Switch between multiple accounts", page(pages.accountSwitcher, "Switch account", 480)},
          {ShellGlyph::close, "Logout", "Sign out from your account", [this] { launchGuarded(_showLogoutDialog(), QStringLiteral("Logout")); }},
          {ShellGlyph::remove, "Delete Account", "Permanently delete your account",
           [this] { launchGuarded(_showDeleteAccountDialog(), QStringLiteral("Account deletion")); }}}},
        {"Notifications",
         {{ShellGlyph::bell, "Notification Settings", "Manage notification preferences", page(pages.notifications, "Notification settings")},
          {ShellGlyph::musicNote, "Sounds", "Message and call sounds", {}}}},
        {"Data & Storage",
         {{ShellGlyph::archive, "Storage Usage", "View and manage storage", page(pages.storage, "Storage usage")},
          {ShellGlyph::download, "Media Auto-Download", "Control auto-download settings", page(pages.mediaAutoDownload, "Media auto-download")}}},
        {"App",
         {{ShellGlyph::sparkle, "Theme", "Choose theme color and brightness", dialog(flows.theme)},
          {ShellGlyph::tune, "Keyboard Shortcuts", "View all available shortcuts", dialog(flows.shortcuts)},
          {ShellGlyph::globe, "App Language", "System default", page(pages.language, "App language")},
          {ShellGlyph::infoOutline, "About", "App version and information", dialog(flows.about)}}},
    };

    // The gap goes before every section but the first, so the column does not begin with an empty
    // strip under the profile card.
    bool first = true;
    for (const SectionEntry &section : sections) {
        if (!first)
            column->addSpacing(24);
        first = false;
        _sectionTitles << QString::fromLatin1(section.title);
        auto *heading = new QLabel(QString::fromLatin1(section.title), column->parentWidget());
        heading->setObjectName(QStringLiteral("sectionTitle"));
        column->addWidget(heading);
        column->addSpacing(8);
        auto *card = new QFrame(column->parentWidget());
        card->setObjectName(QStringLiteral("card"));
        auto *rows = new QVBoxLayout(card);
        rows->setContentsMargins(0, 4, 0, 4);
        rows->setSpacing(0);
        // Dividers go between tiles only: a card of three tiles gets two lines, and the single
        // Contacts tile gets none.
        for (int i = 0; i < section.tiles.size(); ++i) {
            const TileEntry &entry = section.tiles.at(i);
            if (i > 0)
                rows->addWidget(tileDivider(card));
            const QString title = QString::fromUtf8(entry.title);
            auto *tile = new SettingsTile(entry.glyph, title, QString::fromUtf8(entry.subtitle), entry.action,
                                          title == QLatin1String("Sounds") ? _sounds : nullptr, card);
            rows->addWidget(tile);
            _tiles << tile;
        }
        column->addWidget(card);
    }
}

// Searches in display order and returns the first exact, case-sensitive match, or null when no
// tile has that title.
SettingsTile *SettingsScreen::tile(const QString &title) const
{
    for (SettingsTile *t : _tiles)
        if (t->title() == title)
            return t;
    return nullptr;
}

QString SettingsScreen::profileName() const
{
    return _name->text();
}

QString SettingsScreen::profileUsername() const
{
    // isVisibleTo asks whether the label would show once the card does, so the answer is right
    // even while the hub itself is not on screen. For a profile without a username the label holds
    // a bare "@" but is hidden, and this returns an empty string.
    return _username->isVisibleTo(_profileCard) ? _username->text() : QString();
}

QString SettingsScreen::avatarLetter() const
{
    // Empty while a picture takes the letter's place, although the label still holds its text.
    return _avatarLetter->isVisibleTo(_avatarSlot) ? _avatarLetter->text() : QString();
}

void SettingsScreen::watchProfile()
{
    // Set before connecting and showing, because showProfile reads the cell through this member
    // and not through the signal's sender.
    _profile = &_deps.profile.current();
    connect(_profile, &StateCellBase::changed, this, &SettingsScreen::showProfile);
    showProfile();
}

void SettingsScreen::showProfile()
{
    if (!_profile)
        return;
    // A state that carries both a value and an error counts as failed, so data left from before a
    // failed load is not shown.
    const AsyncValue<UserProfile> &state = _profile->value();
    // While loading, or after a failure, the card is absent and the birthday tile prompts.
    const std::optional<UserProfile> profile = state.hasValue() && !state.hasError() ? state.data : std::nullopt;
    _profileCard->setVisible(profile.has_value());
    // Runs before the early return below, so that losing the profile also puts the prompt back in
    // place of the former birthday.
    tile(QStringLiteral("Birthday"))->setSubtitle(profile ? profile->birthdayFormatted().value_or(kBirthdayPrompt) : kBirthdayPrompt);
    if (!profile)
        return;
    // deleteLater keeps an old picture until control returns to the event loop. A new one is
    // created after it and so lies on top in the meantime.
    for (ColoredAvatar *old : _avatarSlot->findChildren<ColoredAvatar *>())
        old->deleteLater();
    // A missing address and an empty one are treated alike: the letter is shown. For "anna" it is
    // "A", for an empty name "?".
    const QString url = profile->avatarUrl.value_or(QString());
    _avatarLetter->setVisible(url.isEmpty());
    _avatarLetter->setText(profile->name.isEmpty() ? QStringLiteral("?") : profile->name.left(1).toUpper());
    if (!url.isEmpty()) {
        auto *picture = new ColoredAvatar(profile->name, 32, QUrl(url), _avatarSlot);
        picture->setFixedSize(64, 64);
        // A child added to a parent that is already visible stays hidden until shown explicitly,
        // which is the case whenever the profile changes while the hub is open.
        picture->show();
    }
    _name->setText(profile->name.isEmpty() ? QStringLiteral("Profile") : profile->name);
    _username->setVisible(profile->hasUsername());
    _username->setText(QStringLiteral("@") + profile->username.value_or(QString()));
}

void SettingsScreen::showLanguage()
{
    const AppLanguage &language = _deps.language.value();
    // Replaces the subtitle from the table, also on the first call from the constructor, so the
    // text given there never outlasts construction.
    tile(QStringLiteral("App Language"))->setSubtitle(language.isSystem() ? QStringLiteral("System default") : language.englishName);
}

void SettingsScreen::comingSoon()
{
    SnackbarHelper::showInfo(this, QStringLiteral("Coming soon"));
}

void SettingsScreen::openDetail(QWidget *screen, const QString &title, int maxWidth)
{
    launchGuarded(awaitModal(showSettingsDetailModal(this, screen, title, maxWidth)), QStringLiteral("Settings detail"));
}

QString SettingsScreen::webPage(const QString &path) const
{
    return _deps.publicSite + path;
}

// There are two ways to fail, each with its own message: the opener returns false, or it throws.
// Exceptions are caught here because this runs from a click, and Qt does not support exceptions
// passing through its signal and event code.
void SettingsScreen::openUrl(const QString &address)
{
    // Opening hands the address over at once, so the hub is still shown when the answer comes.
    try {
        if (!_deps.urlOpener.openUrl(QUrl(address)))
            SnackbarHelper::showError(this, QStringLiteral("Could not open ") + address);
    } catch (...) {
        SnackbarHelper::showError(this, QStringLiteral("Could not open link: ") + describeException(std::current_exception()));
    }
}

// Rebuilds the whole style sheet from the current theme. It runs once at construction and again at
// each theme change, so colours set elsewhere on these widgets by style sheet rules of the hub
// would be lost.
void SettingsScreen::applyLook()
{
    const ThemeData &theme = DesktopTheme::current();
    const bool dark = DesktopTheme::isDark();
    // Colours are written as #AARRGGBB, so the leading ff means opaque. HexArgb below gives theme
    // colours the same form, which keeps any transparency they have.
    const QString page = dark ? QStringLiteral("#ff0b141a") : QStringLiteral("#fff0f2f5");
    const QString surface = dark ? QStringLiteral("#ff202c33") : QStringLiteral("#ffffffff");
    const QString text = dark ? QStringLiteral("#ffe9edef") : QStringLiteral("#ff111b21");
    const QString muted = theme.colors.secondaryText.name(QColor::HexArgb);
    const QString divider = theme.colors.divider.name(QColor::HexArgb);
    // The arguments fill %1 to %7 by position: %3 is the third, the text colour, "#ffe9edef" in
    // the dark look. A new colour needs the next number and a place at the end of the list. The
    // font family is set for all labels by type, and the rules by name add only size, weight and
    // colour. The avatar letter's radius of 32 is half its 64 px side, which makes it a circle.
    setStyleSheet(QStringLiteral("#SettingsScreen { background: %1; }"
                                 "QLabel { font-family: '%7'; }"
                                 "#titleBar { background: %2; }"
                                 "#title { color: %3; font-size: 20px; font-weight: 600; }"
                                 "#scroll, #content { background: transparent; }"
                                 "#sectionTitle { color: %4; font-size: 14px; font-weight: 600; }"
                                 "#card { background: %2; border-radius: 12px; }"
                                 "#tileTitle { color: %3; font-size: 15px; }"
                                 "#tileSubtitle { color: %4; font-size: 13px; }"
                                 "#divider { background: %5; }"
                                 "#profileName { color: %3; font-size: 20px; font-weight: 600; }"
                                 "#profileUsername { color: %4; font-size: 14px; }"
                                 "#avatarLetter { color: white; background: %6; border-radius: 32px; font-size: 24px; font-weight: 600; }")
                      .arg(page, surface, text, muted, divider, theme.primary.name(QColor::HexArgb), DesktopTypography::fontFamily()));
    // Icon and secondary colours are handed to each tile directly, in addition to the rules above,
    // so they have to be passed again on every theme change.
    for (SettingsTile *t : _tiles)
        t->applyLook(theme.colors.icon, theme.colors.secondaryText);
}
