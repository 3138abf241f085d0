/*
 * Fetches a conversation's export, picks the chat text out of the answer and writes it to disk,
 * all in one coroutine. The folder is made and the name built only after the answer is read, so a
 * failed request leaves nothing on disk.
 */
#include "features/chats/conversation_exporter.h"

#include "core/api/api_service.h"
#include "core/async/clock.h"
#include "core/async/exceptions.h"
#include "data/chats/conversation_export_text.h"

#include <QDir>
#include <QSaveFile>

QString ConversationExporter::fileName(qint64 conversationId, const QDateTime &localTime)
{
    return QStringLiteral("corvessa_export_%1_%2.txt").arg(conversationId).arg(localTime.toString(QStringLiteral("yyyy-MM-ddTHH-mm-ss")));
}

QCoro::Task<QString> ConversationExporter::exportConversation(qint64 conversationId)
{
    std::exception_ptr failure;
    try {
        const ApiResponse response = co_await _api.exportConversation(conversationId);
        // The file holds the chat's text, read as the chat's export dialog reads it; the envelope
        // around it is the service's business.
        const QString content = ConversationExportText::fromAnswer(response.data);
        const QString folder = _documentsDirectory + QStringLiteral("/Downloads");
        if (!QDir().mkpath(folder))
            throw CorvessaException(QStringLiteral("Cannot create ") + folder);
        const QString name = fileName(conversationId, _clock.now().toLocalTime());
        QSaveFile file(folder + u'/' + name);
        // An empty chat writes 0 bytes, so only a negative count is a failure. QSaveFile writes to
        // a temporary file until commit, so a failure here leaves an earlier file of the same name
        // untouched.
        if (!file.open(QIODevice::WriteOnly) || file.write(content.toUtf8()) < 0 || !file.commit())
            throw CorvessaException(file.errorString());
        co_return name;
    } catch (...) {
        failure = std::current_exception();
    }
    throw RepositoryException(QStringLiteral("export chat"), describeException(failure));
}
