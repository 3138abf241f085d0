#pragma once

#include "core/media/document_tile_files.h"
#include "widgets/history/message_attachment_section.h"

#include <QFont>
#include <QMetaObject>

#include <optional>

// A file that is no picture, video or audio: its type icon, shortened name and subtitle, and one
// action ("Download", the percentage while downloading, "Open" once saved); a saved PDF shows
// its first page above. The download state lives in DocumentTileFiles under this tile's key, so
// it outlasts the row. Right-click offers Open or Download, and for a saved file "Show in
// folder" and "Download again".
class DocumentAttachmentTile final : public AttachmentTile {
public:
    static constexpr double kPadding = 12;
    static constexpr double kIconBox = 40;
    static constexpr double kPreviewHeight = 190;
    static constexpr double kProgressGap = 8;
    static constexpr double kProgressHeight = 4;

    DocumentAttachmentTile(MessageAttachment attachment, const MediaTileServices *services, QString tileKey);
    ~DocumentAttachmentTile() override;

    [[nodiscard]] const QString &tileKey() const { return _tileKey; }
    [[nodiscard]] DocumentTileState state() const;
    [[nodiscard]] QString displayName() const { return _displayName; }
    [[nodiscard]] QString subtitle() const;
    // "Open", "Download" or the percentage.
    [[nodiscard]] QString actionText() const;

    [[nodiscard]] QSizeF layout(double contentWidth) override;
    void paint(QPainter &painter, const QRectF &box, const HistoryPaintContext &context, const MessageBubbleStyle &style) const override;
    [[nodiscard]] HistoryHit hitTest(QPointF local, const QSizeF &size) const override;
    void activate(const HistoryHit &hit, const AttachmentTileActions &actions) override;
    bool openMenu(const AttachmentTileActions &actions) override;
    void setChangeNotifier(ChangeNotifier notify) override;

private:
    // The texts of the tile's row as paint draws them, each made again only when what it shows
    // changes: the action with the state, the name with the room left for it, the subtitle with
    // that room and the page count.
    struct Face {
        QString action;
        double actionTextWidth = 0;
        double textWidth = -1;
        std::optional<int> pageCount;
        QString name; // cut to the room left for it
        QString subtitle;
        double nameHeight = 0;
        double subtitleHeight = 0;
    };

    [[nodiscard]] bool showsPreview(const DocumentTileState &s) const;
    [[nodiscard]] QRectF folderRect(const QSizeF &size, const DocumentTileState &s, double actionTextWidth) const;
    [[nodiscard]] const Face &face(double width, const DocumentTileState &s) const;

    const MediaTileServices *_services = nullptr;
    QString _tileKey;
    QString _displayName;
    MessageAttachmentRules::DocumentType _type;
    bool _pdf = false;
    QMetaObject::Connection _watch;
    mutable Face _face;
};

// The tile's actions, as the screen runs them: asking, toasts and the file manager. Every step
// after a wait checks that `widget` still lives.
namespace DocumentTileActions {
// Opens the saved copy, or downloads the file (asking first when a saved copy exists).
void tap(const MessageAttachment &attachment, const QString &tileKey, const MediaTileServices &services, QWidget *widget);
// Downloads; without `forceNewCopy` a saved copy is offered in a dialog first.
[[nodiscard]] QCoro::Task<> downloadFile(MessageAttachment attachment, QString tileKey, MediaTileServices services, QWidget *widget,
                                         bool forceNewCopy);
// Opens the file in the application the desktop pairs with it; "File does not exist: <path>"
// when it is gone.
void openFile(const QString &path, const MediaTileServices &services, QWidget *widget);
void showInFolder(const QString &path, const MediaTileServices &services);
} // namespace DocumentTileActions
