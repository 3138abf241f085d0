/*
 * Works upwards from the raw emoji table, which is compared row by row with the text file it has
 * to match, to the catalog that sorts emoji into tabs, gathers toned forms under their plain emoji
 * and answers searches. The last test feeds catalog entries to the recent list and reads them back
 * through a second preferences object on the same file. Tests that need a catalog build their own,
 * so they share no state and can run in any order.
 */
#include "core/prefs/preferences.h"
#include "test_registry.h"
#include "test_support.h"
#include "utils/emoji/emoji_catalog.h"
#include "utils/emoji/emoji_recents.h"
#include "utils/emoji/emoji_table.h"

#include <QFile>
#include <QRegularExpression>
#include <QTest>

// The emoji set as generated from Unicode's file, the tabs, search, skin tones and the recent
// list the composers share.
class EmojiCatalogTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Every fully-qualified line of the file is a row, in the file's order, with its name.
    void tableHoldsEveryFullyQualifiedLine()
    {
        QFile file(QStringLiteral(CORVESSA_EMOJI_TEST_FILE));
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Group 1 is the code points and group 2 the name; the printed emoji and its version are
        // matched but not kept. "1F44B ; fully-qualified # 👋 E0.6 waving hand" gives "1F44B" and
        // "waving hand". Comment lines and lines with another status do not match and are skipped.
        static const QRegularExpression line(QStringLiteral(R"(^([0-9A-F ]+?)\s*;\s*fully-qualified\s*#\s*\S+\s+E[0-9.]+\s+(.+)$)"));
        int row = 0;
        while (!file.atEnd()) {
            const QString text = QString::fromUtf8(file.readLine()).trimmed();
            const QRegularExpressionMatch m = line.match(text);
            if (!m.hasMatch())
                continue;
            QString emoji;
            // An emoji can be several code points: "2764 FE0F" is a heart followed by a variation
            // selector. fromUcs4 also makes the surrogate pair that a code above FFFF, such as
            // 1F44B, needs in a QString.
            for (const QString &point : m.captured(1).split(u' ', Qt::SkipEmptyParts)) {
                const char32_t code = point.toUInt(nullptr, 16);
                emoji += QString::fromUcs4(&code, 1);
            }
            // Checked before the table is indexed, so a table that is too short fails with the
            // file's line as the message instead of being read past its end.
            QVERIFY2(row < emojiTableRowCount(), qPrintable(text));
            QCOMPARE(QString::fromUtf8(emojiTableRows()[row].emoji), emoji);
            QCOMPARE(QString::fromUtf8(emojiTableRows()[row].name), m.captured(2));
            ++row;
        }
        // Sets a floor, so that a pattern matching nothing cannot agree with an empty table. The
        // exact count after it catches extra rows at the table's end.
        QVERIFY(row > 3000);
        QCOMPARE(emojiTableRowCount(), row);
    }

    void tabsFromGroups_data()
    {
        QTest::addColumn<QString>("emoji");
        QTest::addColumn<int>("category"); // -1: in no tab
        QTest::newRow("grinning face") << "😀" << int(EmojiCategory::Smileys);
        QTest::newRow("waving hand (people and body)") << "👋" << int(EmojiCategory::Smileys);
        QTest::newRow("dog") << "🐶" << int(EmojiCategory::Animals);
        QTest::newRow("hamburger") << "🍔" << int(EmojiCategory::Foods);
        QTest::newRow("soccer ball") << "⚽" << int(EmojiCategory::Activities);
        QTest::newRow("airplane") << "✈️" << int(EmojiCategory::Travel);
        QTest::newRow("light bulb") << "💡" << int(EmojiCategory::Objects);
        QTest::newRow("red heart (smileys and emotion)") << "❤️" << int(EmojiCategory::Smileys);
        QTest::newRow("recycling symbol") << "♻️" << int(EmojiCategory::Symbols);
        QTest::newRow("flag of Ghana") << "🇬🇭" << int(EmojiCategory::Flags);
        // Swatches and hair pieces are rows of the table but no emoji to pick, so find() must
        // return nothing for them.
        QTest::newRow("skin tone swatch (component)") << "🏻" << -1;
        QTest::newRow("red hair (component)") << "🦰" << -1;
    }
    void tabsFromGroups()
    {
        QFETCH(QString, emoji);
        QFETCH(int, category);
        const EmojiCatalog catalog;
        const std::optional<EmojiEntry> entry = catalog.find(emoji);
        QCOMPARE(entry ? int(entry->category) : -1, category);
        // find() and the tab lists have to agree: the entry must also be in the list of the tab it
        // names. begin() and end() come from separate entries() calls, so both calls must refer to
        // the same stored list.
        if (entry)
            QVERIFY(std::any_of(catalog.entries(entry->category).begin(), catalog.entries(entry->category).end(),
                                [&emoji](const EmojiEntry &e) { return e.emoji == emoji; }));
    }

    // A plain emoji offers its tones; the toned forms are not cells of their own.
    void baseOffersItsSkinTones()
    {
        // Variant lists of three sizes are checked: none for the grinning face, five for the
        // waving hand and 25 for the handshake, five tones for one hand times five for the other.
        const EmojiCatalog catalog;
        const EmojiEntry wave = *catalog.find(QStringLiteral("👋"));
        QCOMPARE(wave.variants, (QStringList{"👋🏻", "👋🏼", "👋🏽", "👋🏾", "👋🏿"}));
        // Looking up a toned form returns the entry of its plain emoji, so a toned emoji can still
        // be traced to its cell.
        QCOMPARE(catalog.find(QStringLiteral("👋🏽"))->emoji, QStringLiteral("👋"));
        QVERIFY(catalog.find(QStringLiteral("😀"))->variants.isEmpty());
        // Two people with a tone each belong to their plain pair.
        QCOMPARE(catalog.find(QStringLiteral("🤝"))->variants.size(), 25);
        const QList<EmojiEntry> &smileys = catalog.entries(EmojiCategory::Smileys);
        QVERIFY(std::none_of(smileys.begin(), smileys.end(), [](const EmojiEntry &e) { return e.emoji == u"👋🏻"; }));
        // The catalog leaves the Recent tab empty; that list is kept by EmojiRecents.
        QCOMPARE(catalog.entries(EmojiCategory::Recent).size(), 0);
    }

    void search_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("first");
        QTest::newRow("grinning") << "grinning" << "😀";
        QTest::newRow("case and spaces ignored") << "  GRINNING   face " << "😀";
        // The name is "waving hand", so the query is matched word by word and not as one piece of
        // text.
        QTest::newRow("words in any order") << "hand waving" << "👋";
        QTest::newRow("blank") << "   " << "";
        QTest::newRow("nothing matches") << "zzzqqq" << "";
    }
    void search()
    {
        QFETCH(QString, query);
        QFETCH(QString, first);
        const QList<EmojiEntry> found = EmojiCatalog().search(query);
        // Only the first hit is compared, so the order of results counts too: several names
        // contain "grinning", and the plain face must lead.
        QCOMPARE(found.isEmpty() ? QString() : found.first().emoji, first);
    }

    // Newest first, 28 at most, a repeat moves to the front, and the list is the preferences'.
    void recentsKeep28NewestFirst()
    {
        TestSandbox sandbox;
        const QString file = sandbox.path(QStringLiteral("recents.json"));
        const EmojiCatalog catalog;
        const QList<EmojiEntry> &animals = catalog.entries(EmojiCategory::Animals);
        {
            // The inner block destroys both objects before the file is opened again, so what is
            // read below can only come from the file.
            Preferences prefs(file);
            EmojiRecents recents(prefs);
            QVERIFY(recents.list().isEmpty());
            // Records 29 emoji, one more than fit. Number 28 is then first and number 0 has
            // dropped out.
            for (int i = 0; i < 29; ++i)
                recents.record(animals[i].emoji);
            QCOMPARE(recents.list().size(), 28);
            QCOMPARE(recents.list().first(), animals[28].emoji);
            QVERIFY(!recents.list().contains(animals[0].emoji));
            // Number 10 is still in the list, at position 18. Recording it again must move it and
            // not add a copy, so the size stays 28 and nothing else drops out.
            recents.record(animals[10].emoji);
            QCOMPARE(recents.list().first(), animals[10].emoji);
            QCOMPARE(recents.list().size(), 28);
            QCOMPARE(recents.list().count(animals[10].emoji), 1);
        }
        Preferences again(file);
        QCOMPARE(EmojiRecents(again).list().first(), animals[10].emoji);
        // Reads the stored list under its key without EmojiRecents, which shows that all 28
        // entries were saved and not only the first.
        QCOMPARE(again.getStringList(QString::fromLatin1(EmojiRecents::kPreferenceKey))->size(), 28);
    }
};

CORVESSA_TEST(EmojiCatalogTest)

#include "tst_emoji_catalog.moc"
