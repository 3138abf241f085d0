// The profile editor against the stand-in: what it loads, what one save sends, what it refuses
// and how the hub follows.
#include "../account_security/account_fixture.h"
#include "app/router/app_routes.h"
#include "features/chats/ui/chat_view/media_send_preview.h"
#include "features/settings/ui/birth_date_pickers.h"
#include "features/settings/ui/profile_edit_screen.h"
#include "features/settings/ui/settings_screen.h"
#include "features/settings/ui/settings_tile.h"
#include "platform/files/fake_file_picker.h"
#include "shell/settings_hub.h"
#include "test_registry.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

namespace {

struct ProfileFixture : AccountFixture {
    FakeFilePicker picker;
    SettingsScreen *hub = nullptr;

    explicit ProfileFixture(bool dark = false) : AccountFixture(dark)
    {
        window.resize(1200, 900);
        container.overrideWithValue(filePickerProvider, picker);
        signIn(1);
        // The month is text and the day a number on purpose: the editor has to read both forms. No
        // year is given, so the year must stay unset and out of the save.
        server.world().settings.profiles.insert(1, {{"email", "ada@example.org"}, {"bio", "Counts things"}, {"dob_month", "7"}, {"dob_day", 3}});
    }
    // The hub with the editor opened from its "Profile" tile.
    ProfileEditScreen *openFromHub()
    {
        hub = show(makeSettingsScreen(container, {}));
        // The card appears once the hub has its profile; clicking the tile earlier would test a
        // hub that is still loading.
        if (!QTest::qWaitFor([this] { return hub->profileCard()->isVisibleTo(hub); }))
            return nullptr;
        SettingsTile *tile = hub->tile(QStringLiteral("Profile"));
        QTest::mouseClick(tile, Qt::LeftButton, {}, tile->rect().center());
        // Read without waiting, so the modal has to be open by the time the click returns. If it
        // is not, the answer is null.
        CentredModal *top = modal();
        if (!top)
            return nullptr;
        auto *screen = top->content()->findChild<ProfileEditScreen *>();
        // Each step that fails ends in null, because QVERIFY returns without a value and cannot
        // stand in a function that returns a pointer. Callers therefore check the result with
        // QVERIFY before using it.
        return screen && QTest::qWaitFor([screen] { return !screen->isLoading(); }) ? screen : nullptr;
    }
    // Closes the editor's modal and waits until it is gone (see waitGone()).
    void closeModal()
    {
        // A QPointer turns null when its widget is deleted, which is what waitGone() watches for.
        // A plain pointer would be left dangling.
        const QPointer<CentredModal> shown = modal();
        QVERIFY(shown);
        shown->dismiss();
        waitGone(shown);
    }
    // Waits until the closed `shown` is deleted: its answer reaches the hub on a later turn of
    // the event loop, and only then does the hub's wait for it end. A test that ends before that
    // turn (a loaded machine's loop may not come round between the toast and the end) leaves the
    // hub's wait suspended for ever.
    static void waitGone(const QPointer<CentredModal> &shown) { QTRY_VERIFY(!shown); }
    // Picks the saves out of all recorded requests, in the order they came, so that the loads do
    // not count.
    [[nodiscard]] QList<StandRequest> puts() const
    {
        QList<StandRequest> found;
        for (const StandRequest &r : server.requests())
            if (r.method == QLatin1String("PUT"))
                found << r;
        return found;
    }
};

} // namespace

class ProfileEditTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void editsAreSavedAndTheHubFollows()
    {
        ProfileFixture f;
        ProfileEditScreen *screen = f.openFromHub();
        QVERIFY(screen);
        QCOMPARE(f.modal()->content()->width(), 560);
        // The name is not in the profile set by the fixture; it comes from the signed-in user's
        // record.
        QCOMPARE(screen->nameField()->text(), QStringLiteral("Ada Demo"));
        QCOMPARE(screen->bioField()->toPlainText(), QStringLiteral("Counts things"));
        QCOMPARE(screen->birthDate()->monthBox()->currentText(), QStringLiteral("July")); // "7" as text
        QCOMPARE(screen->birthDate()->year(), std::nullopt);

        // The outer spaces have to be gone in the request, which carries "Ada Lovelace".
        screen->nameField()->setText(QStringLiteral("  Ada Lovelace "));
        screen->emailField()->clear();
        screen->bioField()->setPlainText(QStringLiteral("Engines"));
        // Taken before the click, since a successful save closes the modal and modal() could no
        // longer return it afterwards.
        const QPointer<CentredModal> shown = f.modal();
        screen->saveButton()->click();
        QTRY_COMPARE(f.toast(), QStringLiteral("Profile updated successfully"));
        f.waitGone(shown);
        // The emptied e-mail goes out empty so the service clears it; the empty about, phone
        // and username stay out; no year was chosen.
        QCOMPARE(f.puts().size(), 1);
        // Whole objects are compared, so an extra key such as "dob_year" fails as surely as a
        // missing one. The month was loaded as the text "7" and goes out as the number 7.
        QCOMPARE(f.puts().first().json(), (QJsonObject{{"name", "Ada Lovelace"}, {"email", ""}, {"phone", "0241234567"}, {"username", "ada"}, {"bio", "Engines"},
                                                       {"dob_month", 7}, {"dob_day", 3}}));
        // The hub gets the new name some time after the save, so this waits.
        QTRY_COMPARE(f.hub->profileName(), QStringLiteral("Ada Lovelace"));
        const QJsonObject me = f.server.world().profileJson(*f.server.world().userById(1));
        // The service turns the empty text into null. A missing key would read as undefined, for
        // which isNull() is false, so the key must be there.
        QVERIFY(me.value("email").isNull());
    }

    void aBlankNameIsRefusedAndTheBioStopsAtItsLimit()
    {
        ProfileFixture f;
        ProfileEditScreen *screen = f.openFromHub();
        QVERIFY(screen);
        // Three spaces are not empty as typed, so the refusal has to come from looking at the
        // trimmed name.
        screen->nameField()->setText(QStringLiteral("   "));
        screen->saveButton()->click();
        // Neither this check nor the next one waits: the form refuses within the click and sends
        // nothing.
        QCOMPARE(f.toast(), QStringLiteral("Name cannot be empty"));
        QVERIFY(f.puts().isEmpty());

        // Fills the field exactly to its limit with "b", so one more key is one too many, and an
        // "x" anywhere would show that it got in, even by pushing out another character.
        screen->bioField()->setPlainText(QString(ProfileEditScreen::kBioLimit, u'b'));
        screen->bioField()->moveCursor(QTextCursor::End);
        QTest::keyClick(screen->bioField(), Qt::Key_X);
        QCOMPARE(screen->bioField()->toPlainText().size(), ProfileEditScreen::kBioLimit);
        QVERIFY(!screen->bioField()->toPlainText().contains(u'x'));
        // The refused save left the editor open, so the test has to close it itself.
        f.closeModal();
    }

    void aRefusedSaveKeepsWhatWasTyped()
    {
        ProfileFixture f;
        // Fails the PUT alone, so the editor can still load its profile before the save is
        // refused.
        f.server.failWith("PUT", "/api/v1/me", 422, {{"message", "The username has already been taken."}});
        ProfileEditScreen *screen = f.openFromHub();
        QVERIFY(screen);
        screen->usernameField()->setText(QStringLiteral("ben"));
        screen->saveButton()->click();
        // The toast joins a fixed beginning with the service's own message; the two parts are
        // checked apart, so the text between them is free.
        QTRY_VERIFY(f.toast().startsWith(QStringLiteral("Failed to update profile: ")));
        QVERIFY(f.toast().contains(QStringLiteral("The username has already been taken.")));
        // After a refusal the modal, the typed username and the enabled button must all remain, so
        // the user can correct the name and save again.
        QVERIFY(f.modal());
        QCOMPARE(screen->usernameField()->text(), QStringLiteral("ben"));
        QVERIFY(screen->saveButton()->isEnabled());
        f.closeModal();
    }

    void aNewPictureGoesUpUnderItsFileName()
    {
        ProfileFixture f;
        const QString path = f.sandbox.path(QStringLiteral("portrait.png"));
        QImage image(40, 40, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        QVERIFY(image.save(path));
        // Queued before pickImage() asks for a file.
        f.picker.addChoice({path});
        ProfileEditScreen *screen = f.openFromHub();
        QVERIFY(screen);
        await(screen->pickImage());
        // Until the save, the choice is just the local path held by the form.
        QCOMPARE(screen->pickedAvatar(), std::optional<QString>(path));
        const QPointer<CentredModal> shown = f.modal();
        screen->saveButton()->click();
        QTRY_COMPARE(f.toast(), QStringLiteral("Profile updated successfully"));
        f.waitGone(shown);
        // With a picture the save goes out as multipart form data, where the save without one
        // above was read as a JSON body.
        QVERIFY(f.puts().first().header("content-type").startsWith("multipart/form-data"));
        QCOMPARE(f.server.world().uploads.files.last().name, QStringLiteral("portrait.png"));
        // The profile must now point at the stored upload and not at the local path.
        QVERIFY(f.server.world().profileJson(*f.server.world().userById(1)).value("avatar_url").toString().contains("/storage/attachments/"));
    }

    void aProfileThatCannotBeReadLeavesTheFormUsable()
    {
        ProfileFixture f;
        // Replaces the fixture's profile with one whose bio is a number. Such a profile cannot be
        // read, although the request itself succeeds.
        f.server.world().settings.profiles.insert(1, {{"bio", 42}});
        // Shown on its own, without hub or modal, so there is nothing to close at the end.
        auto *screen = f.show(new ProfileEditScreen(profileEditDeps(f.container), true));
        QTRY_VERIFY(!screen->isLoading());
        QVERIFY(f.toast().startsWith(QStringLiteral("Failed to load profile: ")));
        // A failed load must still end the loading state and leave the save button on show.
        QVERIFY(screen->saveButton()->isVisibleTo(screen));
    }

    void theProfilePageGoesBackWhereItWasOpened_data()
    {
        QTest::addColumn<QString>("from");
        QTest::newRow("mail") << "/mail";
        QTest::newRow("calls") << "/calls";
        QTest::newRow("archived chats") << "/archived";
    }
    void theProfilePageGoesBackWhereItWasOpened()
    {
        QFETCH(QString, from);
        ProfileFixture f;
        AppRouter &router = f.container.read(routerProvider);
        // The stored sign-in is read first; the router then leaves the sign-in page by itself.
        QTRY_COMPARE(router.path(), QStringLiteral("/chats"));
        // Visits `from` before the profile page, so the router has a place to go back to. With
        // "/mail", the back button must lead to "/mail" and not to the start page "/chats".
        router.go(from);
        router.go(QStringLiteral("/profile"));
        // The page is never put into the window, so the unique_ptr owns it and deletes it at the
        // end of the test.
        std::unique_ptr<QWidget> page(router.buildPage());
        auto *profile = qobject_cast<ProfileEditScreen *>(page.get());
        QVERIFY(profile);
        // Looks the back button up by the arrow it shows, so another label on it would fail the
        // check below.
        QAbstractButton *back = buttonIn(page.get(), QStringLiteral("←"));
        QVERIFY(back);
        back->click();
        QTRY_COMPARE(router.path(), from);
    }

    void editorInLightAndDark_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void editorInLightAndDark()
    {
        QFETCH(bool, dark);
        ProfileFixture f(dark);
        ProfileEditScreen *screen = f.openFromHub();
        QVERIFY(screen);
        // Takes the whole window, so the picture holds the hub behind the modal as well as the
        // editor.
        QVERIFY(!saveScreenshot(&f.window, dark ? QStringLiteral("settings_profile_dark") : QStringLiteral("settings_profile_light")).isNull());
        // The modal has to be gone before the next screen is shown, or the hub's wait for it would
        // stay open.
        f.closeModal();
        auto *page = f.show(new ProfileEditScreen(profileEditDeps(f.container), true));
        QTRY_VERIFY(!page->isLoading());
        QVERIFY(!saveScreenshot(page, dark ? QStringLiteral("settings_profile_page_dark") : QStringLiteral("settings_profile_page_light")).isNull());
    }
};

CORVESSA_TEST(ProfileEditTest)
#include "tst_profile_edit.moc"
