/*
 * Checks how answers about a person become what the profile card shows: reading common groups and
 * profiles from JSON, merging a fresh profile into the known user, and wording the card. Unusable
 * group lists give an empty result, while an unusable profile throws. The card tests call the
 * item's text functions and never show it in a window.
 */
#include "core/async/exceptions.h"
#include "features/chats/peer_profile.h"
#include "features/chats/ui/chat_view/chat_peer_card_item.h"
#include "features/contacts/contacts_repository.h"
#include "test_registry.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

class PeerProfileTest : public QObject {
    Q_OBJECT
private slots:
    void commonGroupNames_data()
    {
        QTest::addColumn<QJsonValue>("body");
        QTest::addColumn<QStringList>("names");
        // A number, an empty name and an object without a name are each skipped without giving up
        // the rest, and the remaining names keep their order.
        const QJsonArray list{QJsonObject{{"name", "Book club"}}, 5, QJsonObject{{"name", ""}}, QJsonObject{{"id", 3}}, QJsonObject{{"name", "Choir"}}};
        QTest::newRow("data list") << QJsonValue(QJsonObject{{"data", list}}) << QStringList{"Book club", "Choir"};
        QTest::newRow("bare list") << QJsonValue(list) << QStringList{"Book club", "Choir"};
        QTest::newRow("data not a list") << QJsonValue(QJsonObject{{"data", QJsonObject{}}}) << QStringList{};
        QTest::newRow("text") << QJsonValue(QStringLiteral("groups")) << QStringList{};
    }
    void commonGroupNames()
    {
        QFETCH(QJsonValue, body);
        QFETCH(QStringList, names);
        QCOMPARE(PeerProfile::commonGroupNames(body), names);
    }

    void refreshedPeer_data()
    {
        QTest::addColumn<QString>("knownName");
        QTest::addColumn<int>("seenSecsAgo"); // -1: none
        QTest::addColumn<bool>("serviceOnline");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("online");
        // "DM #12", "Unknown" and an empty name count as no name, so the profile's name replaces
        // them. Any other known name is kept, because the user may have chosen it.
        QTest::newRow("placeholder name") << "DM #12" << -1 << false << "Chidi Test" << false;
        QTest::newRow("unknown") << "Unknown" << -1 << false << "Chidi Test" << false;
        QTest::newRow("empty") << "" << -1 << false << "Chidi Test" << false;
        QTest::newRow("own name stays") << "Chidi from work" << -1 << true << "Chidi from work" << true;
        // The service says offline in both rows, so the result comes from the last-seen time
        // alone: 240 seconds ago is online, while 300 is already past the limit.
        QTest::newRow("four minutes is online") << "Chidi" << 4 * 60 << false << "Chidi" << true;
        QTest::newRow("five minutes is not") << "Chidi" << 5 * 60 << false << "Chidi" << false;
    }
    void refreshedPeer()
    {
        QFETCH(QString, knownName);
        QFETCH(int, seenSecsAgo);
        QFETCH(bool, serviceOnline);
        QFETCH(QString, name);
        QFETCH(bool, online);
        const QDateTime now(QDate(2026, 3, 14), QTime(12, 0));
        User known;
        known.id = 3;
        known.name = knownName;
        // Phone and avatar are set only on the known user. The fresh profile lacks them, and the
        // merge must not wipe them out.
        known.phone = QStringLiteral("0201234567");
        known.avatarUrl = QStringLiteral("https://cdn.example/a.png");
        User profile;
        profile.id = 3;
        profile.name = QStringLiteral("Chidi Test");
        profile.isOnline = serviceOnline;
        // With -1 the profile has no last-seen time, and the merged user must then have none
        // either.
        if (seenSecsAgo >= 0)
            profile.lastSeenAt = now.addSecs(-seenSecsAgo);
        const User peer = PeerProfile::refreshedPeer(known, profile, now);
        QCOMPARE(peer.name, name);
        // An unset online state counts as offline in this comparison.
        QCOMPARE(peer.isOnline.value_or(false), online);
        QCOMPARE(peer.phone, known.phone);
        QCOMPARE(peer.avatarUrl, known.avatarUrl);
        QCOMPARE(peer.lastSeenAt.has_value(), seenSecsAgo >= 0);
    }

    void peerCardTexts_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QString>("text");
        QTest::newRow("none") << 0 << QStringList{} << "No common groups";
        QTest::newRow("one with its name") << 1 << QStringList{"Book club"} << "1 group in common: Book club";
        QTest::newRow("one without a name") << 1 << QStringList{} << "1 group in common";
        // The count decides the wording, not the length of the name list: with three groups, the
        // one known name is left out. A name appears only when the count is 1.
        QTest::newRow("several") << 3 << QStringList{"Book club"} << "3 groups in common";
    }
    void peerCardTexts()
    {
        QFETCH(int, count);
        QFETCH(QStringList, names);
        QFETCH(QString, text);
        QCOMPARE(ChatPeerCardItem::commonGroupsText(count, names), text);
    }

    // One leading "@" is kept; without a username the trimmed name, or "Unknown".
    void peerCardTitle()
    {
        // The same inputs are changed step by step, so each check builds on the ones before and
        // their order matters. A name of blanks alone counts as empty.
        ChatPeerCardInputs in;
        in.user.name = QStringLiteral("  ");
        QCOMPARE(ChatPeerCardItem(in, {}).titleText(), QStringLiteral("Unknown"));
        in.user.name = QStringLiteral(" Ama ");
        QCOMPARE(ChatPeerCardItem(in, {}).titleText(), QStringLiteral("Ama"));
        in.username = QStringLiteral(" @ama ");
        // The username wins over the name "Ama", is trimmed, and does not get a second "@".
        QCOMPARE(ChatPeerCardItem(in, {}).titleText(), QStringLiteral("@ama"));
        in.isContact = true;
        ChatPeerCardCallbacks callbacks;
        // The callback is present in both checks below, so only isContact can make the difference.
        callbacks.onAddToContacts = [] {};
        QVERIFY(!ChatPeerCardItem(in, callbacks).showsAddToContacts());
        in.isContact = false;
        QVERIFY(ChatPeerCardItem(in, callbacks).showsAddToContacts());
    }

    // The profile may sit under "data" or under "user". The username is trimmed, and an id given
    // as the text "44" is read as a number. Contact data alone does not make the person a contact;
    // in the second answer "is_contact" does.
    void profileAnswers()
    {
        const UserProfileRecord record = ContactsRepository::readProfile(QJsonObject{
            {"data", QJsonObject{{"id", 3}, {"name", "Chidi"}, {"username", "  chidi  "}, {"contact_data", QJsonObject{{"id", "44"}}}}}}, StorageUrlResolver());
        QCOMPARE(record.user.id, 3);
        QCOMPARE(record.username, QStringLiteral("chidi"));
        QCOMPARE(record.vaskContact->id, 44);
        QVERIFY(!record.isContact);
        QVERIFY(ContactsRepository::readProfile(QJsonObject{{"user", QJsonObject{{"id", 3}}}, {"is_contact", true}}, StorageUrlResolver()).isContact);
        // An answer that is not an object, or whose "user" is not one, must throw rather than
        // yield an empty user.
        QVERIFY_THROWS_EXCEPTION(CorvessaException, ContactsRepository::readProfile(QJsonArray{}, StorageUrlResolver()));
        QVERIFY_THROWS_EXCEPTION(CorvessaException, ContactsRepository::readProfile(QJsonObject{{"user", 5}}, StorageUrlResolver()));
    }
};

CORVESSA_TEST(PeerProfileTest)
#include "tst_peer_profile.moc"
