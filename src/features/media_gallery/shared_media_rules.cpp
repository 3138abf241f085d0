/*
 * Works out, without any state, how a shared file is labelled and drawn in a list, which addresses
 * may be opened, and what message surrounds a file opened on its own.
 */
#include "features/media_gallery/shared_media_rules.h"

namespace SharedMediaRules {

DocumentIcon documentIcon(const QString &mimeType)
{
    const auto has = [&](const char *part) { return mimeType.contains(QLatin1String(part)); };
    if (has("pdf"))
        return DocumentIcon::pdf;
    if (has("word") || has("document"))
        return DocumentIcon::textDocument;
    if (has("sheet") || has("excel"))
        return DocumentIcon::tableChart;
    if (has("presentation") || has("powerpoint"))
        return DocumentIcon::slideshow;
    if (mimeType.startsWith(QLatin1String("text/")))
        return DocumentIcon::article;
    return DocumentIcon::genericFile;
}

QString documentTitle(const MessageAttachment &attachment)
{
    // Only a missing name falls through to the address; one that is present but empty is returned
    // as it is.
    if (attachment.originalName)
        return *attachment.originalName;
    // For "files/b.pdf?x=1" the last section is "b.pdf?x=1", and cutting at the question mark
    // leaves "b.pdf".
    QString last = attachment.url.section(u'/', -1);
    if (const qsizetype query = last.indexOf(u'?'); query >= 0)
        last.truncate(query);
    return last;
}

QString photoSource(const MessageAttachment &attachment)
{
    return attachment.compressedUrl.value_or(attachment.url);
}

std::optional<QUrl> openableWebAddress(const QString &text)
{
    // Strict mode makes malformed text invalid instead of repairing it. The host check is needed
    // as well, because relative text such as "page.html" parses as a valid URL.
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return std::nullopt;
    const QString scheme = url.scheme().toLower();
    if (scheme != u"http" && scheme != u"https")
        return std::nullopt;
    return url;
}

Message placeholderMessage(const MessageAttachment &attachment, const QDateTime &now)
{
    Message m;
    // The id is borrowed from the attachment, so it does not identify a message in the chat.
    m.id = attachment.id;
    m.senderId = 0;
    m.createdAt = ChatDateTime(now.toLocalTime());
    m.attachments = {attachment};
    return m;
}

} // namespace SharedMediaRules
