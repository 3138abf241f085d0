#include "app/composition/contacts_share_directory.h"
#include "chat_attach_fixture.h"
#include "features/chats/ui/share_contact/share_contact_picker.h"
#include "features/contacts/contacts_repository.h"
#include "features/contacts/share_contact_search.h"
#include "test_registry.h"
#include "theme_rows.h"
#include "widgets/centred_modal.h"

#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <algorithm>

namespace {

// Outlives whichever of the test and the coroutine ends first, as both hold it by shared_ptr. Read
// the id only once done is set; before that an empty id says nothing.
struct PickerRun {
    bool done = false;
    std::optional<qint64> id;
};

// The stand-in's contact directory as the program hands it to the picker.
struct Directory {
    // Members are initialised in the order they are declared, and each is built from those above
    // it: env, api, contacts, shared. Reordering them would pass on references to objects not yet
    // built. The fixture is held by reference too and must outlive this object.
    explicit Directory(ChatAttachFixture &f) : env(f.env), api(env, f.sandbox.clock(), f.sandbox.secrets()) {}
    const EnvConfig &env;
    ApiService api;
    ContactsRepository contacts{api, StorageUrlResolver(env)};
    ContactsShareDirectory shared{contacts};
};

std::shared_ptr<PickerRun> startPicker(ChatAttachFixture &fixture, Directory &directory)
{
    auto run = std::make_shared<PickerRun>();
    // The inputs are parameters so that they live in the coroutine frame and not in the temporary
    // lambda. The fixture and directory are still plain references, so a test should see done
    // before it returns.
    [](ChatAttachFixture &f, Directory &d, std::shared_ptr<PickerRun> end) -> QCoro::Task<> {
        end->id = co_await showShareContactPicker(&f.window, d.shared, f.images.get());
        end->done = true;
    }(fixture, directory, run);
    return run;
}

ShareContactPickerDialog *openPicker(QWidget &window)
{
    // Null until a modal is open, and also when the top modal holds something other than the
    // picker.
    CentredModal *modal = CentredModal::topOf(&window);
    return modal ? qobject_cast<ShareContactPickerDialog *>(modal->content()) : nullptr;
}

VaskContact contact(const QJsonObject &json)
{
    // Uses a default resolver, which is enough here because the tests look at names and phones and
    // not at image addresses.
    return VaskContact::fromJson(json, StorageUrlResolver());
}

QStringList names(const QList<ShareableContact> &contacts)
{
    QStringList list;
    for (const ShareableContact &c : contacts)
        list.append(c.name);
    return list;
}

} // namespace

class TestShareContactPicker : public QObject {
    Q_OBJECT

    std::unique_ptr<ChatAttachFixture> _fixture;
    std::unique_ptr<Directory> _directory;

private Q_SLOTS:
    void init()
    {
        _fixture = std::make_unique<ChatAttachFixture>();
        _directory = std::make_unique<Directory>(*_fixture);
    }
    void cleanup()
    {
        // The directory refers to the fixture's environment, clock and secrets, so it has to go
        // first.
        _directory.reset();
        _fixture.reset();
    }

    void namesAndPhonesFallBack_data()
    {
        QTest::addColumn<QJsonObject>("json");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("phone"); // "-" for none
        QTest::newRow("own name") << QJsonObject{{"id", 1}, {"display_name", " Ama "}, {"phone", "024"}} << "Ama" << "024";
        // The contact's own name is blank, so the linked user's is used, trimmed. The user's phone
        // 055 is also preferred to the contact's 020.
        QTest::newRow("registered user's name and phone")
            << QJsonObject{{"id", 2}, {"display_name", "  "}, {"phone", "020"}, {"contact_user", QJsonObject{{"name", " Kofi "}, {"phone", " 055 "}}}}
            << "Kofi" << "055";
        // The linked user has a blank name and a phone that is a number, not text. Both are passed
        // over, and the contact's own 0241 serves as phone and as name.
        QTest::newRow("blank user name falls to the number")
            << QJsonObject{{"id", 3}, {"phone", " 0241 "}, {"contact_user", QJsonObject{{"name", " "}, {"phone", 55}}}} << "0241" << "0241";
        QTest::newRow("nothing") << QJsonObject{{"id", 4}} << "Unknown" << "-";
        // Unlike the nested phone two rows up, a numeric user_phone is taken and turned into text.
        // With no name given, it becomes the name as well.
        QTest::newRow("numeric phone") << QJsonObject{{"id", 5}, {"user_phone", 233241}} << "233241" << "233241";
    }
    void namesAndPhonesFallBack()
    {
        QFETCH(QJsonObject, json);
        QFETCH(QString, name);
        QFETCH(QString, phone);
        const VaskContact c = contact(json);
        QCOMPARE(ShareContactSearch::displayName(c), name);
        QCOMPARE(ShareContactSearch::phone(c).value_or(QStringLiteral("-")), phone);
    }

