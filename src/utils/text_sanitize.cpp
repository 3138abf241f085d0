/*
 * Cuts before cleaning, so a huge name costs little, and trims last.
 */
#include "utils/text_sanitize.h"

#include "utils/display_text.h"
#include "utils/text_cap.h"

QString sanitizeDisplayText(const QString &text, const QString &fallback)
{
    const QString clean = sanitizeDisplayText(capLineText(text)).trimmed();
    return clean.isEmpty() ? fallback : clean;
}
