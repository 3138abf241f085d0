#include "features/chats/media/message_media_downloads.h"

#include "core/async/exceptions.h"
#include "core/models/message_attachment_rules.h"
#include "services/download_path_service.h"
#include "utils/desktop_file_actions.h"

#include <QCoroNetworkReply>
#include <QDir>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QSaveFile>

#include <memory>

namespace {

// Fetches `url` into `target` (written whole or not at all); throws with the cause.
QCoro::Task<> fetchTo(QNetworkAccessManager &network, QUrl url, QString target)
{
    if (!url.isValid() || (url.scheme() != u"http" && url.scheme() != u"https"))
        throw CorvessaException(QStringLiteral("Not a web address: ") + url.toString());
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> reply(network.get(QNetworkRequest(url)),
                                                                     [](QNetworkReply *r) { r->deleteLater(); });
    co_await qCoro(reply.get()).waitForFinished();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() != QNetworkReply::NoError || status < 200 || status > 299)
        throw CorvessaException(status > 0 ? QStringLiteral("HTTP %1").arg(status) : reply->errorString());
    QSaveFile file(target);
    if (!file.open(QIODevice::WriteOnly) || file.write(reply->readAll()) < 0 || !file.commit())
        throw CorvessaException(QStringLiteral("Cannot write ") + target + QStringLiteral(": ") + file.errorString());
}

} // namespace

QString messageMediaFileName(const MessageAttachment &attachment)
{
    QString name = attachment.originalName.value_or(QString());
    if (!name.trimmed().isEmpty())
        name = name.section(QRegularExpression(QStringLiteral("[/\\\\]")), -1);
    else
        name.clear();
    if (name.isEmpty() || name == u"." || name == u"..")
        return QStringLiteral("corvessa_") + QString::number(attachment.id) + MessageAttachmentRules::extensionForAttachment(attachment);
    return name;
}

QCoro::Task<MessageMediaDownloadResult> MessageMediaDownloads::download(QList<MessageAttachment> attachments)
{
    MessageMediaDownloadResult result;
    result.total = static_cast<int>(attachments.size());
    if (attachments.isEmpty())
        co_return result;
    if (!QDir().mkpath(_folder))
        throw CorvessaException(QStringLiteral("Cannot create the folder ") + _folder);
    QNetworkAccessManager network;
    for (const MessageAttachment &attachment : attachments) {
        const std::optional<QString> remembered = co_await _paths.getDownloadPath(attachment.url);
        if (remembered && QFileInfo::exists(*remembered)) {
            result.lastSavedPath = remembered;
            ++result.handled;
            continue;
        }
        const QString target = DesktopFileActions::uniqueDownloadPath(_folder + u'/' + messageMediaFileName(attachment));
        co_await fetchTo(network, QUrl(MessageAttachmentRules::mediaSource(attachment)), target);
        co_await _paths.saveDownloadPath(attachment.url, target);
        result.lastSavedPath = target;
        ++result.handled;
    }
    co_return result;
}