    void searchByDigitsOrLetters_data()
    {
        QTest::addColumn<QString>("query"); // as typed
        QTest::addColumn<QStringList>("found");
        QTest::newRow("empty") << "" << QStringList{"Ada 24", "Ben", "Kofi Mensah", "Zed"};
        QTest::newRow("blanks") << "   " << QStringList{"Ada 24", "Ben", "Kofi Mensah", "Zed"};
        // Digits match phone digits only: "Ada 24" holds 24 in its name but not in its number.
        QTest::newRow("plus, digits and spaces") << "+233 24" << QStringList{"Ben", "Zed"};
        QTest::newRow("letters, any case") << "MEN" << QStringList{"Kofi Mensah"};
        QTest::newRow("letters in lower case") << "men" << QStringList{"Kofi Mensah"};
        // A query with letters is also looked for in the phone text, here the extension in Ben's
        // number.
        QTest::newRow("letters in a phone") << "ext" << QStringList{"Ben"};
        QTest::newRow("no match") << "xyz" << QStringList{};
    }
    void searchByDigitsOrLetters()
    {
        QFETCH(QString, query);
        QFETCH(QStringList, found);
        // Through the directory the picker is given: its rows keep the directory's rules.
        QList<ShareableContact> all{{1, "Zed", "+233 24 111 2222", std::nullopt},
                                    {2, "Ben", "233-24-555 ext 9", std::nullopt},
                                    {3, "Kofi Mensah", "0201234567", std::nullopt},
                                    {4, "Ada 24", "0551234567", std::nullopt}};
        // filter keeps the order it is given, so sorting first is what makes the expected lists
        // alphabetical.
        _directory->shared.sortByName(all);
        // The query is trimmed and lowered before the call. That is why blanks find everyone and
        // MEN finds the same contact as men.
        QCOMPARE(names(_directory->shared.filter(all, query.trimmed().toLower())), found);
    }

    void readsPagesLeniently()
    {
        // Of three entries one survives: the id "7" is read as 7, the bare text is skipped and the
        // entry with id 0 is dropped. The made-up metadata counts the survivor, so total is 1 and
        // not 3.
        const ContactsPage bare = ContactsRepository::readContactsPage(QJsonArray{QJsonObject{{"id", "7"}, {"name", "Ama"}}, "text",
                                                                                  QJsonObject{{"id", 0}, {"name", "Dropped"}}},
                                                                       100, StorageUrlResolver());
        QCOMPARE(bare.data.size(), 1);
        QCOMPARE(bare.data.first().id, 7);
        QCOMPARE(bare.meta, (QJsonObject{{"current_page", 1}, {"last_page", 1}, {"per_page", 100}, {"total", 1}}));
        const ContactsPage nested = ContactsRepository::readContactsPage(QJsonObject{{"data", QJsonObject{{"data", QJsonArray{QJsonObject{{"id", 3}}}}}}}, 10, StorageUrlResolver());
        QCOMPARE(nested.data.size(), 1);
        // A wrapper whose data is neither a list nor a map is an error, not an empty page.
        QVERIFY_THROWS_EXCEPTION(CorvessaException, ContactsRepository::readContactsPage(QJsonObject{{"data", "text"}}, 10, StorageUrlResolver()));
    }

