#pragma once

#include <QString>

// Removes broken UTF-16 from a text before it is drawn: a high surrogate followed by a low one
// stays, every lone surrogate is dropped; nothing else changes (no trimming). Message texts,
// system messages and poll cards go through it.
[[nodiscard]] QString sanitizeDisplayText(const QString &text);
