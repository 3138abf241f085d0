#pragma once

#include "core/providers/provider_container.h"

#include <QCoroTask>
#include <QString>

class ApiService;
class Clock;

// Saves a conversation's text export as "corvessa_export_<id>_<yyyy-MM-ddTHH-mm-ss>.txt" (local
// time of the export) in the "Downloads" folder of the documents directory, made with its
// parents when missing and replacing a file of the same name. What is written is the chat's text
// as ConversationExportText reads it from the answer, as UTF-8, never the JSON around it (an
// empty chat gives an empty file; an answer without `data` is a failure).
// Every failure is a CorvessaException "Failed to export chat: <cause>". UI thread only; the
// client and clock must outlive it.
class ConversationExporter {
public:
    ConversationExporter(ApiService &api, Clock &clock, QString documentsDirectory)
        : _api(api), _clock(clock), _documentsDirectory(std::move(documentsDirectory))
    {
    }

    // Completes with the file's name (not its path).
    [[nodiscard]] QCoro::Task<QString> exportConversation(qint64 conversationId);

    [[nodiscard]] static QString fileName(qint64 conversationId, const QDateTime &localTime);

private:
    ApiService &_api;
    Clock &_clock;
    QString _documentsDirectory;
};

extern const Provider<ConversationExporter> conversationExporterProvider;
