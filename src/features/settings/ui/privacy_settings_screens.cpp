/*
 * Describes two settings forms as data and leaves their shared behaviour to SettingsRecordScreen.
 * Each constructor passes the base class a SettingsRecordLayout holding the titles, messages and
 * choice rows, built by privacyLayout or mediaLayout. PrivacySettingsScreen then adds one switch
 * below through extraRows; it bypasses the record and talks directly to its
 * ShowForwardedMarkNotifier, in both directions.
 */
#include "features/settings/ui/privacy_settings_screens.h"

#include "core/providers/core_providers.h"
#include "widgets/desktop_switch.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

// Values and labels are paired by position, here and in the network lists below: index 1 stores
// "my_contacts" and shows "My Contacts". Add, remove or reorder entries in both lists of a pair
// together.
const QStringList kAudienceValues{QStringLiteral("everyone"), QStringLiteral("my_contacts"), QStringLiteral("nobody")};
const QStringList kAudienceLabels{QStringLiteral("Everyone"), QStringLiteral("My Contacts"), QStringLiteral("Nobody")};
// The matching values come from the caller in StatusAudiences, which must list three in this same
// order.
const QStringList kStatusLabels{QStringLiteral("My Contacts"), QStringLiteral("My Contacts Except..."), QStringLiteral("Only Share With...")};
const QStringList kNetworkValues{QStringLiteral("never"), QStringLiteral("wifi_only"), QStringLiteral("wifi_mobile"), QStringLiteral("always")};
const QStringList kNetworkLabels{QStringLiteral("Never"), QStringLiteral("Wi-Fi only"), QStringLiteral("Wi-Fi and mobile"), QStringLiteral("Always")};

// Three rows share the same audience choices and fall back to "everyone". The status row is
// written out in full because it has its own values, fills the sixth member that the others leave
// empty, and carries a reader for stored values.
SettingsRecordLayout privacyLayout(const PrivacySettingsScreen::StatusAudiences &status)
{
    const QString whoCanSee = QStringLiteral("Who can see");
    // Capturing whoCanSee by reference is fine because the lambda is called only while this
    // function runs. The title, description and key go through fromLatin1, so they must stay
    // within Latin-1.
    const auto audience = [&whoCanSee](const char *title, const char *description, const char *key) {
        return SettingsChoiceRow{whoCanSee,   QString::fromLatin1(title), QString::fromLatin1(description), std::nullopt, QString::fromLatin1(key),
                                 QString(),   kAudienceValues,            kAudienceLabels,                  QStringLiteral("everyone")};
    };
    // The status fallback uses value(0), which yields an empty string for an empty list where
    // at(0) would assert.
    return {.objectName = QStringLiteral("PrivacySettingsScreen"),
            .title = QStringLiteral("Privacy Settings"),
            .loadErrorPrefix = QStringLiteral("Error loading privacy settings: "),
            .savedToast = QStringLiteral("Privacy settings updated"),
            .intro = QString(),
            .rows = {audience("Last Seen", "Control who can see your last seen timestamp", "last_seen"),
                     audience("Profile Photo", "Control who can see your profile photo", "profile_photo"),
                     audience("About", "Control who can see your about information", "about"),
                     {QStringLiteral("Status"), QStringLiteral("Status Privacy"), QStringLiteral("Control who can see your status updates"), std::nullopt,
                      QStringLiteral("status"), QStringLiteral("who_can_see"), status.values, kStatusLabels, status.values.value(0),
                      // The status composer writes the same choice in its own words.
                      status.read}}};
}

SettingsRecordLayout mediaLayout()
{
    // The rows differ only in icon, title, key and fallback; videos fall back to "wifi_only", the
    // other three to "wifi_mobile".
    const auto kind = [](ShellGlyph icon, const char *title, const char *key, const char *fallback) {
        return SettingsChoiceRow{QString(),      QString::fromLatin1(title), QString(), icon, QString::fromLatin1(key), QString(), kNetworkValues,
                                 kNetworkLabels, QString::fromLatin1(fallback)};
    };
    return {.objectName = QStringLiteral("MediaAutoDownloadScreen"),
            .title = QStringLiteral("Media Auto-Download"),
            .loadErrorPrefix = QStringLiteral("Error loading settings: "),
            .savedToast = QStringLiteral("Settings updated"),
            .intro = QStringLiteral("Choose when media should be automatically downloaded"),
            .rows = {kind(ShellGlyph::story, "Photos", "photos", "wifi_mobile"), kind(ShellGlyph::videoCamera, "Videos", "videos", "wifi_only"),
                     kind(ShellGlyph::archive, "Documents", "documents", "wifi_mobile"), kind(ShellGlyph::musicNote, "Audio", "audio", "wifi_mobile")}};
}

} // namespace

// Only the record member is moved into the base, so statusAudiences and forwardedMark can still be
// read from deps.
PrivacySettingsScreen::PrivacySettingsScreen(Deps deps, QWidget *parent) : SettingsRecordScreen(std::move(deps.record), privacyLayout(deps.statusAudiences), parent)
{
    auto *heading = new QLabel(QStringLiteral("Messages"));
    heading->setObjectName(QStringLiteral("sectionTitle"));
    extraRows()->addWidget(heading);
    QWidget *switchCard = card(nullptr);
    auto *line = new QWidget(switchCard);
    auto *row = new QHBoxLayout(line);
    row->setContentsMargins(16, 10, 16, 10);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *title = new QLabel(QStringLiteral("Show forwarded label"), line);
    title->setObjectName(QStringLiteral("rowTitle"));
    auto *description = new QLabel(QStringLiteral("Show \"Forwarded\" on messages you forward"), line);
    description->setObjectName(QStringLiteral("rowDescription"));
    texts->addWidget(title);
    texts->addWidget(description);
    row->addLayout(texts, 1);
    _forwarded = new DesktopSwitch(line);
    row->addWidget(_forwarded);
    // Relies on card returning a widget that already has a layout.
    switchCard->layout()->addWidget(line);
    extraRows()->addWidget(switchCard);

    // The switch is local and stored at once; it has nothing to do with "Save".
    ShowForwardedMarkNotifier *forwarded = &deps.forwardedMark;
    // The initial state is set before the connections are made. The lambdas below capture the
    // notifier's address, not deps, which ends with the constructor, so the notifier must outlive
    // this screen.
    _forwarded->setChecked(forwarded->value());
    connect(forwarded, &StateCellBase::changed, this, [this, forwarded] { _forwarded->setChecked(forwarded->value()); });
    // Listens to clicked rather than toggled: setChecked in the handler above does not emit
    // clicked, so a change coming from the notifier is not written back to it.
    connect(_forwarded, &QAbstractButton::clicked, this, [forwarded](bool on) { forwarded->set(on); });
}

// Adds no rows of its own; the layout describes the whole form.
MediaAutoDownloadScreen::MediaAutoDownloadScreen(Deps deps, QWidget *parent) : SettingsRecordScreen(std::move(deps), mediaLayout(), parent)
{
}
