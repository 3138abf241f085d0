/*
 * Draws the navigation rail and keeps its buttons in step with the cells it watches. A change runs
 * rebuild, which takes a snapshot of the inputs, gets the entries from SideNavModel and either
 * updates the buttons in place or replaces them. Clicks travel the other way: activate sets the
 * current section, and the cell's change comes back through rebuild. The account button follows
 * the user's profile through refreshAccount. The constructor has to make the settings and account
 * buttons before the first refresh, which writes to both.
 */
#include "shell/side_nav.h"

#include "core/async/launch.h"
#include "core/feature_flags/feature_flag_service.h"
#include "core/providers/core_providers.h"
#include "core/session/current_user_provider.h"
#include "services/product_analytics_service.h"
#include "services/sidebar_unread_total.h"
#include "services/status_nav_unviewed.h"
#include "widgets/centred_modal.h"
#include "widgets/screen_slot.h"

#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

SideNav::SideNav(ProviderContainer &container, const QColor &background, bool dark, QWidget *parent)
    : QWidget(parent), _container(container), _background(background), _dark(dark), _list(new QWidget)
{
    setObjectName(QStringLiteral("sideNav"));
    setFixedWidth(kWidth);
    auto *column = new QVBoxLayout(this);
    // The right margin of one pixel keeps the children off the border line that paintEvent draws
    // in the last column.
    column->setContentsMargins(0, 0, 1, 0);
    column->setSpacing(0);

    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The entries sit on the rail's own colour, painted by the rail.
    QPalette clear = scroll->palette();
    clear.setColor(QPalette::Window, Qt::transparent);
    clear.setColor(QPalette::Base, Qt::transparent);
    scroll->setPalette(clear);
    scroll->viewport()->setAutoFillBackground(false);
    _list->setAutoFillBackground(false);
    _listLayout = new QVBoxLayout(_list);
    _listLayout->setContentsMargins(6, 10, 6, 10);
    _listLayout->setSpacing(4);
    // The list was made without a parent; the scroll area takes ownership here. Its layout must be
    // in place before this call, or QScrollArea would not show the widget.
    scroll->setWidget(_list);
    // The stretch gives spare height to the list, which holds the divider, account and settings at
    // the bottom.
    column->addWidget(scroll, 1);

    auto *divider = new QWidget(this);
    divider->setFixedHeight(1);
    divider->setAutoFillBackground(true);
    QPalette line = divider->palette();
    line.setColor(QPalette::Window, QColor::fromRgba(dark ? 0xFF2A3942 : 0xFFE9EDEF));
    divider->setPalette(line);
    column->addWidget(divider);

    _account = new RailProfileButton(dark, this);
    auto *accountBox = new QVBoxLayout;
    accountBox->setContentsMargins(8, 8, 8, 4);
    accountBox->addWidget(_account);
    column->addLayout(accountBox);
    // A click is ignored while the profile loads. In the error state it still opens the switcher,
    // so a failed profile does not block changing accounts.
    connect(_account, &QAbstractButton::clicked, this, [this] {
        if (_account->state() != RailProfileButton::State::loading)
            openAccountSwitcher();
    });

    // This button is kept outside _buttons: it is made once, and rebuild replaces its entry but
    // not the widget.
    _settings = new SideNavItemButton(SideNavModel::settingsEntry(container.read(currentSectionProvider).value()), dark, background, this);
    auto *settingsBox = new QVBoxLayout;
    settingsBox->setContentsMargins(4, 0, 4, 8);
    settingsBox->addWidget(_settings);
    column->addLayout(settingsBox);
    connect(_settings, &QAbstractButton::clicked, this, [this] { activate(_settings->entry().route); });

    watch();
    // A provider invalidated elsewhere (flags refreshed, profile reloaded) comes back as a new
    // value: watch that one and show what it holds.
    connect(&container, &ProviderContainer::invalidated, this, [this](const ProviderBase *provider) {
        // Providers are told apart by address, so these must be the same global objects that watch
        // reads.
        if (provider == &featureFlagsProvider || provider == &currentUserProvider || provider == &sidebarUnreadTotalProvider
            || provider == &statusNavHasUnviewedProvider || provider == &currentSectionProvider) {
            // Connect to the new cells before reading them, so that no later change is missed.
            // Cells that were not replaced are simply connected already.
            watch();
            rebuild();
            refreshAccount();
        }
    });
    rebuild();
    refreshAccount();
}

void SideNav::watch()
{
    // Qt::UniqueConnection lets watch run again without a slot being called twice for one change.
    // It needs member function pointers; with a lambda Qt cannot detect the duplicate.
    for (StateCellBase *source : std::initializer_list<StateCellBase *>{
             &_container.read(featureFlagsProvider), &_container.read(sidebarUnreadTotalProvider), &_container.read(statusNavHasUnviewedProvider),
             &_container.read(currentSectionProvider)})
        connect(source, &StateCellBase::changed, this, &SideNav::rebuild, Qt::UniqueConnection);
    // The profile feeds two things: the entries, through the username test in readInputs, and the
    // account button.
    StateCellBase *user = &_container.read(currentUserProvider);
    connect(user, &StateCellBase::changed, this, &SideNav::rebuild, Qt::UniqueConnection);
    connect(user, &StateCellBase::changed, this, &SideNav::refreshAccount, Qt::UniqueConnection);
}

