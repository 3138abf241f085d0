#pragma once

#include "core/media/document_tile_files.h"
#include "core/models/message.h"
#include "core/providers/provider_container.h"

#include <QCoroTask>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QString>

#include <memory>
#include <optional>

class ApiService;
class DownloadPathService;
class PdfPreviewRenderer;

// The download state of every document tile of the chat screens, kept apart from the tiles so a
// history rebuilt row by row keeps it. A tile is named by a key of its own (two tiles of the
// same file share the remembered path, not their download). Files go to one folder under a
// name that can never leave it, never replacing a file; where each went is remembered by the
// attachment's URL (DownloadPathService), and a remembered copy that was deleted is forgotten
// on the next look.
//
// UI thread only. `changed(key)` follows every change of a tile's state. The services given
// must outlive it.
class DocumentDownloads : public DocumentTileFiles {
    Q_OBJECT
public:
    static constexpr int kPreviewWidth = 320;
    static constexpr int kPreviewHeight = 420;

    DocumentDownloads(ApiService &api, DownloadPathService &paths, PdfPreviewRenderer &pdf, QString folder, QObject *parent = nullptr);
    ~DocumentDownloads() override;

    [[nodiscard]] QString folder() const { return _folder; }
    [[nodiscard]] DocumentTileState state(const QString &tileKey) const override { return _states.value(tileKey); }

    // Looks for the saved copy (and renders a saved PDF's first page) unless a look runs.
    void refresh(QString tileKey, MessageAttachment attachment) override;
    // The saved copy of the attachment, when it still exists; a remembered path whose file is
    // gone is forgotten.
    [[nodiscard]] QCoro::Task<std::optional<QString>> resolveLocalPath(MessageAttachment attachment) override;
    // Downloads to a free path in the folder, remembers it and refreshes the tile; returns the
    // path. Fails with the cause; nothing is remembered then. Refuses a second download of the
    // same tile while one runs ("A download is already running").
    [[nodiscard]] QCoro::Task<QString> download(QString tileKey, MessageAttachment attachment) override;

private:
    QCoro::Task<> load(QString tileKey, MessageAttachment attachment);
    void update(const QString &tileKey, const std::function<void(DocumentTileState &)> &change);

    ApiService &_api;
    DownloadPathService &_paths;
    PdfPreviewRenderer &_pdf;
    QString _folder;
    QHash<QString, DocumentTileState> _states;
    QSet<QString> _loading;
    QSet<QString> _lookAgain;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

// The documents folder's "Downloads/Corvessa".
extern const Provider<DocumentDownloads> documentDownloadsProvider;
