/*
 * Checks how the contacts repository turns JSON answers into contacts, groups and profiles, and
 * how it words its failures. Tests that need a server start their own ContactsFixture, which holds
 * the test server and the repository, so requests and saved entries do not carry over from one
 * test to the next. Repository calls are coroutines run to completion through await; afterwards
 * the test compares the result and often the requests the server logged. The log keeps growing
 * within a test, so tests that count requests clear it between steps. Route overrides replace the
 * server's normal answers where a test needs an odd or failing one.
 */
#include "contacts_fixture.h"
#include "test_registry.h"

#include <QJsonArray>
#include <QTest>

#include <functional>

namespace {

// Parses one contact without any server. The API base matters only to rows that resolve a storage
// path, so it may be left out; the environment then stays as constructed.
VaskContact readContact(const QJsonObject &json, const QString &apiBase = QString())
{
    EnvConfig env;
    if (!apiBase.isEmpty())
        env.loadFromText(QStringLiteral("API_BASE_URL=") + apiBase);
    return VaskContact::fromJson(json, StorageUrlResolver(env));
}

// What a call failed with: the text of the exception, and whether it was a ContactsException.
struct Failure {
    // Empty when the call succeeded, so a comparison with an expected message also fails if
    // nothing was thrown.
    QString text;
    bool contactsException = false;
};

// Runs the task to its end and turns a thrown exception into a value the caller can compare. The
// task is taken by value and moved on, since a QCoro task cannot be copied. Exceptions of other
// types pass through to the caller.
template <typename T>
Failure failureOf(QCoro::Task<T> task)
{
    try {
        await(std::move(task));
    } catch (const ContactsException &e) {
        // This handler stands first: handlers are tried in order, so an exception that fits both
        // is still recorded with the flag set to true.
        return {e.message(), true};
    } catch (const CorvessaException &e) {
        return {e.message(), false};
    }
    return {};
}

// Returns the search terms of the logged list requests in the order they were sent. Full decoding
// matters for numbers such as "+233 24 123 4567": Qt's default decoding can leave some characters
// percent-encoded, and the comparison with the plain text would then fail.
QStringList searchedKeys(const ContactsFixture &f)
{
    QStringList keys;
    for (const StandRequest &r : f.requests(QStringLiteral("GET"), QStringLiteral("/contacts")))
        if (r.query.hasQueryItem(QStringLiteral("search")))
            keys.append(r.query.queryItemValue(QStringLiteral("search"), QUrl::FullyDecoded));
    return keys;
}

// Counts the logged list requests that walk the directory page by page. Searches go to the same
// path but are told apart by their parameters, so a lookup settled by a search alone counts as 0.
int pageRequests(const ContactsFixture &f)
{
    int pages = 0;
    for (const StandRequest &r : f.requests(QStringLiteral("GET"), QStringLiteral("/contacts")))
        pages += r.query.hasQueryItem(QStringLiteral("page")) ? 1 : 0;
    return pages;
}

} // namespace

class ContactsRepositoryTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Optional fields are written here as "" or 0, because the test reads them through value_or
    // with those defaults. An absent phone and an empty one therefore look the same to these rows.
    void readsOneContactLeniently_data()
    {
        QTest::addColumn<QJsonObject>("json");
        QTest::addColumn<qint64>("id");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("phone");
        QTest::addColumn<bool>("registered");
        QTest::addColumn<qint64>("userId"); // 0: none
        QTest::addColumn<QString>("note");
        // The number needs 64 bits, and it has to come out as plain digits, with no exponent or
        // rounding.
        QTest::newRow("text id, name, numeric user_phone")
            << QJsonObject{{"id", "7"}, {"name", "Ama"}, {"user_phone", 233241234567LL}} << 7LL << "Ama" << "233241234567" << false << 0LL << "";
        // There is no is_registered key here: a linked user with an id is enough to make the
        // contact registered.
        QTest::newRow("contact user with an id")
            << QJsonObject{{"id", 8}, {"display_name", "Kofi"}, {"contact_user", QJsonObject{{"id", 12}, {"avatar_url", "avatars/k.png"}}}}
            << 8LL << "Kofi" << "" << true << 12LL << "";
        // Only a JSON true counts as the flag; the number 1 is not converted. The next row differs
        // in nothing but that value.
        QTest::newRow("is_registered 1 is not registered") << QJsonObject{{"id", 9}, {"is_registered", 1}} << 9LL << "" << "" << false << 0LL << "";
        QTest::newRow("is_registered true is registered") << QJsonObject{{"id", 9}, {"is_registered", true}} << 9LL << "" << "" << true << 0LL << "";
        QTest::newRow("note only inside extra") << QJsonObject{{"id", 10}, {"extra", QJsonObject{{"note", "from work"}}}} << 10LL << "" << ""
                                                << false << 0LL << "from work";
        QTest::newRow("a top-level note wins")
            << QJsonObject{{"id", 10}, {"note", "gym"}, {"extra", QJsonObject{{"note", "from work"}}}} << 10LL << "" << "" << false << 0LL << "gym";
        // Both sources carry an id: the text "5" is parsed and wins over the nested 12. The entry
        // itself has no id, which reads as 0 instead of failing.
        QTest::newRow("user_id before the contact user's")
            << QJsonObject{{"user_id", "5"}, {"contact_user", QJsonObject{{"id", 12}}}} << 0LL << "" << "" << true << 5LL << "";
    }
    void readsOneContactLeniently()
    {
        QFETCH(QJsonObject, json);
        QFETCH(qint64, id);
        QFETCH(QString, name);
        QFETCH(QString, phone);
        QFETCH(bool, registered);
        QFETCH(qint64, userId);
        QFETCH(QString, note);
        const VaskContact contact = readContact(json, QStringLiteral("https://api.example.org/api/v1"));
        QCOMPARE(contact.id, id);
        QCOMPARE(contact.displayName, name);
        QCOMPARE(contact.phone.value_or(QString()), phone);
        QCOMPARE(contact.isRegistered, registered);
        QCOMPARE(contact.contactUserId.value_or(0), userId);
        QCOMPARE(contact.note.value_or(QString()), note);
        // Only the row with an avatar checks this. The relative path is resolved against the
        // host's /storage, not below /api/v1, so the API path has to be dropped from the base
        // first.
        if (json.value("contact_user").toObject().contains("avatar_url"))
            QCOMPARE(contact.avatarUrl, QStringLiteral("https://api.example.org/storage/avatars/k.png"));
    }

    void parsesIntegersLeniently_data()
    {
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<std::optional<qint64>>("expected");
        // Fractions are cut towards zero: 12.9 gives 12, and -3.7 in the next row gives -3, where
        // rounding down would give -4.
        QTest::newRow("12.9") << QJsonValue(12.9) << std::optional<qint64>(12);
        QTest::newRow("-3.7") << QJsonValue(-3.7) << std::optional<qint64>(-3);
        QTest::newRow("text 42") << QJsonValue("42") << std::optional<qint64>(42);
        // Unreadable text gives no value rather than 0, so callers can tell it from a real zero.
        // JSON null is treated the same way.
        QTest::newRow("text x") << QJsonValue("x") << std::optional<qint64>();
        QTest::newRow("null") << QJsonValue() << std::optional<qint64>();
    }
    void parsesIntegersLeniently()
    {
        QFETCH(QJsonValue, value);
        QFETCH(std::optional<qint64>, expected);
        QCOMPARE(VaskContact::parseInt(value), expected);
    }

    // Every shape the service may wrap a page in reads as the same entries; odd items are left out.
    void readsEveryListShape_data()
    {
        QTest::addColumn<int>("shape");
        QTest::addColumn<int>("lastPage");
        QTest::newRow("paged") << int(StandContactDirectory::ListShape::Paged) << 3;
        // A bare list carries no paging data, so the repository has to report it as the only page
        // even though the directory holds more.
        QTest::newRow("bare list: always the last page") << int(StandContactDirectory::ListShape::Bare) << 1;
        QTest::newRow("data inside data") << int(StandContactDirectory::ListShape::Nested) << 3;
    }
    void readsEveryListShape()
    {
        QFETCH(int, shape);
        QFETCH(int, lastPage);
        // 120 entries at 50 per page make three pages: page 2 is full, and page 3 holds the
        // remaining 20, which the last check of this test relies on.
        ContactsFixture f(120);
        f.server.world().contactDirectory.shape = StandContactDirectory::ListShape(shape);
        const ContactsPage page = await(f.contacts->listContactsPaginated(2, 50));
        QCOMPARE(page.data.size(), 50);
        QCOMPARE(page.meta.value("last_page").toInt(), lastPage);
        // For a bare list the repository builds the meta itself. It says page 1 of 1 although page
        // 2 was asked for, and the total is the 50 entries received, not the 120 in the directory.
        if (lastPage == 1) {
            QCOMPARE(page.meta, (QJsonObject{{"current_page", 1}, {"last_page", 1}, {"per_page", 50}, {"total", 50}}));
        }
        QCOMPARE(await(f.contacts->listContacts(3, 50)).size(), 20);
    }

    void skipsItemsThatAreNoContacts()
    {
        ContactsFixture f;
        // Six items go in and two come out. The text and the number 17 are no objects, and ids 0
        // and -2 are not positive; the id "5" is kept because text ids are parsed.
        f.answerContacts(QJsonObject{{"data", QJsonArray{QJsonObject{{"id", 4}, {"display_name", "Ama"}}, "text", 17,
                                                         QJsonObject{{"id", 0}, {"display_name", "No id"}}, QJsonObject{{"id", -2}},
                                                         QJsonObject{{"id", "5"}, {"name", "Kofi"}}}}});
        const QList<VaskContact> contacts = await(f.contacts->listContacts());
        QCOMPARE(contacts.size(), 2);
        QCOMPARE(contacts.at(0).displayName, QStringLiteral("Ama"));
        QCOMPARE(contacts.at(1).id, 5);
    }

    // The type name appears twice in the expected text because the inner error's full message is
    // embedded in the outer one. The second row shows that an object under data is not searched
    // for a list under other keys such as items.
    void refusesAnAnswerThatIsNoList_data()
    {
        QTest::addColumn<QJsonValue>("body");
        QTest::addColumn<QString>("text");
        QTest::newRow("data is a text") << QJsonValue(QJsonObject{{"data", "x"}})
                                        << "ContactsException: Failed to fetch contacts: ContactsException: Unexpected contacts payload: not a list";
        QTest::newRow("data is an object without a list")
            << QJsonValue(QJsonObject{{"data", QJsonObject{{"items", QJsonArray{}}}}})
            << "ContactsException: Failed to fetch contacts: ContactsException: Unexpected contacts payload: not a list";
    }
    void refusesAnAnswerThatIsNoList()
    {
        QFETCH(QJsonValue, body);
        QFETCH(QString, text);
        ContactsFixture f;
        f.answerContacts(body);
        const Failure failure = failureOf(f.contacts->listContactsPaginated(1, 50));
        QVERIFY(failure.contactsException);
        QCOMPARE(failure.text, text);
    }

    // A save answers with the new entry; the same number again is refused by type, a refused
    // body by its text; the saved entry then shows in the profile and in the list.
    void savesContacts()
    {
        ContactsFixture f;
        const VaskContact saved = await(f.contacts->saveContact(QStringLiteral("Chidi from school"), QStringLiteral("0201234567"), ContactsFixture::kChidi));
        QVERIFY(saved.id >= 1);
        QCOMPARE(saved.displayName, QStringLiteral("Chidi from school"));
        QVERIFY(saved.isRegistered);
        QCOMPARE(saved.contactUserId, ContactsFixture::kChidi);
        // The whole body is compared, so an additional key would fail the test as well. The phone
        // is sent as typed, without being normalised.
        QCOMPARE(f.requests("POST", "/contacts").first().json(),
                 (QJsonObject{{"display_name", "Chidi from school"}, {"phone", "0201234567"}, {"contact_user_id", ContactsFixture::kChidi}}));

        // Caught by its own type instead of through failureOf, which would reduce it to a text and
        // a flag. The second spelling is the same number as 0201234567, with +233 in place of the
        // leading 0, so the duplicate is found by number and not by text.
        try {
            await(f.contacts->saveContact(QStringLiteral("Chidi again"), QStringLiteral("+233 20 123 4567")));
            QFAIL("a number saved twice was accepted");
        } catch (const ContactAlreadyExistsException &e) {
            QCOMPARE(e.message(), QStringLiteral("Contact with this phone number already exists"));
        }
        // Without a user id the key is left out of the body altogether, not sent as null.
        QVERIFY(!f.requests("POST", "/contacts").last().json().contains("contact_user_id"));

        // The number is new, so this refusal comes from the blank name and not from the duplicate
        // rule.
        const Failure refused = failureOf(f.contacts->saveContact(QStringLiteral("  "), QStringLiteral("0209999999")));
        QVERIFY(refused.contactsException);
        QVERIFY2(refused.text.startsWith(QStringLiteral("ContactsException: Failed to save contact: ")), qPrintable(refused.text));

        const UserProfileRecord profile = await(f.contacts->getUserProfile(ContactsFixture::kChidi));
        QVERIFY(profile.isContact);
        QCOMPARE(profile.vaskContact->id, saved.id);
        QCOMPARE(profile.vaskContact->displayName, QStringLiteral("Chidi from school"));
    }

    // An edit sends only what changed; the profile follows the directory.
    void updatesContacts()
    {
        ContactsFixture f;
        const VaskContact saved = await(f.contacts->saveContact(QStringLiteral("Ben"), QStringLiteral("0551234567"), ContactsFixture::kBen));
        await(f.contacts->updateContact(saved.id, QStringLiteral("Ben (brother)"), QStringLiteral("met at work")));
        // The exact comparison also proves that neither the phone nor the user id is sent. The
        // phone check further down shows that a field left out of the edit keeps its stored value.
        QCOMPARE(f.requests("PUT", QStringLiteral("/contacts/%1").arg(saved.id)).first().json(),
                 (QJsonObject{{"display_name", "Ben (brother)"}, {"note", "met at work"}}));
        const UserProfileRecord profile = await(f.contacts->getUserProfile(ContactsFixture::kBen));
        QCOMPARE(profile.vaskContact->displayName, QStringLiteral("Ben (brother)"));
        QCOMPARE(profile.vaskContact->note, QStringLiteral("met at work"));
        QCOMPARE(profile.vaskContact->phone, QStringLiteral("0551234567"));

        // No entry has this id, so the server's refusal has to surface as an update failure
        // instead of passing silently.
        const Failure missing = failureOf(f.contacts->updateContact(999999, QStringLiteral("Nobody")));
        QVERIFY(missing.text.startsWith(QStringLiteral("ContactsException: Failed to update contact: ")));
    }

    // The user may sit under data or under user, and its directory entry is nested inside it as
    // contact_data. Rows with a failure text leave name and hasEntry unused.
    void readsProfileAnswers_data()
    {
        QTest::addColumn<QJsonValue>("body");
        QTest::addColumn<QString>("name"); // "" when it fails
        QTest::addColumn<bool>("hasEntry");
        QTest::addColumn<QString>("failure");
        QTest::newRow("user under data")
            << QJsonValue(QJsonObject{{"data", QJsonObject{{"id", 3}, {"name", "Chidi"}, {"contact_data", QJsonObject{{"id", "44"}, {"note", "x"}}}}}})
            << "Chidi" << true << "";
        // An entry needs a positive id here too: 0 leaves the profile without an entry, while the
        // user is still read.
        QTest::newRow("contact_data id 0 is no entry")
            << QJsonValue(QJsonObject{{"user", QJsonObject{{"id", 3}, {"name", "Chidi"}, {"contact_data", QJsonObject{{"id", 0}}}}}}) << "Chidi"
            << false << "";
        QTest::newRow("a list") << QJsonValue(QJsonArray{}) << "" << false
                                << "ContactsException: Failed to load user profile: ContactsException: Unexpected profile response";
        // A JSON object alone is not enough; without a user in it the call fails instead of
        // returning an empty profile.
        QTest::newRow("no user") << QJsonValue(QJsonObject{{"is_contact", true}}) << "" << false
                                 << "ContactsException: Failed to load user profile: ContactsException: Profile missing user payload";
    }
    void readsProfileAnswers()
    {
        QFETCH(QJsonValue, body);
        QFETCH(QString, name);
        QFETCH(bool, hasEntry);
        QFETCH(QString, failure);
        ContactsFixture f;
        // The body is captured by value, so the handler owns its copy for as long as the server
        // keeps the route.
        f.server.overrideRoute("GET", "/api/v1/contacts/user/{userId}/profile", [body](const StandRequest &) { return StandResponse::json(body); });
        if (!failure.isEmpty()) {
            QCOMPARE(failureOf(f.contacts->getUserProfile(3)).text, failure);
            return;
        }
        const UserProfileRecord profile = await(f.contacts->getUserProfile(3));
        QCOMPARE(profile.user.name, name);
        QCOMPARE(profile.vaskContact.has_value(), hasEntry);
        if (hasEntry) {
            // The contact_data in this row holds only an id and a note. The name and the user id 3
            // are therefore filled in from the surrounding user.
            QCOMPARE(profile.vaskContact->displayName, name); // no display_name: the user's
            QCOMPARE(profile.vaskContact->contactUserId, 3);
            QCOMPARE(profile.vaskContact->note, QStringLiteral("x"));
        }
    }

    void readsCommonGroups()
    {
        ContactsFixture f;
        // User id 0 is answered with an empty list before anything is sent, which the check of the
        // request log confirms.
        QVERIFY(await(f.contacts->getCommonGroups(0)).isEmpty());
        QVERIFY(f.requests("GET", "/users/0/common-groups").isEmpty());
        const QList<GroupSummary> shared = await(f.contacts->getCommonGroups(ContactsFixture::kBen));
        QVERIFY(!shared.isEmpty());
        // The expected groups are worked out from the server's own data: those of kMe that also
        // have kBen as a member. Sizes and ids are compared, but the order is left open.
        QList<qint64> both;
        for (const StandChatWorld::Chat *g : f.server.world().chats().groupsOf(ContactsFixture::kMe))
            if (g->hasMember(ContactsFixture::kBen))
                both.append(g->id);
        QCOMPARE(shared.size(), both.size());
        for (const GroupSummary &g : shared)
            QVERIFY(both.contains(g.id));
        // Of the three items only the first survives: the text is no object, and "bad" does not
        // parse as an id. Single bad items do not fail the call.
        f.server.overrideRoute("GET", "/api/v1/users/{id}/common-groups", [](const StandRequest &) {
            return StandResponse::json(QJsonArray{QJsonObject{{"id", 5}, {"name", "Team"}}, "text", QJsonObject{{"id", "bad"}}});
        });
        QCOMPARE(await(f.contacts->getCommonGroups(2)).size(), 1);
        // Set after the override on the same route, so the last call gets the error status. A
        // failed request throws here rather than looking like "no common groups".
        f.server.failWith("GET", "/api/v1/users/{id}/common-groups", 500);
        QVERIFY(failureOf(f.contacts->getCommonGroups(2)).text.startsWith(QStringLiteral("ContactsException: Failed to load common groups: ")));
    }

    void resolvesPhones()
    {
        ContactsFixture f;
        // Two numbers go in and one user comes back: an unknown number leaves no placeholder, so
        // results cannot be matched to the input by position.
        const QList<QJsonObject> users = await(f.contacts->resolvePhones({QStringLiteral("0551234567"), QStringLiteral("0209990000")}));
        QCOMPARE(users.size(), 1);
        QCOMPARE(users.first().value("id").toInteger(), ContactsFixture::kBen);
        // Unlike the contact and group lists, this answer is read strictly: the stray 3 fails the
        // whole call even though the first item is a proper object.
        f.server.overrideRoute("POST", "/api/v1/contacts/resolve",
                               [](const StandRequest &) { return StandResponse::json(QJsonArray{QJsonObject{{"id", 2}}, 3}); });
        QCOMPARE(failureOf(f.contacts->resolvePhones({QStringLiteral("1")})).text,
                 QStringLiteral("ContactsException: Failed to resolve phones: ContactsException: Unexpected item payload: not an object"));
    }

    // The profile answers first; only when it does not know does the directory get scanned.
    void isUserInContactsAsksTheProfileFirst()
    {
        ContactsFixture f;
        await(f.contacts->saveContact(QStringLiteral("Ben"), QStringLiteral("0551234567"), ContactsFixture::kBen));
        // Drops the requests made while saving, so that the page count below covers the lookup
        // alone.
        f.server.clearRequests();
        QVERIFY(await(f.contacts->isUserInContacts(std::nullopt, ContactsFixture::kBen)));
        QCOMPARE(pageRequests(f), 0);
        // Chidi is only in the seeded directory, found on page 1 by id; an unknown number is not.
        QVERIFY(await(f.contacts->isUserInContacts(std::nullopt, ContactsFixture::kChidi)));
        QVERIFY(!await(f.contacts->isUserInContacts(QStringLiteral("+1 555 0100 999"), std::nullopt)));
    }

    // The scans stop at 5 and 20 pages of 100; a failing page ends them with "not found".
    void lookupsAreBounded_data()
    {
        // 0 means that no page fails. The other two columns are the pages expected from
        // isUserInContacts and from getVaskContactForUser, which have different limits.
        QTest::addColumn<int>("failingPage");
        QTest::addColumn<int>("membershipPages");
        QTest::addColumn<int>("entryPages");
        // 2500 entries fill 25 pages of 100, more than either limit, so it is the limit and not
        // the end of the directory that stops both scans.
        QTest::newRow("2 500 entries") << 0 << 5 << 20;
        // Pages 1 and 2 are requested and then nothing more: the failed page is neither retried
        // nor skipped, and the error does not reach the caller.
        QTest::newRow("page 2 fails") << 2 << 2 << 2;
    }
    void lookupsAreBounded()
    {
        QFETCH(int, failingPage);
        QFETCH(int, membershipPages);
        QFETCH(int, entryPages);
        ContactsFixture f(2500);
        f.server.world().contactDirectory.failingPage = failingPage;
        const QString stranger = QStringLiteral("+1 555 0100 999");
        QVERIFY(!await(f.contacts->isUserInContacts(stranger, std::nullopt)));
        QCOMPARE(pageRequests(f), membershipPages);
        // Without this the second count would include the pages of the first scan.
        f.server.clearRequests();
        QVERIFY(!await(f.contacts->getVaskContactForUser(stranger, std::nullopt)));
        QCOMPARE(pageRequests(f), entryPages);
        for (const StandRequest &r : f.requests("GET", "/contacts"))
            if (r.query.hasQueryItem("page"))
                QCOMPARE(r.query.queryItemValue("per_page"), QStringLiteral("100"));
    }

    // A Ghanaian number in its local form: that number, then its login form when it differs,
    // then the remaining match keys, each once.
    void searchesEachPhoneKeyOnce_data()
    {
        QTest::addColumn<QString>("phone");
        QTest::addColumn<QStringList>("keys");
        // The number is already in its login form, so that form is not searched again; what
        // remains is the number without its leading 0.
        QTest::newRow("local form") << "0241234567" << QStringList{"0241234567", "241234567"};
        // The order is the number as typed, its login form with 0 for +233, all its digits, and
        // the last ten of those digits.
        QTest::newRow("international form") << "+233 24 123 4567" << QStringList{"+233 24 123 4567", "0241234567", "233241234567", "3241234567"};
    }
    void searchesEachPhoneKeyOnce()
    {
        QFETCH(QString, phone);
        QFETCH(QStringList, keys);
        ContactsFixture f(0);
        // Each search comes back empty, so no hit can end the lookup early and the full list of
        // keys is tried.
        f.server.overrideRoute("GET", "/api/v1/contacts", [](const StandRequest &) { return StandResponse::json(QJsonObject{{"data", QJsonArray{}}}); });
        QVERIFY(!await(f.contacts->getVaskContactForUser(phone, std::nullopt)));
        // Comparing the whole list checks the order and also catches a key that is searched twice.
        QCOMPARE(searchedKeys(f), keys);
        for (const StandRequest &r : f.requests("GET", "/contacts"))
            if (r.query.hasQueryItem("search"))
                QCOMPARE(r.query.queryItemValue("per_page"), QStringLiteral("50"));
    }

    void findsTheEntryOfAPerson()
    {
        ContactsFixture f;
        const VaskContact saved = await(f.contacts->saveContact(QStringLiteral("Ben"), QStringLiteral("0551234567"), ContactsFixture::kBen));
        QCOMPARE(await(f.contacts->getVaskContactForUser(std::nullopt, ContactsFixture::kBen))->id, saved.id);
        // By number alone, written another way: the search finds it.
        f.server.clearRequests();
        const std::optional<VaskContact> byNumber = await(f.contacts->getVaskContactForUser(QStringLiteral("+233 55 123 4567"), std::nullopt));
        QVERIFY(byNumber);
        QCOMPARE(byNumber->contactUserId, ContactsFixture::kBen);
        // The search already returned the entry, so the page-by-page scan must not start.
        QCOMPARE(pageRequests(f), 0);
    }

    void keepsOnlyRegisteredContacts()
    {
        // Entry 2 has neither the flag nor a user id and is dropped. Entry 3 has no flag, but its
        // contact_user_id alone makes it registered. The kept entries stay in their original
        // order.
        const QList<VaskContact> all{readContact({{"id", 1}, {"is_registered", true}}), readContact({{"id", 2}}),
                                     readContact({{"id", 3}, {"contact_user_id", 9}})};
        const QList<VaskContact> registered = ContactsRepository::filterRegistered(all);
        QCOMPARE(registered.size(), 2);
        QCOMPARE(registered.at(0).id, 1);
        QCOMPARE(registered.at(1).id, 3);
    }
};

// The moc include below belongs with this class: a Q_OBJECT class declared in a .cpp file needs
// its generated code included there, or its meta-object would be undefined at link time.
CORVESSA_TEST(ContactsRepositoryTest)

#include "tst_contacts_repository.moc"