SideNavInputs SideNav::readInputs() const
{
    SideNavInputs in;
    in.currentRoute = _container.read(currentSectionProvider).value();
    in.channelsEnabled = featureEnabled(_container, QStringLiteral("channels_enabled"));
    in.emailChatEnabled = featureEnabled(_container, QStringLiteral("email_chat"));
    in.advancedAiEnabled = featureEnabled(_container, QStringLiteral("advanced_ai"));
    in.liveBroadcastEnabled = featureEnabled(_container, QStringLiteral("live_broadcast"));
    const AsyncValue<UserProfile> &profile = _container.read(currentUserProvider).value();
    // False while the profile loads, after an error and when there is no value. The order matters:
    // the earlier tests guard the access to the data.
    in.profileHasUsername = !profile.isLoading() && !profile.hasError() && profile.hasValue() && profile.data->hasUsername();
    in.unreadTotal = _container.read(sidebarUnreadTotalProvider).value();
    // Watched only while the status entry is not selected: a selected entry never shows the dot.
    in.statusHasUnviewed = _container.read(statusNavHasUnviewedProvider).value();
    return in;
}

void SideNav::rebuild()
{
    const SideNavInputs inputs = readInputs();
    // Stores the new entries and keeps the old ones for the comparison below.
    const QList<SideNavEntry> before = std::exchange(_entries, SideNavModel::sectionEntries(inputs));
    _settings->setEntry(SideNavModel::settingsEntry(inputs.currentRoute));
    // Equal means the same routes in the same order and number. An unread total going from 3 to 4
    // keeps the buttons; an entry that appears through a feature flag replaces them.
    const bool sameRoutes = std::equal(before.cbegin(), before.cend(), _entries.cbegin(), _entries.cend(),
                                       [](const SideNavEntry &a, const SideNavEntry &b) { return a.route == b.route; });
    // The empty test covers the first run, when there is nothing to update. After that _buttons
    // holds one button per entry in the same order, so the index fits both lists.
    if (sameRoutes && !_buttons.isEmpty()) {
        for (qsizetype i = 0; i < _buttons.size(); ++i)
            _buttons[i]->setEntry(_entries.at(i));
        return;
    }
    // The clicked entry may be the one that asked for this rebuild: let it finish first.
    for (SideNavItemButton *old : std::as_const(_buttons)) {
        // Deletion waits for the event loop, so the old button is hidden now or it would stay
        // visible beside its successor.
        old->hide();
        old->deleteLater();
    }
    _buttons.clear();
    // Deleting a layout item does not delete its widget; the buttons go through deleteLater above.
    // This also removes the old stretch, which would otherwise pile up with each rebuild.
    while (QLayoutItem *item = _listLayout->takeAt(0))
        delete item;
    for (const SideNavEntry &entry : std::as_const(_entries)) {
        auto *button = new SideNavItemButton(entry, _dark, _background, _list);
        // The route is copied into the closure because `entry` refers to an element of a list that
        // later rebuilds replace.
        connect(button, &QAbstractButton::clicked, this, [this, route = entry.route] { activate(route); });
        _listLayout->addWidget(button);
        _buttons.append(button);
    }
    _listLayout->addStretch(1);
}

void SideNav::refreshAccount()
{
    const AsyncValue<UserProfile> &profile = _container.read(currentUserProvider).value();
    // Loading is tested first, so it wins over an error or value held at the same time. The last
    // branch is reached with a value present, which makes the access to its data valid; a missing
    // avatar becomes an empty string.
    if (profile.isLoading())
        _account->showLoading();
    else if (profile.hasError() || !profile.hasValue())
        _account->showError();
    else
        _account->showProfile(profile.data->name, profile.data->avatarUrl.value_or(QString()));
}

void SideNav::activate(const QString &route)
{
    // A route that is not a section changes nothing: no section is set, no feature is counted and
    // no signal is sent.
    if (!SideNavModel::isSectionRoute(route))
        return;
    // A click on the selected entry sets the same section again, on purpose; the analytics keep
    // counting the feature already shown.
    _container.read(currentSectionProvider).setSection(route);
    launchGuarded(_container.read(productAnalyticsProvider).trackFeature(route), QStringLiteral("Rail feature tracking"));
    // Sent after the section is set, so a receiver that reads the current section finds this
    // route. It does not wait for the tracking to finish.
    Q_EMIT sectionActivated(route);
}

void SideNav::openAccountSwitcher()
{
    QWidget *screen = _container.read(accountSwitcherSlotProvider).build();
    if (!screen)
        return;
    // This is an upper limit, so a smaller screen is not stretched to it.
    screen->setMaximumSize(420, 560);
    CentredModal::open(this, screen);
}

// Gives nullptr for a route without a button. Don't keep the result: a rebuild with different
// routes deletes the list's buttons.
SideNavItemButton *SideNav::button(const QString &route) const
{
    if (_settings->entry().route == route)
        return _settings;
    for (SideNavItemButton *b : _buttons)
        if (b->entry().route == route)
            return b;
    return nullptr;
}

void SideNav::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), _background);
    p.fillRect(QRect(width() - 1, 0, 1, height()), QColor::fromRgba(_dark ? 0xFF2A3942 : 0xFFE9EDEF));
}
