#pragma once

// The emoji of Unicode's emoji-test.txt, generated at build time (cmake/generate_emoji_table.py):
// one row per fully-qualified line, in the file's order.
struct EmojiTableRow {
    const char *emoji; // UTF-8
    const char *name;  // the file's name ("grinning face", "waving hand: light skin tone")
    int group;         // index into emojiTableGroups()
    int base;          // for a skin-tone variant, the row of its plain emoji; else -1
};

[[nodiscard]] const EmojiTableRow *emojiTableRows();
[[nodiscard]] int emojiTableRowCount();
// The file's group names ("Smileys & Emotion", "People & Body", "Component"…), in its order.
[[nodiscard]] const char *const *emojiTableGroups();
[[nodiscard]] int emojiTableGroupCount();
