#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The picker's tabs, in their order.
enum class EmojiCategory { Recent, Smileys, Animals, Foods, Activities, Travel, Objects, Symbols, Flags };

// One emoji the picker shows: its text, its name and, when it has them, its skin-tone variants.
struct EmojiEntry {
    QString emoji;
    QString name;
    EmojiCategory category = EmojiCategory::Smileys;
    QStringList variants;
};

// The picker's emoji set, read from the generated table: the plain emoji of every tab (skin-tone
// variants hang on their plain emoji; the "Component" group is left out), name search, and the
// variants of an emoji. Built once per picker; immutable.
class EmojiCatalog {
public:
    EmojiCatalog();

    // The eight tabs after Recent, in tab order.
    [[nodiscard]] static QList<EmojiCategory> emojiCategories();
    // The tab of a group of the table; none for "Component" and unknown groups.
    [[nodiscard]] static std::optional<EmojiCategory> categoryOfGroup(const QString &group);

    [[nodiscard]] const QList<EmojiEntry> &entries(EmojiCategory category) const;
    // Entries whose name holds every word of `query` (case ignored), those whose name starts
    // with the query first; empty for a blank query.
    [[nodiscard]] QList<EmojiEntry> search(const QString &query) const;
    // The entry of a plain emoji or of one of its variants; none when unknown.
    [[nodiscard]] std::optional<EmojiEntry> find(const QString &emoji) const;
    // Every emoji of the tabs, variants included.
    [[nodiscard]] int size() const { return static_cast<int>(_location.size()); }

private:
    QHash<EmojiCategory, QList<EmojiEntry>> _byCategory;
    // Emoji text (plain or variant) to its plain entry's tab and position.
    QHash<QString, std::pair<EmojiCategory, qsizetype>> _location;
};
