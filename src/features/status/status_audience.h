#pragma once

#include <QString>

#include <optional>

// Who may see the user's statuses. The service names these choices in two vocabularies: a
// posted status and the status privacy preset say "contacts", "contacts_except",
// "only_share_with" (or "everyone"); the privacy settings record says "my_contacts",
// "my_contacts_except", "only_share_with". Every reader accepts both and each writer writes its
// own words, so a choice made in the composer and one made in the settings stay one choice.
enum class StatusAudience { everyone, contacts, contactsExcept, onlyShareWith };

namespace StatusAudiences {
// The audience a stored value names, in either vocabulary; none for any other value.
[[nodiscard]] std::optional<StatusAudience> parse(const QString &value);
// The word of a posted status and of the status privacy preset.
[[nodiscard]] QString postValue(StatusAudience audience);
// The word of the privacy settings record.
[[nodiscard]] QString settingsValue(StatusAudience audience);
} // namespace StatusAudiences
