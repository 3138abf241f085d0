#pragma once

#include "core/models/message.h"

#include <QDateTime>
#include <QString>
#include <QUrl>

#include <optional>

// The decisions of the shared-media screen's lists and cells.
namespace SharedMediaRules {

enum class DocumentIcon { pdf, textDocument, tableChart, slideshow, article, genericFile };
// By the MIME type, first match wins: "pdf"; "word" or "document"; "sheet" or "excel";
// "presentation" or "powerpoint"; a "text/" type; anything else.
[[nodiscard]] DocumentIcon documentIcon(const QString &mimeType);
// `original_name`, else the text after the address's last "/" cut before its first "?".
[[nodiscard]] QString documentTitle(const MessageAttachment &attachment);
// What a photo cell shows: `compressed_url`, else `url`.
[[nodiscard]] QString photoSource(const MessageAttachment &attachment);
// The web page a document or link row may open: an http or https address that parses; none for
// anything else (other schemes from a chat are never handed to the desktop).
[[nodiscard]] std::optional<QUrl> openableWebAddress(const QString &text);
// The message the viewer shows around a file opened from the screen: the file's id, no sender,
// sent `now`, the file alone.
[[nodiscard]] Message placeholderMessage(const MessageAttachment &attachment, const QDateTime &now);

} // namespace SharedMediaRules
