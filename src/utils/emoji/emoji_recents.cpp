/*
 * Recording reads the stored list, edits it and writes it back whole; no copy is kept here, so the
 * preferences stay the one source.
 */
#include "utils/emoji/emoji_recents.h"

#include "core/prefs/preferences.h"

QStringList EmojiRecents::list() const
{
    return _prefs.getStringList(QString::fromLatin1(kPreferenceKey)).value_or(QStringList()).mid(0, kMaxRecents);
}

void EmojiRecents::record(const QString &emoji)
{
    if (emoji.isEmpty())
        return;
    QStringList recents = list();
    recents.removeAll(emoji);
    recents.prepend(emoji);
    _prefs.setStringList(QString::fromLatin1(kPreferenceKey), recents.mid(0, kMaxRecents));
}
