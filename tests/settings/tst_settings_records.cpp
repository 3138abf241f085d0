// The privacy and media auto-download screens against the stand-in: defaults, choices, saving,
// failures, and records that belong to one account only.
#include "../account_security/account_fixture.h"
#include "app/composition/settings_providers.h"
#include "core/session/account_scope.h"
#include "features/settings/ui/privacy_settings_screens.h"
#include "features/status/status_audience.h"
#include "shell/settings_hub.h"
#include "test_registry.h"
#include "widgets/desktop_switch.h"

#include <QMenu>
#include <QPushButton>

namespace {

struct RecordFixture : AccountFixture {
    explicit RecordFixture(bool dark = false) : AccountFixture(dark) { signIn(1); }

    template <typename Screen>
    Screen *open()
    {
        Screen *screen = nullptr;
        // `if constexpr` drops the branch not taken, so each screen is compiled only against its
        // own dependencies. Every type other than PrivacySettingsScreen lands in the media branch,
        // so a third screen needs a branch of its own.
        if constexpr (std::is_same_v<Screen, PrivacySettingsScreen>)
            screen = show(new Screen(privacySettingsDeps(container)));
        else
            screen = show(new Screen(mediaAutoDownloadDeps(container)));
        // Either outcome of the load ends the wait, a shown record or a visible retry button, so
        // tests of failed loads can use open() too. A load that does neither in time gives null,
        // which is why callers check the pointer before using it.
        if (!QTest::qWaitFor([screen] { return screen->isShowingRecord() || screen->retryButton()->isVisible(); }))
            return nullptr;
        return screen;
    }
    // Picks `label` from the row's menu, as the user does.
    static void choose(SettingsRecordScreen *screen, const QString &key, const QString &label)
    {
        screen->openMenu(key);
        // A menu from an earlier choose() may still be a child of the screen after it was closed,
        // so the last match is taken rather than the first.
        const QList<QMenu *> menus = screen->findChildren<QMenu *>(QStringLiteral("valueMenu"));
        // A failing QVERIFY or QFAIL returns from choose() only: the test is marked as failed, but
        // the caller's next lines still run.
        QVERIFY(!menus.isEmpty());
        QMenu *menu = menus.last();
        for (QAction *action : menu->actions())
            if (action->text() == label) {
                // Triggering the action runs its handler without a mouse click, which leaves the
                // menu open, so it is closed by hand. The return keeps QFAIL for the case where no
                // entry has this text.
                action->trigger();
                menu->close();
                return;
            }
        QFAIL(qPrintable(QStringLiteral("no entry ") + label));
    }
    [[nodiscard]] QList<StandRequest> requestsTo(const QString &method, const QString &path) const
    {
        // Callers pass the path without the `/api/v1` prefix, unlike overrideRoute() and
        // failWith(), which take it in full: "/privacy-settings" here matches
        // "/api/v1/privacy-settings" in the log. The log's order is kept, and callers count on
        // last() being the newest request.
        QList<StandRequest> found;
        for (const StandRequest &r : server.requests())
            if (r.method == method && r.path == QStringLiteral("/api/v1") + path)
                found << r;
        return found;
    }
};

} // namespace

class SettingsRecordsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void anEmptyRecordShowsAndSavesTheDefaults_data()
    {
        QTest::addColumn<QJsonObject>("answer"); // the GET answer's body
        QTest::newRow("empty data") << QJsonObject{{"data", QJsonObject{}}};
        QTest::newRow("no data") << QJsonObject{};
        // A default QJsonValue is JSON null, so here the key is present without an object, while
        // the row above has no key at all.
        QTest::newRow("null data") << QJsonObject{{"data", QJsonValue()}};
    }
    void anEmptyRecordShowsAndSavesTheDefaults()
    {
        QFETCH(QJsonObject, answer);
        RecordFixture f;
        for (const char *path : {"/api/v1/privacy-settings", "/api/v1/media-auto-download"})
            f.server.overrideRoute("GET", QString::fromLatin1(path), [answer](const StandRequest &) { return StandResponse::json(answer); });
        auto *privacy = f.open<PrivacySettingsScreen>();
        QVERIFY(privacy);
        for (const char *key : {"last_seen", "profile_photo", "about"})
            QCOMPARE(privacy->shownLabel(QString::fromLatin1(key)), QStringLiteral("Everyone"));
        QCOMPARE(privacy->shownLabel("status"), QStringLiteral("My Contacts"));
        privacy->saveButton()->click();
        // Saving is asynchronous; waiting for the toast makes sure the PUT is in the log before
        // last() reads it, as last() must not be called on an empty list.
        QTRY_COMPARE(f.toast(), QStringLiteral("Privacy settings updated"));
        // The whole body is compared, so a missing default fails the test and so does an extra
        // member.
        QCOMPARE(f.requestsTo("PUT", "/privacy-settings").last().json(),
                 (QJsonObject{{"last_seen", "everyone"}, {"profile_photo", "everyone"}, {"about", "everyone"},
                              {"status", QJsonObject{{"who_can_see", "my_contacts"}}}}));

        auto *media = f.open<MediaAutoDownloadScreen>();
        QVERIFY(media);
        QCOMPARE(media->shownLabel("videos"), QStringLiteral("Wi-Fi only"));
        media->saveButton()->click();
        // This text differs from the privacy toast, so a toast left over from the first save
        // cannot end the wait early.
        QTRY_COMPARE(f.toast(), QStringLiteral("Settings updated"));
        QCOMPARE(f.requestsTo("PUT", "/media-auto-download").last().json(),
                 (QJsonObject{{"photos", "wifi_mobile"}, {"videos", "wifi_only"}, {"documents", "wifi_mobile"}, {"audio", "wifi_mobile"}}));
    }

    void choicesAreSavedWholeAndSurviveAReopening()
    {
        RecordFixture f;
        // The seeded record is partial: it has no last_seen, and its `user_ids` are a member that
        // the test never edits, there to show that saving does not lose it.
        f.server.world().settings.privacy.insert(1, {{"status", QJsonObject{{"who_can_see", "my_contacts"}, {"user_ids", QJsonArray{2, 3}}}}});
        auto *privacy = f.open<PrivacySettingsScreen>();
        QVERIFY(privacy);
        RecordFixture::choose(privacy, "last_seen", "Nobody");
        RecordFixture::choose(privacy, "status", "Only Share With...");
        QCOMPARE(privacy->shownLabel("last_seen"), QStringLiteral("Nobody"));
        QVERIFY(f.requestsTo("PUT", "/privacy-settings").isEmpty()); // nothing goes out before "Save"
        privacy->saveButton()->click();
        QTRY_COMPARE(f.toast(), QStringLiteral("Privacy settings updated"));
        // The status object's other members go back as they came.
        QCOMPARE(f.server.world().settings.privacy.value(1).value("status").toObject(),
                 (QJsonObject{{"who_can_see", "only_share_with"}, {"user_ids", QJsonArray{2, 3}}}));
        QCOMPARE(f.server.world().settings.privacy.value(1).value("last_seen").toString(), QStringLiteral("nobody"));
        // The first screen goes before the second opens, so its unsaved widget state cannot be
        // what the second one shows.
        delete privacy;

        // Reopened, the screen shows the reloaded record.
        auto *again = f.open<PrivacySettingsScreen>();
        QVERIFY(again);
        // open() returns as soon as a record is shown, so the comparison retries to leave room for
        // a reload that arrives later.
        QTRY_COMPARE(again->shownLabel("last_seen"), QStringLiteral("Nobody"));
    }

    void statusAudienceIsOneChoiceInBothVocabularies_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("post");     // as a status is posted
        QTest::addColumn<QString>("settings"); // as the privacy record keeps it
        QTest::newRow("contacts") << "contacts" << "contacts" << "my_contacts";
        // Either vocabulary is accepted as input, but each output has its own word: "my_contacts"
        // parses to the same audience as "contacts", posts as "contacts" and is kept in the
        // settings as "my_contacts".
        QTest::newRow("my_contacts") << "my_contacts" << "contacts" << "my_contacts";
        QTest::newRow("contacts_except") << "contacts_except" << "contacts_except" << "my_contacts_except";
        QTest::newRow("my_contacts_except") << "my_contacts_except" << "contacts_except" << "my_contacts_except";
        QTest::newRow("only_share_with") << "only_share_with" << "only_share_with" << "only_share_with";
        QTest::newRow("everyone") << "everyone" << "everyone" << "everyone";
        QTest::newRow("unknown") << "friends" << "" << "";
    }
    void statusAudienceIsOneChoiceInBothVocabularies()
    {
        QFETCH(QString, stored);
        QFETCH(QString, post);
        QFETCH(QString, settings);
        const std::optional<StatusAudience> audience = StatusAudiences::parse(stored);
        // A row without an expected `post` word is one that parse() has to refuse, as with
        // "friends". The test then stops, because an empty optional must not be dereferenced.
        QCOMPARE(audience.has_value(), !post.isEmpty());
        if (!audience)
            return;
        QCOMPARE(StatusAudiences::postValue(*audience), post);
        QCOMPARE(StatusAudiences::settingsValue(*audience), settings);
    }

    // The composer keeps the same choice in its own words: the row shows it, and Save sends it
    // back in the record's words with the object's other members as they came.
    void theStatusRowReadsTheComposersWords()
    {
        RecordFixture f;
        f.server.world().settings.privacy.insert(1, {{"status", QJsonObject{{"who_can_see", "contacts_except"}, {"user_ids", QJsonArray{4}}}}});
        auto *privacy = f.open<PrivacySettingsScreen>();
        QVERIFY(privacy);
        QCOMPARE(privacy->shownLabel("status"), QStringLiteral("My Contacts Except..."));
        // Nothing is chosen before saving, so the change from "contacts_except" to
        // "my_contacts_except" comes from the save itself.
        privacy->saveButton()->click();
        QTRY_COMPARE(f.toast(), QStringLiteral("Privacy settings updated"));
        QCOMPARE(f.requestsTo("PUT", "/privacy-settings").last().json().value("status").toObject(),
                 (QJsonObject{{"who_can_see", "my_contacts_except"}, {"user_ids", QJsonArray{4}}}));
    }

    void changesWithoutSaveAreDroppedAndTheCacheIsReused()
    {
        RecordFixture f;
        auto *media = f.open<MediaAutoDownloadScreen>();
        QVERIFY(media);
        RecordFixture::choose(media, "photos", "Never");
        delete media;
        // The count is taken after the first load and serves as the baseline: the second open may
        // not raise it.
        const qsizetype loads = f.requestsTo("GET", "/media-auto-download").size();
        auto *again = f.open<MediaAutoDownloadScreen>();
        QVERIFY(again);
        // The default label is back, so the dropped "Never" did not leak into the kept record.
        QCOMPARE(again->shownLabel("photos"), QStringLiteral("Wi-Fi and mobile"));
        QCOMPARE(f.requestsTo("GET", "/media-auto-download").size(), loads);
        QVERIFY(f.requestsTo("PUT", "/media-auto-download").isEmpty());
    }

    void aFailedSaveKeepsTheChoices()
    {
        RecordFixture f;
        // Only the PUT fails; the GET still works, so the screen has a record to change.
        f.server.failWith("PUT", "/api/v1/privacy-settings", 500, {{"message", "Server Error"}});
        auto *privacy = f.open<PrivacySettingsScreen>();
        QVERIFY(privacy);
        RecordFixture::choose(privacy, "about", "My Contacts");
        privacy->saveButton()->click();
        QTRY_VERIFY(f.toast().startsWith(QStringLiteral("Failed to save: Exception: Failed to update privacy settings: ")));
        QCOMPARE(privacy->shownLabel("about"), QStringLiteral("My Contacts"));
        // There is no further wait, so the button has to be enabled again by the time the toast
        // appears. The user can then try again with the choices still in place.
        QVERIFY(privacy->saveButton()->isEnabled());
    }

    void aFailedLoadOffersRetryAndSaveWaitsForTheRecord()
    {
        RecordFixture f;
        f.server.failWith("GET", "/api/v1/media-auto-download", 500, {{"message", "Server Error"}});
        auto *media = f.open<MediaAutoDownloadScreen>();
        // open() succeeds here although the load failed, because the visible retry button also
        // ends its wait.
        QVERIFY(media);
        QVERIFY(media->errorLabel()->text().startsWith(QStringLiteral("Error loading settings: Exception: Failed to load settings: ")));
        // Nothing was shown, so nothing can be saved over the account's record.
        QVERIFY(!media->saveButton()->isEnabled());
        // The failing route has to go before the click, or the retry would meet the same 500.
        f.server.clearOverrides();
        media->retryButton()->click();
        QTRY_VERIFY(media->isShowingRecord());
        QVERIFY(media->saveButton()->isEnabled());
    }

    void anotherAccountNeverSeesOrGetsTheRecordOfTheFirst()
    {
        RecordFixture f;
        // Only account 1 gets a record. Account 2 falls back to the defaults, so "Everyone"
        // further down can't come from the first account's data.
        f.server.world().settings.privacy.insert(1, {{"last_seen", "nobody"}});
        auto *privacy = f.open<PrivacySettingsScreen>();
        QVERIFY(privacy);
        QCOMPARE(privacy->shownLabel("last_seen"), QStringLiteral("Nobody"));

        // The account changes under the open screen: the sign-in state closes the old one first.
        await(f.container.read(accountScopeProvider).closeAccount(QString()));
        // Checked without waiting: once closeAccount() has finished, Save must already be off, or
        // the old account's choices could go out under the next one.
        QVERIFY(!privacy->saveButton()->isEnabled());
        f.signIn(2);
        QTRY_VERIFY(privacy->isShowingRecord());
        QCOMPARE(privacy->shownLabel("last_seen"), QStringLiteral("Everyone"));
        // One load per account: the second account must fetch its own record instead of reusing
        // the kept one.
        QCOMPARE(f.requestsTo("GET", "/privacy-settings").size(), 2);
        privacy->saveButton()->click();
        QTRY_COMPARE(f.toast(), QStringLiteral("Privacy settings updated"));
        QCOMPARE(f.server.world().settings.privacy.value(2).value("last_seen").toString(), QStringLiteral("everyone"));
        // The save made as account 2 must leave account 1's record as it was seeded.
        QCOMPARE(f.server.world().settings.privacy.value(1).value("last_seen").toString(), QStringLiteral("nobody"));
    }

    void forwardedLabelSwitchIsStoredAtOnce()
    {
        RecordFixture f;
        auto *privacy = f.open<PrivacySettingsScreen>();
        QVERIFY(privacy);
        QVERIFY(privacy->forwardedSwitch()->isChecked());
        privacy->forwardedSwitch()->click();
        // Read straight after the click, so the preference has to be written synchronously. It is
        // kept locally, and the check below shows that no PUT goes out for it.
        QCOMPARE(f.sandbox.prefs().getBool(QStringLiteral("show_forwarded_mark")), std::optional<bool>(false));
        QVERIFY(f.requestsTo("PUT", "/privacy-settings").isEmpty());
    }

    void screensInLightAndDark_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void screensInLightAndDark()
    {
        QFETCH(bool, dark);
        // The theme goes into the fixture's constructor, so it is set before any screen is built.
        RecordFixture f(dark);
        const QString suffix = dark ? QStringLiteral("_dark") : QStringLiteral("_light");
        auto *privacy = f.open<PrivacySettingsScreen>();
        QVERIFY(privacy);
        QVERIFY(!saveScreenshot(privacy, QStringLiteral("settings_privacy") + suffix).isNull());
        delete privacy;
        auto *media = f.open<MediaAutoDownloadScreen>();
        QVERIFY(media);
        QVERIFY(!saveScreenshot(media, QStringLiteral("settings_auto_download") + suffix).isNull());
    }
};

// The moc include has to follow the class: a Q_OBJECT class defined in a .cpp needs its generated
// code compiled where the full definition is visible.
CORVESSA_TEST(SettingsRecordsTest)
#include "tst_settings_records.moc"
