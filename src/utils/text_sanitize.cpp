#include "utils/text_sanitize.h"

#include "utils/display_text.h"

QString sanitizeDisplayText(const QString &text, const QString &fallback)
{
    const QString clean = sanitizeDisplayText(text).trimmed();
    return clean.isEmpty() ? fallback : clean;
}
