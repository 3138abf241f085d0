// The stand-in keeps each user's profile changes, privacy and auto-download records and issue
// reports, and deletes an account only with the demo password, as the REST client sees it.
#include "stand_api_fixture.h"
#include "stand_sign_in.h"
#include "stand_world_state.h"
#include "test_registry.h"

#include <QHttpMultiPart>
#include <QTest>

namespace {

std::optional<int> statusOf(QCoro::Task<ApiResponse> task)
{
    try {
        await(std::move(task));
        // Success is nullopt rather than a status, so comparing with 422 also fails when a call
        // that should be refused goes through. Exceptions other than ApiException are not caught
        // here.
        return std::nullopt;
    } catch (const ApiException &e) {
        return e.status();
    }
}

QJsonObject dataOf(const ApiResponse &response)
{
    // A missing or non-object "data" becomes an empty object, so a malformed answer shows up as a
    // failed comparison in the test.
    return response.data.toObject().value("data").toObject();
}

struct Fixture : StandApiFixture {
    Fixture() { QVERIFY(start()); }
    StandWorld &world() { return server.world(); }
    QString signIn(qint64 userId)
    {
        const QString token = signInOnDevice(world(), userId, QStringLiteral("desktop_pc"), QStringLiteral("desktop"));
        // Awaited before returning, so the next API call already uses the new token.
        await(api->saveToken(token));
        return token;
    }
};

} // namespace

class StandSettingsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void recordsStartAtTheDefaultsAndStayPerUser()
    {
        Fixture f;
        f.signIn(1);
        QCOMPARE(dataOf(await(f.api->getPrivacySettings())),
                 (QJsonObject{{"last_seen", "everyone"}, {"profile_photo", "everyone"}, {"about", "everyone"},
                              {"status", QJsonObject{{"who_can_see", "my_contacts"}}}}));
        QCOMPARE(dataOf(await(f.api->getMediaAutoDownloadSettings())),
                 (QJsonObject{{"photos", "wifi_mobile"}, {"videos", "wifi_only"}, {"documents", "wifi_mobile"}, {"audio", "wifi_mobile"}}));

        const QJsonObject status{{"who_can_see", "only_share_with"}, {"user_ids", QJsonArray{2}}};
        // Both updates are partial: the first leaves out profile_photo and about, the second sends
        // videos alone. The status object must come back whole, with its `user_ids`.
        await(f.api->updatePrivacySettings(QJsonObject{{"last_seen", "nobody"}, {"status", status}}));
        await(f.api->updateMediaAutoDownloadSettings(QJsonObject{{"videos", "never"}}));
        QCOMPARE(dataOf(await(f.api->getPrivacySettings())).value("last_seen").toString(), QStringLiteral("nobody"));
        QCOMPARE(dataOf(await(f.api->getPrivacySettings())).value("status").toObject(), status);
        QCOMPARE(dataOf(await(f.api->getMediaAutoDownloadSettings())).value("videos").toString(), QStringLiteral("never"));

        // Another user still sees the defaults.
        f.signIn(2);
        QCOMPARE(dataOf(await(f.api->getPrivacySettings())).value("last_seen").toString(), QStringLiteral("everyone"));
        QCOMPARE(dataOf(await(f.api->getMediaAutoDownloadSettings())).value("videos").toString(), QStringLiteral("wifi_only"));
    }

    void unknownValuesAreRefusedWhole_data()
    {
        QTest::addColumn<bool>("privacy");
        QTest::addColumn<QJsonObject>("body");
        // A bad value sits beside one that should pass, here "friends" beside "nobody", so that
        // storing the good half would be noticed.
        QTest::newRow("audience") << true << QJsonObject{{"about", "nobody"}, {"last_seen", "friends"}};
        // "contacts" is the word used for posting a status; this route takes only the record's own
        // words, so a client has to translate before it saves.
        QTest::newRow("status audience") << true << QJsonObject{{"status", QJsonObject{{"who_can_see", "contacts"}}}};
        QTest::newRow("network") << false << QJsonObject{{"audio", "never"}, {"photos", "wifi"}};
    }
    void unknownValuesAreRefusedWhole()
    {
        QFETCH(bool, privacy);
        QFETCH(QJsonObject, body);
        Fixture f;
        f.signIn(1);
        QCOMPARE(statusOf(privacy ? f.api->updatePrivacySettings(body) : f.api->updateMediaAutoDownloadSettings(body)), std::optional<int>(422));
        // The maps hold nothing at all, not even an entry for user 1, so a refused body leaves no
        // trace.
        QVERIFY(f.world().settings.privacy.isEmpty());
        QVERIFY(f.world().settings.mediaAutoDownload.isEmpty());
    }

    void recordsSurviveARestartOfTheStand()
    {
        Fixture f;
        f.signIn(1);
        await(f.api->updateMediaAutoDownloadSettings(QJsonObject{{"photos", "never"}}));
        await(f.api->updateDob(7, 3, 1990));
        // The state is restored into a fresh world in the same process, so whatever is read from
        // it below must have come through save() and restore().
        StandWorld restored(QStringLiteral("123456"));
        QVERIFY(StandWorldState::restore(restored, StandWorldState::save(f.world()), nullptr));
        QCOMPARE(restored.settings.mediaAutoDownload.value(1).value("photos").toString(), QStringLiteral("never"));
        // updateDob() takes the day first: the 7 passed above comes back as dob_day.
        QCOMPARE(restored.profileJson(*restored.userById(1)).value("dob_day").toInt(), 7);
    }

    void profileChangesAreKeptAndEmptyTextsClearThem()
    {
        Fixture f;
        f.signIn(1);
        await(f.api->updateProfile({.name = "Ada L", .email = "ada@example.org", .bio = "Counts", .dobMonth = 7, .dobDay = 3}));
        QJsonObject me = await(f.api->getProfile()).data.toObject();
        QCOMPARE(me.value("name").toString(), QStringLiteral("Ada L"));
        QCOMPARE(me.value("bio").toString(), QStringLiteral("Counts"));
        QCOMPARE(me.value("dob_month").toInt(), 7);
        // The year was not part of the update, so its key is absent from the profile. That differs
        // from the cleared e-mail below, which is present as null.
        QVERIFY(me.value("dob_year").isUndefined());

        await(f.api->updateProfile({.name = "Ada L", .email = "", .bio = "Counts"}));
        me = await(f.api->getProfile()).data.toObject();
        QVERIFY(me.value("email").isNull());
        QCOMPARE(me.value("dob_day").toInt(), 3); // untouched fields stay
    }

    void badProfileChangesAreRefused_data()
    {
        QTest::addColumn<QJsonObject>("body");
        QTest::newRow("blank name") << QJsonObject{{"name", "   "}};
        QTest::newRow("501 characters of bio") << QJsonObject{{"name", "Ada"}, {"bio", QString(501, u'b')}};
        QTest::newRow("e-mail without @") << QJsonObject{{"name", "Ada"}, {"email", "ada"}};
        QTest::newRow("month 13") << QJsonObject{{"dob_month", 13}, {"dob_day", 1}};
    }
    void badProfileChangesAreRefused()
    {
        QFETCH(QJsonObject, body);
        Fixture f;
        f.signIn(1);
        // The raw put() sends each body just as the row gives it, including combinations such as a
        // birth month without a name.
        QCOMPARE(statusOf(f.api->put(QStringLiteral("/me"), body)), std::optional<int>(422));
        QVERIFY(f.world().settings.profiles.isEmpty());
    }

    void anAvatarUploadGivesTheProfileItsAddress()
    {
        Fixture f;
        f.signIn(1);
        const QString path = f.sandbox.path(QStringLiteral("me.png"));
        // QImage picks the format from the .png ending, so the upload reads a real image file from
        // the sandbox.
        QImage(4, 4, QImage::Format_RGB32).save(path);
        // The update's answer wraps the profile in "data", so it needs dataOf(), while
        // getProfile() above gives the fields directly.
        const QJsonObject me = dataOf(await(f.api->updateProfile({.name = "Ada", .avatarPath = path})));
        QVERIFY(me.value("avatar_url").toString().startsWith(f.server.origin() + QStringLiteral("/storage/attachments/")));
        QCOMPARE(f.world().uploads.files.last().name, QStringLiteral("me.png"));
    }

    void issueReportsAreKeptAsSent()
    {
        Fixture f;
        f.signIn(2);
        auto form = std::make_unique<QHttpMultiPart>(QHttpMultiPart::FormDataType);
        // Naming std::pair in the first element lets the compiler deduce the list's type; the
        // other braces then convert to it.
        for (const auto &[key, value] : {std::pair{"category", "crash"}, {"description", "It closed when I sent a photo"}, {"source", "settings"}}) {
            QHttpPart part;
            part.setHeader(QNetworkRequest::ContentDispositionHeader, QStringLiteral("form-data; name=\"%1\"").arg(QString::fromLatin1(key)));
            part.setBody(value);
            form->append(part);
        }
        QHttpPart shot;
        shot.setHeader(QNetworkRequest::ContentDispositionHeader, QStringLiteral("form-data; name=\"screenshot\"; filename=\"s.png\""));
        shot.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("image/png"));
        // These bytes are not a real image; the test looks only at the file name that was kept.
        shot.setBody("PNGDATA");
        form->append(shot);
        // release() gives up ownership of the form, so this test must not touch it afterwards.
        await(f.api->postMultipart(QStringLiteral("/support/issue-reports"), form.release()));
        QCOMPARE(f.world().settings.issueReports.size(), 1);
        const QJsonObject report = f.world().settings.issueReports.first();
        // The form has no user field, so the 2 must come from the signed-in token.
        QCOMPARE(report.value("user_id").toInteger(), 2);
        // The text fields are listed in the order they were appended, and the file part is not
        // among them.
        QCOMPARE(report.value("field_order").toArray(), (QJsonArray{"category", "description", "source"}));
        QCOMPARE(report.value("screenshot").toObject().value("name").toString(), QStringLiteral("s.png"));
    }

    void deletingTheAccountTakesTheDemoPassword()
    {
        Fixture f;
        f.signIn(1);
        QCOMPARE(statusOf(f.api->deleteAccount(QJsonObject{{"password", "wrong"}})), std::optional<int>(422));
        // A leading space is enough for a refusal: the password is compared as typed, without
        // trimming.
        QCOMPARE(statusOf(f.api->deleteAccount(QJsonObject{{"password", " corvessa-demo"}})), std::optional<int>(422));
        QVERIFY(f.world().userById(1));

        await(f.api->deleteAccount(QJsonObject{{"password", "corvessa-demo"}}));
        QVERIFY(!f.world().userById(1));
        // The client still sends the token it saved at sign-in, so 401 shows that deleting the
        // account ended its session too.
        QCOMPARE(statusOf(f.api->getProfile()), std::optional<int>(401));
        QVERIFY(!f.world().devices.accountsOn(QStringLiteral("desktop_pc")).contains(1));
    }
};

CORVESSA_TEST(StandSettingsTest)
#include "tst_stand_settings.moc"
