/*
 * Turns the loosely typed interests answer into a checked value, or none. Absent or null fields
 * keep their defaults, while a field of the wrong kind rejects the whole answer.
 */
#include "features/world_feed/world_interests.h"

#include <cmath>

namespace {

bool interestsIsList(const QVariant &value)
{
    return value.typeId() == QMetaType::QVariantList;
}

} // namespace

std::optional<WorldInterestsAsk> WorldInterestsAsk::fromAnswer(const QVariantMap &answer)
{
    const QVariant needs = answer.value(QStringLiteral("needs_onboarding"));
    // The type is tested first because toBool() would also accept 1 or the text "true".
    if (needs.typeId() != QMetaType::Bool || !needs.toBool())
        return std::nullopt;
    WorldInterestsAsk ask;
    const QVariant catalog = answer.value(QStringLiteral("catalog"));
    if (catalog.isValid() && !catalog.isNull()) {
        if (!interestsIsList(catalog))
            return std::nullopt;
        for (const QVariant &entry : catalog.toList()) {
            // One odd entry is skipped without losing the remaining topics.
            if (entry.typeId() != QMetaType::QVariantMap)
                continue;
            const QVariantMap topic = entry.toMap();
            const QString id = topic.value(QStringLiteral("id")).toString();
            const QVariant label = topic.value(QStringLiteral("label"));
            // Only a missing or null label falls back to the id; an empty text stays as the label.
            ask.catalog.append({id, label.isValid() && !label.isNull() ? label.toString() : id});
        }
    }
    const QVariant minimum = answer.value(QStringLiteral("min_required"));
    if (minimum.isValid() && !minimum.isNull()) {
        const int kind = minimum.typeId();
        if (kind != QMetaType::Double && kind != QMetaType::Int && kind != QMetaType::LongLong)
            return std::nullopt;
        // Fractions are cut towards zero, so 2.9 asks for 2.
        ask.minRequired = static_cast<int>(std::trunc(minimum.toDouble()));
    }
    const QVariant selected = answer.value(QStringLiteral("selected"));
    if (selected.isValid() && !selected.isNull()) {
        if (!interestsIsList(selected))
            return std::nullopt;
        // Comparing by text turns [5, "5", 7] into "5", "7", with the first occurrence keeping its
        // place.
        for (const QVariant &id : selected.toList())
            if (!ask.selected.contains(id.toString()))
                ask.selected.append(id.toString());
    }
    return ask;
}
