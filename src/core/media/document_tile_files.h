#pragma once

#include "core/models/message.h"

#include <QCoroTask>
#include <QImage>
#include <QObject>
#include <QString>

#include <optional>

// What a document tile shows of its file: the saved copy, and for a saved PDF a picture of page
// 1 with the page count.
struct DocumentTileState {
    bool loaded = false;                // the saved copy has been looked for at least once
    std::optional<QString> localPath;   // the saved copy, when it still exists
    QImage pdfPreview;                  // null unless a saved PDF rendered
    std::optional<int> pdfPageCount;
    bool downloading = false;
    double progress = 0;                // received ÷ total of the running download, 0 before the first report
    [[nodiscard]] bool isDownloaded() const { return localPath.has_value(); }
};

// Where the history's document tiles keep and fetch their files, named by a key of each tile's
// own. The painted tiles see only this; the program's downloads implement it. UI thread only;
// `changed(key)` follows every change of a tile's state.
class DocumentTileFiles : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    [[nodiscard]] virtual DocumentTileState state(const QString &tileKey) const = 0;
    // Looks for the saved copy (and renders a saved PDF's first page) unless a look runs.
    virtual void refresh(QString tileKey, MessageAttachment attachment) = 0;
    // The saved copy of the attachment, when it still exists.
    [[nodiscard]] virtual QCoro::Task<std::optional<QString>> resolveLocalPath(MessageAttachment attachment) = 0;
    // Downloads the file; returns its path. Fails with the cause.
    [[nodiscard]] virtual QCoro::Task<QString> download(QString tileKey, MessageAttachment attachment) = 0;

Q_SIGNALS:
    void changed(const QString &tileKey);
};
