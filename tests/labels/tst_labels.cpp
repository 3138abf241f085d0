// Labels: the record read strictly, the repository against each user's labels on the stand-in,
// and the manager screen with its name, pick and delete dialogs.
#include "core/api/api_service.h"
#include "core/config/env_config.h"
#include "core/providers/core_providers.h"
#include "features/labels/labels_repository.h"
#include "features/labels/ui/label_dialogs.h"
#include "features/labels/ui/labels_screen.h"
#include "signed_in_screen_fixture.h"
#include "stand_api_fixture.h"
#include "stand_server.h"
#include "test_registry.h"
#include "test_support.h"
#include "theme_rows.h"
#include "widgets/centred_modal.h"

#include <QJsonDocument>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

namespace {

struct RepositoryFixture : StandApiFixture {
    std::unique_ptr<LabelsRepository> repository;
    RepositoryFixture()
    {
        QVERIFY(start());
        repository = std::make_unique<LabelsRepository>(*api);
        // Awaited so that the token is in place before a test sends its first request; saving a
        // token for another user later switches the same client and repository to that user.
        await(api->saveToken(server.world().issueToken(1)));
    }
    // The label names conversation `id` carries for user 1, as the conversation list says.
    QStringList labelsOfConversation(qint64 id)
    {
        QStringList names;
        // The Qt JSON conversions turn an absent or wrongly typed value into an empty object or
        // array, so an answer without `data` or `labels` gives an empty list. That is why the
        // attach test checks the name's presence as well as its absence.
        const QJsonObject c = await(api->get(QStringLiteral("/conversations/%1").arg(id))).data.toObject().value("data").toObject();
        for (const QJsonValue &label : c.value("labels").toArray())
            names.append(label.toObject().value("name").toString());
        return names;
    }
};

// The screen in a window, with the repository reading a client of the stand-in as user 1.
struct ScreenFixture : SignedInScreenFixture<LabelsScreen, LabelsRepository> {
    ScreenFixture() : SignedInScreenFixture({520, 560}) {}
    // Looked up on each call, so ask for it only once the name dialog is open; the tests wait for
    // modal() first.
    QLineEdit *nameField() { return field<QLineEdit>("labelNameField"); }
};

} // namespace

class LabelsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // A record needs a whole-number id and a string name. An empty name still counts as a name,
    // while a null or missing one does not, and a further key such as `color` is no reason to
    // refuse.
    void recordIsReadStrictly_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<bool>("valid");
        QTest::newRow("id and name") << R"({"id":7,"name":"Home","color":"#fff"})" << true;
        QTest::newRow("empty name") << R"({"id":7,"name":""})" << true;
        QTest::newRow("id as text") << R"({"id":"7","name":"Home"})" << false;
        // Refused rather than cut down to 7, which would point at a different record.
        QTest::newRow("id with a fraction") << R"({"id":7.5,"name":"Home"})" << false;
        QTest::newRow("no name") << R"({"id":7})" << false;
        QTest::newRow("null name") << R"({"id":7,"name":null})" << false;
        QTest::newRow("name a number") << R"({"id":7,"name":3})" << false;
        QTest::newRow("no id") << R"({"name":"Home"})" << false;
    }
    void recordIsReadStrictly()
    {
        QFETCH(QString, json);
        QFETCH(bool, valid);
        const QJsonObject object = QJsonDocument::fromJson(json.toUtf8()).object();
        if (!valid) {
            // The record is refused by throwing, so the rows marked false end here; the plain read
            // below would throw out of the test.
            QVERIFY_THROWS_EXCEPTION(CorvessaException, (void)Label::fromJson(object));
            return;
        }
        const Label label = Label::fromJson(object);
        QCOMPARE(label.id, 7);
        // Writing back gives exactly two keys, so the `color` of the first row must be gone. The
        // name comes from the label because the valid rows differ in it: "Home" and "".
        QCOMPARE(label.toJson(), (QJsonObject{{"id", 7}, {"name", label.name}}));
    }

    // A body of another shape fails the whole load with the load prefix (an element that cannot
    // be read is only left out).
    void loadFailsWhole_data()
    {
        // Each body is valid JSON, so only its shape can be at fault: the list under another key,
        // a single object where the list belongs, and a list without the object around it.
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("no data") << QByteArray(R"({"labels":[]})");
        QTest::newRow("data not a list") << QByteArray(R"({"data":{"id":7,"name":"Home"}})");
        QTest::newRow("a bare list") << QByteArray(R"([{"id":7,"name":"Home"}])");
    }
    void loadFailsWhole()
    {
        QFETCH(QByteArray, body);
        RepositoryFixture f;
        // Status 200 makes the answer count as a success, so the failure has to come from reading
        // the body. The handler captures the bytes by value because it runs later, when the
        // request arrives.
        f.server.overrideRoute("GET", "/api/v1/labels", [body](const StandRequest &) { return StandResponse{200, body, "application/json", {}}; });
        QVERIFY(failureTextOf(f.repository->getLabels()).startsWith(QStringLiteral("Failed to load labels: ")));
    }

    // Create, rename, attach and delete, kept per user; attaching puts the label on the chat's row.
    void repositoryKeepsEachUsersLabels()
    {
        RepositoryFixture f;
        const QList<Label> seeded = await(f.repository->getLabels());
        QCOMPARE(seeded.size(), 3);
        QCOMPARE(seeded.first(), (Label{1, QStringLiteral("Work")}));

        const Label created = await(f.repository->createLabel(QStringLiteral("Gym")));
        QCOMPARE(created.name, QStringLiteral("Gym"));
        // The whole body is compared, so a create that also sent an id or another key would fail
        // here.
        QCOMPARE(f.server.requestsTo("POST", "/api/v1/labels").last().json(), (QJsonObject{{"name", "Gym"}}));
        const Label renamed = await(f.repository->updateLabel(created.id, QStringLiteral("Home")));
        QCOMPARE(renamed, (Label{created.id, QStringLiteral("Home")}));
        QCOMPARE(f.server.requestsTo("PUT", QStringLiteral("/api/v1/labels/%1").arg(created.id)).last().json(), (QJsonObject{{"name", "Home"}}));

        // Checked before attaching, so that finding "Home" afterwards can only come from the
        // attach call.
        QVERIFY(!f.labelsOfConversation(11).contains(QStringLiteral("Home")));
        await(f.repository->attachLabelToConversation(created.id, 11));
        const StandRequest attach = f.server.requestsTo("POST", QStringLiteral("/api/v1/labels/%1/attach/11").arg(created.id)).last();
        // Both ids travel in the path, label first and conversation second, and nothing is sent in
        // the body.
        QVERIFY(attach.body.isEmpty());
        QVERIFY(f.labelsOfConversation(11).contains(QStringLiteral("Home")));

        // Another user sees only their own seeded labels.
        await(f.api->saveToken(f.server.world().issueToken(2)));
        // User 1 holds four labels at this point, three seeded and one created, so a count of 3
        // shows that the created one does not reach user 2.
        QCOMPARE(await(f.repository->getLabels()).size(), 3);
        // The id exists but belongs to user 1, so the service must refuse it for user 2. The label
        // has to survive this attempt, because its owner deletes it below.
        QVERIFY(failureTextOf(f.repository->deleteLabel(created.id)).startsWith(QStringLiteral("Failed to delete label: ")));

        await(f.api->saveToken(f.server.world().issueToken(1)));
        await(f.repository->deleteLabel(created.id));
        // Four less the deleted one gives the three seeded labels again.
        QCOMPARE(await(f.repository->getLabels()).size(), 3);
        // Deleting a label also takes it off the conversations that carried it, with no separate
        // detach call.
        QVERIFY(!f.labelsOfConversation(11).contains(QStringLiteral("Home")));
    }

    void failuresCarryTheirPrefix()
    {
        RepositoryFixture f;
        f.server.failWith("POST", "/api/v1/labels", 500);
        QVERIFY(failureTextOf(f.repository->createLabel(QStringLiteral("x"))).startsWith(QStringLiteral("Failed to create label: ")));
        QVERIFY(failureTextOf(f.repository->updateLabel(999, QStringLiteral("x"))).startsWith(QStringLiteral("Failed to update label: ")));
        QVERIFY(failureTextOf(f.repository->attachLabelToConversation(999, 11)).startsWith(QStringLiteral("Failed to attach label: ")));
        // A created label without a well-formed `data` fails even though the service answered 2xx.
        f.server.overrideRoute("PUT", "/api/v1/labels/{id}", [](const StandRequest &) { return StandResponse::json(QJsonObject{{"ok", true}}); });
        QVERIFY(failureTextOf(f.repository->updateLabel(1, QStringLiteral("x"))).startsWith(QStringLiteral("Failed to update label: ")));
        // Attaching succeeds on any 2xx whatever the body.
        f.server.overrideRoute("POST", "/api/v1/labels/{labelId}/attach/{conversationId}",
                               [](const StandRequest &) { return StandResponse{204, {}, "text/plain", {}}; });
        // An empty failure text means that the call succeeded, here on a 204 with no body to read.
        QVERIFY(failureTextOf(f.repository->attachLabelToConversation(3, 42)).isEmpty());
    }

    void screenShowsEachState_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("view");
        QTest::newRow("labels") << QByteArray() << int(LabelsScreen::View::list);
        QTest::newRow("empty list") << QByteArray(R"({"data":[]})") << int(LabelsScreen::View::empty);
        QTest::newRow("no data") << QByteArray(R"({})") << int(LabelsScreen::View::failed);
        // The id is text, so the one element is left out and the list ends up empty. This is the
        // empty view and not the failed one, unlike the row above, where the list itself is
        // missing.
        QTest::newRow("only label unreadable") << QByteArray(R"({"data":[{"id":"7","name":"x"}]})") << int(LabelsScreen::View::empty);
    }
    void screenShowsEachState()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, view);
        ScreenFixture f;
        if (!body.isEmpty())
            f.server.overrideRoute("GET", "/api/v1/labels", [body](const StandRequest &) { return StandResponse{200, body, "application/json", {}}; });
        LabelsScreen &screen = f.open();
        // Compared without waiting, so this relies on open() returning after the first load has
        // settled.
        QCOMPARE(int(screen.view()), view);
        if (view == int(LabelsScreen::View::failed)) {
            // Retry loads again and shows the answer.
            f.server.clearOverrides();
            screen.findChild<QPushButton *>(QStringLiteral("labelsRetry"))->click();
            QTRY_COMPARE(screen.view(), LabelsScreen::View::list);
        }
    }

    void createTrimsAndRefusesBlank()
    {
        ScreenFixture f;
        LabelsScreen &screen = f.open();
        screen.addButton()->click();
        QTRY_VERIFY(f.modal());
        QLineEdit *field = f.nameField();
        // Spaces alone count as blank: Save must leave the dialog open and send nothing.
        QTest::keyClicks(field, QStringLiteral("   "));
        f.button(QStringLiteral("Save"))->click();
        QVERIFY(f.modal());
        QVERIFY(f.server.requestsTo("POST", "/api/v1/labels").isEmpty());
        // QLineEdit cuts text set from code to its maximum length too, so 60 characters shrink to
        // the limit without any typing.
        field->setText(QString(60, u'x'));
        QCOMPARE(field->text().size(), LabelDialogs::kNameLimit);
        // The field is full after the check above and would take no more typed characters, so it
        // has to be emptied first.
        field->clear();
        QTest::keyClicks(field, QStringLiteral("  Travel  "));
        f.button(QStringLiteral("Save"))->click();
        // Exactly one request also proves that the earlier Save on a blank name sent none late.
        QTRY_COMPARE(f.server.requestsTo("POST", "/api/v1/labels").size(), 1);
        QCOMPARE(f.server.requestsTo("POST", "/api/v1/labels").first().json(), (QJsonObject{{"name", "Travel"}}));
        QTRY_COMPARE(screen.view(), LabelsScreen::View::list);
        QTRY_COMPARE(screen.labels().last().name, QStringLiteral("Travel"));
    }

    void renameSendsPutWithTheSameId()
    {
        ScreenFixture f;
        LabelsScreen &screen = f.open();
        // Passing a label makes this the rename dialog, with the name filled in; the screenshots
        // call it without one to add.
        screen.showAddEditDialog(Label{2, QStringLiteral("Family")});
        QTRY_VERIFY(f.modal());
        QCOMPARE(f.nameField()->text(), QStringLiteral("Family"));
        f.nameField()->setText(QStringLiteral("Home"));
        f.button(QStringLiteral("Save"))->click();
        QTRY_COMPARE(f.server.requestsTo("PUT", "/api/v1/labels/2").size(), 1);
        QCOMPARE(f.server.requestsTo("PUT", "/api/v1/labels/2").first().json(), (QJsonObject{{"name", "Home"}}));
        // The renamed label keeps its place as second in the list as well as its id.
        QTRY_COMPARE(screen.labels().at(1), (Label{2, QStringLiteral("Home")}));
    }

    void deleteAsksFirst()
    {
        ScreenFixture f;
        LabelsScreen &screen = f.open();
        // This call only opens the question; the request goes out when Delete is pressed.
        screen.deleteLabel(Label{3, QStringLiteral("Friends")});
        QTRY_VERIFY(f.modal());
        f.button(QStringLiteral("Cancel"))->click();
        QTRY_VERIFY(!f.modal());
        QTest::qWait(20);
        QVERIFY(f.server.requestsTo("DELETE", "/api/v1/labels/3").isEmpty());
        screen.deleteLabel(Label{3, QStringLiteral("Friends")});
        QTRY_VERIFY(f.modal());
        f.button(QStringLiteral("Delete"))->click();
        QTRY_COMPARE(f.server.requestsTo("DELETE", "/api/v1/labels/3").size(), 1);
        QTRY_COMPARE(screen.labels().size(), 2);
    }

    void screenshots()
    {
        for (const bool dark : {false, true}) {
            // Set before the fixture is built, so that the screen and its dialog are created under
            // the theme being drawn.
            useClassicTheme(dark);
            ScreenFixture f;
            saveScreenshot(&f.open(), dark ? QStringLiteral("labels_screen_dark") : QStringLiteral("labels_screen_light"));
            f.screen->showAddEditDialog();
            QTRY_VERIFY(f.modal());
            // The window is captured rather than the screen, so that the dialog is in the picture.
            saveScreenshot(&f.window, dark ? QStringLiteral("labels_add_dialog_dark") : QStringLiteral("labels_add_dialog_light"));
            f.modal()->dismiss();
            // The dialog has to be gone before the fixture is destroyed at the end of the pass;
            // the short wait after it lets remaining events run.
            QTRY_VERIFY(!f.modal());
            QTest::qWait(50);
        }
        // The theme outlives the fixture, so it is put back to light for whatever runs next.
        useClassicTheme(false);
    }
};

CORVESSA_TEST(LabelsTest)
#include "tst_labels.moc"
