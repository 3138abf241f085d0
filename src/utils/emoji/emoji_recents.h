#pragma once

#include "core/providers/provider_container.h"

#include <QStringList>

class Preferences;

// The emoji the user picked last, newest first, at most 28, kept in the preferences under one key
// that every emoji picker of the program reads (the chat composer's and the status composer's).
class EmojiRecents {
public:
    static constexpr int kMaxRecents = 28;
    static constexpr auto kPreferenceKey = "recent_emojis";

    explicit EmojiRecents(Preferences &prefs) : _prefs(prefs) {}

    [[nodiscard]] QStringList list() const;
    // Moves `emoji` to the front (adding it when new); the oldest beyond 28 falls off.
    void record(const QString &emoji);

private:
    Preferences &_prefs;
};

extern const Provider<EmojiRecents> emojiRecentsProvider;