    void loadsTheWholeDirectoryInPagesSorted()
    {
        auto run = startPicker(*_fixture, *_directory);
        QTRY_VERIFY(openPicker(_fixture->window));
        ShareContactPickerDialog *picker = openPicker(_fixture->window);
        // 250 contacts at 100 a page arrive as 100, 100 and 50, which is why three requests are
        // expected. The longer timeout leaves room for all three.
        QTRY_COMPARE_WITH_TIMEOUT(picker->contacts().size(), 250, 10000);
        QTRY_VERIFY(!picker->isLoadingMore());
        const QList<StandRequest> pages = _fixture->requests("GET", "/contacts");
        QCOMPARE(pages.size(), 3);
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(pages[i].query.queryItemValue("page"), QString::number(i + 1));
            QCOMPARE(pages[i].query.queryItemValue("per_page"), QStringLiteral("100"));
        }
        QStringList shown = names(picker->filtered());
        // Names are compared in lower case because the sort ignores case; a plain comparison would
        // put capitals before small letters.
        QStringList lowered;
        for (const QString &n : shown)
            lowered.append(n.toLower());
        QVERIFY(std::is_sorted(lowered.cbegin(), lowered.cend()));
        QCOMPARE(picker->model()->rowCount(), 250);
        QCOMPARE(picker->face(), QStringLiteral("list"));
        QVERIFY(picker->searchField()->isEnabled());
        QCOMPARE(picker->searchField()->placeholderText(), QStringLiteral("Search contacts..."));

