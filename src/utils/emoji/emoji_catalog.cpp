/*
 * Turns the flat emoji table into one list per tab, plus a hash from emoji text to a tab and a
 * position in that tab's list. The constructor fills both, and the lookups only read them.
 * Positions hold because the lists are only appended to, so entries must not be reordered or
 * removed after their location is recorded. A variant shares the location of its plain emoji, so
 * looking up either gives the same entry.
 */
#include "utils/emoji/emoji_catalog.h"

#include "utils/emoji/emoji_table.h"

EmojiCatalog::EmojiCatalog()
{
    const EmojiTableRow *rows = emojiTableRows();
    const int count = emojiTableRowCount();
    QList<std::optional<EmojiCategory>> groups;
    // A group without a tab still takes its place as an empty optional, so that a row's group
    // number stays a correct index into this list.
    for (int g = 0; g < emojiTableGroupCount(); ++g)
        groups.append(categoryOfGroup(QString::fromUtf8(emojiTableGroups()[g])));
    // Plain emoji first, so that every variant finds its entry.
    for (int i = 0; i < count; ++i) {
        const EmojiTableRow &row = rows[i];
        const std::optional<EmojiCategory> category = groups.value(row.group);
        if (!category || row.base >= 0)
            continue;
        QList<EmojiEntry> &list = _byCategory[*category];
        const QString emoji = QString::fromUtf8(row.emoji);
        // The size before the append is the index the new entry is about to get: 0 for the first
        // of a tab.
        _location.insert(emoji, {*category, list.size()});
        list.append({emoji, QString::fromUtf8(row.name), *category, {}});
    }
    for (int i = 0; i < count; ++i) {
        const EmojiTableRow &row = rows[i];
        if (row.base < 0 || !groups.value(row.group))
            continue;
        // The plain emoji is missing here when the first loop skipped it, for example because its
        // group has no tab; the variant is then dropped too.
        const auto at = _location.constFind(QString::fromUtf8(rows[row.base].emoji));
        if (at == _location.constEnd())
            continue;
        // A copy: inserting into the hash below may move what `at` points to.
        const std::pair<EmojiCategory, qsizetype> base = *at;
        const QString emoji = QString::fromUtf8(row.emoji);
        _byCategory[base.first][base.second].variants.append(emoji);
        _location.insert(emoji, base);
    }
}

QList<EmojiCategory> EmojiCatalog::emojiCategories()
{
    return {EmojiCategory::Smileys, EmojiCategory::Animals, EmojiCategory::Foods,   EmojiCategory::Activities,
            EmojiCategory::Travel,  EmojiCategory::Objects, EmojiCategory::Symbols, EmojiCategory::Flags};
}

std::optional<EmojiCategory> EmojiCatalog::categoryOfGroup(const QString &group)
{
    static const QHash<QString, EmojiCategory> kTabs{
        {QStringLiteral("Smileys & Emotion"), EmojiCategory::Smileys}, {QStringLiteral("People & Body"), EmojiCategory::Smileys},
        {QStringLiteral("Animals & Nature"), EmojiCategory::Animals},  {QStringLiteral("Food & Drink"), EmojiCategory::Foods},
        {QStringLiteral("Activities"), EmojiCategory::Activities},     {QStringLiteral("Travel & Places"), EmojiCategory::Travel},
        {QStringLiteral("Objects"), EmojiCategory::Objects},           {QStringLiteral("Symbols"), EmojiCategory::Symbols},
        {QStringLiteral("Flags"), EmojiCategory::Flags},
    };
    const auto it = kTabs.constFind(group);
    if (it == kTabs.constEnd())
        return std::nullopt;
    return *it;
}

const QList<EmojiEntry> &EmojiCatalog::entries(EmojiCategory category) const
{
    // Returned by reference for a category without a list, such as Recent, which no group maps to;
    // being static, it outlives the call.
    static const QList<EmojiEntry> kNone;
    const auto it = _byCategory.constFind(category);
    return it == _byCategory.constEnd() ? kNone : *it;
}

QList<EmojiEntry> EmojiCatalog::search(const QString &query) const
{
    const QStringList words = query.simplified().toLower().split(u' ', Qt::SkipEmptyParts);
    if (words.isEmpty())
        return {};
    // A query "Red  HEART" becomes "red heart": a name starting with that goes to the leading
    // list, one holding both words elsewhere to the others. Within each list, tab and table order
    // stay.
    const QString whole = words.join(u' ');
    QList<EmojiEntry> leading;
    QList<EmojiEntry> others;
    for (const EmojiCategory category : emojiCategories()) {
        for (const EmojiEntry &entry : entries(category)) {
            const QString name = entry.name.toLower();
            if (!std::all_of(words.begin(), words.end(), [&name](const QString &w) { return name.contains(w); }))
                continue;
            (name.startsWith(whole) ? leading : others).append(entry);
        }
    }
    return leading + others;
}

std::optional<EmojiEntry> EmojiCatalog::find(const QString &emoji) const
{
    const auto at = _location.constFind(emoji);
    if (at == _location.constEnd())
        return std::nullopt;
    return entries(at->first).at(at->second);
}
