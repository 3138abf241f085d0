/*
 * Translates between the audience enum and its stored words through one table, which both
 * directions search from the top, so a new audience needs a single new row.
 */
#include "features/status/status_audience.h"

#include <array>

namespace {

struct AudienceWords {
    StatusAudience audience;
    const char *post;
    const char *settings;
};

constexpr std::array<AudienceWords, 4> kAudienceWords{{
    {StatusAudience::everyone, "everyone", "everyone"},
    {StatusAudience::contacts, "contacts", "my_contacts"},
    {StatusAudience::contactsExcept, "contacts_except", "my_contacts_except"},
    {StatusAudience::onlyShareWith, "only_share_with", "only_share_with"},
}};

const AudienceWords &wordsOf(StatusAudience audience)
{
    // A value outside the enum finds no row and falls back to the first one, "everyone"; the order
    // of the table therefore matters.
    for (const AudienceWords &words : kAudienceWords)
        if (words.audience == audience)
            return words;
    return kAudienceWords.front();
}

} // namespace

std::optional<StatusAudience> StatusAudiences::parse(const QString &value)
{
    // Matching is exact and case-sensitive. "my_contacts" and "contacts" both give contacts, and
    // postValue() then turns either into "contacts".
    for (const AudienceWords &words : kAudienceWords)
        if (value == QLatin1String(words.post) || value == QLatin1String(words.settings))
            return words.audience;
    return std::nullopt;
}

QString StatusAudiences::postValue(StatusAudience audience)
{
    return QString::fromLatin1(wordsOf(audience).post);
}

QString StatusAudiences::settingsValue(StatusAudience audience)
{
    return QString::fromLatin1(wordsOf(audience).settings);
}