        // A click answers with the directory entry's id, not the user's.
        const QModelIndex first = picker->model()->index(0, 0);
        const qint64 entryId = first.data(ShareContactListModel::ContactIdRole).toLongLong();
        QVERIFY(entryId > 1000);
        // An item view receives mouse events in its viewport, and visualRect is given in viewport
        // coordinates, so the two belong together.
        QTest::mouseClick(picker->listView()->viewport(), Qt::LeftButton, {}, picker->listView()->visualRect(first).center());
        QTRY_VERIFY(run->done);
        QCOMPARE(run->id, std::optional<qint64>(entryId));
    }

    void failingSecondPageKeepsTheFirstSearchable()
    {
        _fixture->server.overrideRoute("GET", "/api/v1/contacts", [](const StandRequest &r) {
            if (r.query.queryItemValue("page") == QStringLiteral("2"))
                return StandResponse::error(500, QStringLiteral("Server error"));
            QJsonArray page;
            // Names run backwards, Person 99 down to Person 00, while phones run forwards from
            // 0240000000. Seeing Person 00 first therefore proves the rows were sorted and not
            // just kept as received.
            for (int i = 0; i < 100; ++i)
                page.append(QJsonObject{{"id", i + 1}, {"display_name", QStringLiteral("Person %1").arg(99 - i, 2, 10, QLatin1Char('0'))},
                                        {"phone", QStringLiteral("02400000%1").arg(i, 2, 10, QLatin1Char('0'))}});
            // Claiming three pages makes the picker ask for a second, which fails.
            return StandResponse::json(QJsonObject{{"data", page}, {"meta", QJsonObject{{"current_page", 1}, {"last_page", 3}}}});
        });
        auto run = startPicker(*_fixture, *_directory);
        QTRY_VERIFY(openPicker(_fixture->window));
        ShareContactPickerDialog *picker = openPicker(_fixture->window);
        QTRY_COMPARE(_fixture->requests("GET", "/contacts").size(), 2);
        QTRY_VERIFY(!picker->isLoadingMore());
        // Gives a retry or a request for page 3 the time to appear before the count is checked
        // again.
        QTest::qWait(100);
        QCOMPARE(_fixture->requests("GET", "/contacts").size(), 2);
        QCOMPARE(picker->contacts().size(), 100);
        QCOMPARE(picker->filtered().first().name, QStringLiteral("Person 00"));
        // The nine digits are the fixed 02400000 plus a 1, which fits the phones ending in 10 to
        // 19, hence ten rows.
        QTest::keyClicks(picker->searchField(), QStringLiteral("024000001"));
        QCOMPARE(picker->filtered().size(), 10);
        QVERIFY(picker->clearButton()->isVisible());
        picker->clearButton()->click();
        QCOMPARE(picker->filtered().size(), 100);
        QVERIFY(!picker->clearButton()->isVisible());
        picker->cancelButton()->click();
        QTRY_VERIFY(run->done);
        QVERIFY(!run->id);
    }

    void firstPageFailingOrEmptyShowsNoContacts_data()
    {
        QTest::addColumn<int>("status");
        QTest::newRow("failing") << 500;
        QTest::newRow("empty") << 200;
    }
    void firstPageFailingOrEmptyShowsNoContacts()
    {
        QFETCH(int, status);
        _fixture->server.overrideRoute("GET", "/api/v1/contacts", [status](const StandRequest &) {
            // A failed first page and a successful empty one must look alike to the user, so both
            // rows share the checks below.
            return status == 200 ? StandResponse::json(QJsonObject{{"data", QJsonArray{}}}) : StandResponse::error(status, QStringLiteral("boom"));
        });
        auto run = startPicker(*_fixture, *_directory);
        QTRY_VERIFY(openPicker(_fixture->window));
        ShareContactPickerDialog *picker = openPicker(_fixture->window);
        QTRY_VERIFY(!picker->isLoading());
        QCOMPARE(picker->face(), QStringLiteral("empty"));
        QCOMPARE(picker->emptyText(), QStringLiteral("No contacts available"));
        QVERIFY(picker->searchField()->isEnabled());
        // A point in the corner of the modal layer, outside the dialog, dismisses it without an
        // id.
        QTest::mouseClick(CentredModal::topOf(&_fixture->window), Qt::LeftButton, {}, QPoint(4, 4));
        QTRY_VERIFY(run->done);
        QVERIFY(!run->id);
    }

    void metadataThatIsNotAnIntegerStopsTheLoading()
    {
        _fixture->server.overrideRoute("GET", "/api/v1/contacts", [](const StandRequest &) {
            // current_page is the string "1". Although last_page promises four pages, loading ends
            // after the first request and must not leave the picker marked as loading more.
            return StandResponse::json(QJsonObject{{"data", QJsonArray{QJsonObject{{"id", 5}, {"display_name", "Solo"}}}},
                                                   {"meta", QJsonObject{{"current_page", "1"}, {"last_page", 4}}}});
        });
        auto run = startPicker(*_fixture, *_directory);
        QTRY_VERIFY(openPicker(_fixture->window));
        ShareContactPickerDialog *picker = openPicker(_fixture->window);
        QTRY_VERIFY(!picker->isLoading());
        QTest::qWait(100);
        QCOMPARE(_fixture->requests("GET", "/contacts").size(), 1);
        QVERIFY(!picker->isLoadingMore());
        picker->cancelButton()->click();
        QTRY_VERIFY(run->done);
    }

    void looksInBothThemes_data()
    {
        addThemeRows();
    }
    void looksInBothThemes()
    {
        const ThemeRow theme = themeRow();
        _fixture->setDark(theme.dark);
        // The delay holds for every page. At 50 ms the first answer is still out, so the loading
        // face can be captured, and the waits below get longer timeouts to match.
        _fixture->server.delay("GET", "/api/v1/contacts", 400);
        auto run = startPicker(*_fixture, *_directory);
        QTRY_VERIFY(openPicker(_fixture->window));
        ShareContactPickerDialog *picker = openPicker(_fixture->window);
        QTest::qWait(50);
        QCOMPARE(picker->face(), QStringLiteral("loading"));
        saveScreenshot(&_fixture->window, theme.picture(QStringLiteral("share_contact_loading")));
        QTRY_VERIFY_WITH_TIMEOUT(!picker->isLoading(), 5000);
        saveScreenshot(&_fixture->window, theme.picture(QStringLiteral("share_contact_list")));
        // The search text is typed only after the last page is in, so later rows cannot alter the
        // picture of a search without matches.
        QTRY_VERIFY_WITH_TIMEOUT(!picker->isLoadingMore(), 5000);
        QTest::keyClicks(picker->searchField(), QStringLiteral("qqq"));
        QCOMPARE(picker->emptyText(), QStringLiteral("No contacts match your search"));
        QCOMPARE(picker->face(), QStringLiteral("empty"));
        saveScreenshot(&_fixture->window, theme.picture(QStringLiteral("share_contact_no_match")));
        // Ends the coroutine while the fixture and directory it refers to are still alive.
        picker->cancelButton()->click();
        QTRY_VERIFY(run->done);
    }
};

CORVESSA_TEST(TestShareContactPicker)
#include "tst_share_contact_picker.moc"
