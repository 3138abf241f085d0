#pragma once

#include "features/contacts/vask_contact.h"

#include <QList>
#include <QString>

#include <optional>

// How the share-contact picker names, sorts and finds directory contacts. Pure functions.
namespace ShareContactSearch {
// The contact's display name, else the registered user's name, else its phone (each trimmed and
// used when not blank), else "Unknown".
[[nodiscard]] QString displayName(const VaskContact &contact);
// The registered user's phone when not blank, else the contact's own, trimmed; none without one.
[[nodiscard]] std::optional<QString> phone(const VaskContact &contact);
// Sorts by the lower-cased display name in plain character-code order (stable).
void sortByName(QList<VaskContact> &contacts);
// `query` is already trimmed and lower-cased. Empty: everything. With a digit in it: the
// contacts whose phone digits hold the query's digits (names are not searched). Otherwise the
// contacts whose lower-cased display name or phone holds it.
[[nodiscard]] QList<VaskContact> filter(const QList<VaskContact> &contacts, const QString &query);
} // namespace ShareContactSearch
