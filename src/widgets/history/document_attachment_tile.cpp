/*
 * Shows a document attachment as a tile with type icon, name, subtitle and an action, and carries
 * out opening, downloading and showing in the folder. The download state lives in
 * DocumentTileFiles under the tile's key; layout, painting, hit testing and clicks each read it
 * afresh, and its changed signal makes the tile notify its owner. A click goes from hitTest to
 * activate and on to DocumentTileActions, which the context menu also uses. Those actions work on
 * copies and guarded pointers, because they can outlast the tile and the widget.
 */
#include "widgets/history/document_attachment_tile.h"

#include "core/async/exceptions.h"
#include "core/async/launch.h"
#include "platform/files/url_opener.h"
#include "utils/desktop_file_actions.h"
#include "utils/file_base_name.h"
#include "widgets/centred_modal.h"
#include "widgets/desktop_alert_card.h"
#include "widgets/desktop_glass_context_menu.h"
#include "widgets/desktop_typography.h"
#include "widgets/history/bubble_glyph_cache.h"
#include "widgets/history/message_bubble_style.h"
#include "widgets/kept_lines.h"
#include "widgets/snackbar_helper.h"

#include <QFileInfo>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>

#include <cmath>

using namespace MessageAttachmentRules;

namespace {

const QColor kGreen = QColor::fromRgba(0xFF008069);
constexpr double kActionIcon = 20;
constexpr double kFolderIcon = 18;
constexpr double kFolderButton = 28;
constexpr int kSavedToastMs = 5000;

QFont nameFont()
{
    QFont font;
    font.setPixelSize(14);
    font.setWeight(QFont::Medium);
    return font;
}

QFont subtitleFont()
{
    QFont font;
    font.setPixelSize(12);
    return font;
}

QFont actionFont()
{
    QFont font;
    font.setPixelSize(12);
    font.setWeight(QFont::Medium);
    return font;
}

BubbleGlyph glyphFor(DocumentType type)
{
    switch (type) {
    case DocumentType::Pdf:
        return BubbleGlyph::pdfDocument;
    case DocumentType::Text:
        return BubbleGlyph::textDocument;
    case DocumentType::Sheet:
        return BubbleGlyph::tableChart;
    case DocumentType::Other:
        break;
    }
    // Reached by Other and by any value without a case, so an unknown type still gets an icon.
    return BubbleGlyph::genericFile;
}

QPixmap menuIcon(BubbleGlyph glyph, const QColor &color)
{
    // 36 device pixels at a ratio of 2 make 18 × 18 logical units, the size drawn below.
    QPixmap pixmap(36, 36);
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    BubbleGlyphs::paint(painter, glyph, QRectF(0, 0, 18, 18), color);
    return pixmap;
}

QString actionLabelFor(const DocumentTileState &s)
{
    // Tested before isDownloaded, so fetching another copy of a saved file shows its progress and
    // not "Open". A progress of 0.426 reads "43%".
    if (s.downloading)
        return QString::number(std::lround(s.progress * 100)) + u'%';
    return s.isDownloaded() ? QStringLiteral("Open") : QStringLiteral("Download");
}

} // namespace

// ---- The tile ----

DocumentAttachmentTile::DocumentAttachmentTile(MessageAttachment attachment, const MediaTileServices *services, QString tileKey)
    : AttachmentTile(std::move(attachment)), _services(services), _tileKey(std::move(tileKey)), _displayName(documentDisplayName(_attachment)),
      _type(documentType(_attachment)), _pdf(isPdf(_attachment))
{
}

DocumentAttachmentTile::~DocumentAttachmentTile()
{
    // The connection's context is the documents object and its lambda holds this tile's raw
    // pointer. Without the disconnect, a later change would call into a destroyed tile.
    QObject::disconnect(_watch);
}

void DocumentAttachmentTile::setChangeNotifier(ChangeNotifier notify)
{
    AttachmentTile::setChangeNotifier(std::move(notify));
    // Drops the earlier connection, so setting a notifier again doesn't leave two of them firing
    // for one change.
    QObject::disconnect(_watch);
    DocumentTileFiles *documents = _services ? _services->documents : nullptr;
    if (!documents)
        return;
    // The signal serves all tiles, hence the key check. this-> is needed because the parameter,
    // already moved from, hides the member of the same name. Connecting before the refresh below
    // lets a change it announces reach the tile.
    _watch = QObject::connect(documents, &DocumentTileFiles::changed, documents, [this](const QString &key) {
        if (key == _tileKey)
            this->notify(true);
    });
    // The saved copy may have come or gone since the tile was last built.
    documents->refresh(_tileKey, _attachment);
}

DocumentTileState DocumentAttachmentTile::state() const
{
    // Without services the tile works from a default-constructed state, so callers needn't check
    // for null.
    return _services && _services->documents ? _services->documents->state(_tileKey) : DocumentTileState{};
}

bool DocumentAttachmentTile::showsPreview(const DocumentTileState &s) const
{
    return _pdf && s.isDownloaded() && !s.pdfPreview.isNull();
}

QString DocumentAttachmentTile::subtitle() const
{
    const DocumentTileState s = state();
    // The page count is passed on only while the preview shows, the same condition that face uses
    // for the painted subtitle.
    return documentSubtitle(_attachment, showsPreview(s) ? s.pdfPageCount : std::nullopt);
}

QString DocumentAttachmentTile::actionText() const
{
    return actionLabelFor(state());
}

QSizeF DocumentAttachmentTile::layout(double contentWidth)
{
    const DocumentTileState s = state();
    // The parts added here are the ones paint stacks from top to bottom: preview strip, padded
    // icon row, progress bar. Change both together, or content will overrun the tile or leave a
    // gap.
    double height = 2 * kPadding + kIconBox;
    if (showsPreview(s))
        height += kPreviewHeight;
    if (s.downloading)
        height += kProgressGap + kProgressHeight;
    return {contentWidth, height};
}

QRectF DocumentAttachmentTile::folderRect(const QSizeF &size, const DocumentTileState &s, double actionTextWidth) const
{
    // The result is relative to the tile's top left corner, and only the width of size is read.
    // With action text 60 wide, the action takes 60 + 4 + 20 = 84, so the button starts 84 + 28 =
    // 112 plus the padding in from the right edge.
    const double top = (showsPreview(s) ? kPreviewHeight : 0) + kPadding + (kIconBox - kFolderButton) / 2;
    const double actionW = actionTextWidth + 4 + kActionIcon;
    return {size.width() - kPadding - actionW - kFolderButton, top, kFolderButton, kFolderButton};
}

const DocumentAttachmentTile::Face &DocumentAttachmentTile::face(double width, const DocumentTileState &s) const
{
    // The kept face is updated in place and returned by reference, so a later call can change what
    // an earlier caller still holds. Only the parts whose inputs changed are measured again, which
    // matters as a running animation repaints often.
    Face &face = _face;
    if (const QString label = actionLabelFor(s); face.action != label) {
        face.action = label;
        // Rounded up to whole units, so a new percentage of nearly the same width often leaves
        // textWidth as it was and the name needn't be elided again.
        face.actionTextWidth = std::ceil(shapedWidth(label, actionFont()));
    }
    // The name and subtitle run from the type icon to the action, or to the folder button before it.
    const double textLeft = kPadding + kIconBox + 12;
    double textRight = width - kPadding - kActionIcon - 4 - face.actionTextWidth - 8;
    // The same condition decides in paint and hitTest whether the folder button is there; all
    // three have to agree, or the text would run under the button.
    if (s.isDownloaded() && !s.downloading)
        textRight = folderRect(QSizeF(width, 0), s, face.actionTextWidth).left() - 4;
    // In a very narrow tile the right edge can fall left of the text's start; the floor of 1 keeps
    // the width positive for eliding.
    const double textWidth = std::max(1.0, textRight - textLeft);
    const std::optional<int> pageCount = showsPreview(s) ? s.pdfPageCount : std::nullopt;
    // True for any change of width, wider as well as narrower. Comparing doubles exactly works
    // here because the same inputs give the same result.
    const bool narrowed = textWidth != face.textWidth;
    if (narrowed) {
        const QFont font = nameFont();
        face.name = QFontMetricsF(font).elidedText(_displayName, Qt::ElideRight, textWidth);
        face.nameHeight = DesktopTypography::lineHeight(font);
    }
    if (narrowed || pageCount != face.pageCount) {
        const QFont font = subtitleFont();
        face.subtitle = QFontMetricsF(font).elidedText(documentSubtitle(_attachment, pageCount), Qt::ElideRight, textWidth);
        face.subtitleHeight = DesktopTypography::lineHeight(font);
    }
    // Stored only now, since the tests above compare against the previous values.
    face.textWidth = textWidth;
    face.pageCount = pageCount;
    return face;
}

void DocumentAttachmentTile::paint(QPainter &painter, const QRectF &box, const HistoryPaintContext &context, const MessageBubbleStyle &style) const
{
    Q_UNUSED(style);
    const DocumentTileState s = state();
    const Face &look = face(box.width(), s);
    const bool dark = context.dark;
    painter.save();
    QPainterPath shape;
    shape.addRoundedRect(box, 8, 8);
    // Intersecting keeps whatever clip the caller had set, and rounds the corners of the preview
    // and the background alike.
    painter.setClipPath(shape, Qt::IntersectClip);
    painter.fillRect(box, QColor::fromRgba(0x0D000000));
    double top = box.top();
    if (showsPreview(s)) {
        const QRectF strip(box.left(), top, box.width(), kPreviewHeight);
        painter.fillRect(strip, dark ? QColor::fromRgba(0xFF2A3942) : QColor::fromRgba(0xFFEEEEEE));
        // Covering the strip, anchored at the top of the page.
        const QSizeF scaled = QSizeF(s.pdfPreview.size()).scaled(strip.size(), Qt::KeepAspectRatioByExpanding);
        painter.save();
        painter.setClipRect(strip, Qt::IntersectClip);
        // A 600 × 800 page over a strip 300 wide and under 400 high is scaled to 300 × 400; the
        // clip cuts off what hangs below the strip.
        painter.drawImage(QRectF(QPointF(strip.center().x() - scaled.width() / 2, strip.top()), scaled), s.pdfPreview);
        painter.restore();
        top += kPreviewHeight;
    }
    const QColor typeColor = documentTypeColor(_type);
    const QRectF iconBox(box.left() + kPadding, top + kPadding, kIconBox, kIconBox);
    QColor iconBack = typeColor;
    iconBack.setAlphaF(0.2F);
    painter.setPen(Qt::NoPen);
    painter.setBrush(iconBack);
    painter.drawRoundedRect(iconBox, 8, 8);
    BubbleGlyphCache::paint(painter, glyphFor(_type), iconBox.adjusted(8, 8, -8, -8), typeColor);

    // The trailing row: folder button (saved only), the action text and its icon.
    const double rowMid = iconBox.center().y();
    // The action is placed from the right edge inwards with the same gaps as in folderRect, so the
    // button found by hitTest is the one seen here.
    const QRectF actionIcon(box.right() - kPadding - kActionIcon, rowMid - kActionIcon / 2, kActionIcon, kActionIcon);
    const QRectF actionRect(actionIcon.left() - 4 - look.actionTextWidth, rowMid - 10, look.actionTextWidth + 1, 20);
    painter.setPen(kGreen);
    drawShapedLine(painter, actionRect, Qt::AlignRight, look.action, actionFont());
    const BubbleGlyph actionGlyph = s.downloading ? BubbleGlyph::downloading : s.isDownloaded() ? BubbleGlyph::openInNew : BubbleGlyph::download;
    BubbleGlyphCache::paint(painter, actionGlyph, actionIcon, kGreen);
    if (s.isDownloaded() && !s.downloading) {
        // folderRect knows nothing of where the tile sits, so its result is moved to the box's
        // corner.
        const QRectF folder = folderRect(box.size(), s, look.actionTextWidth).translated(box.topLeft());
        BubbleGlyphCache::paint(painter, BubbleGlyph::folder,
                                QRectF(folder.center() - QPointF(kFolderIcon / 2, kFolderIcon / 2), QSizeF(kFolderIcon, kFolderIcon)),
                                dark ? QColor::fromRgba(0xFF8696A0) : QColor::fromRgba(0xFF667781));
    }

    const double textLeft = iconBox.right() + 12;
    // Name and subtitle are centred as one block: with heights 20 and 16 it starts 18 above the
    // middle of the row.
    const double textTop = rowMid - (look.nameHeight + look.subtitleHeight) / 2;
    painter.setPen(dark ? QColor::fromRgba(0xFFE9EDEF) : QColor::fromRgba(0xFF111B21));
    // The rectangle needs no width: the text is left-aligned and face has already elided it.
    drawShapedLine(painter, QRectF(textLeft, textTop, 0, look.nameHeight), Qt::AlignLeft, look.name, nameFont());
    painter.setPen(dark ? QColor::fromRgba(0xFF8696A0) : QColor::fromRgba(0xFF667781));
    drawShapedLine(painter, QRectF(textLeft, textTop + look.nameHeight, 0, look.subtitleHeight), Qt::AlignLeft, look.subtitle, subtitleFont());

    if (s.downloading) {
        const QRectF track(box.left() + kPadding, iconBox.bottom() + kProgressGap, box.width() - 2 * kPadding, kProgressHeight);
        painter.setPen(Qt::NoPen);
        painter.setBrush(dark ? QColor::fromRgba(0xFF2A3942) : QColor::fromRgba(0xFFE0E0E0));
        painter.drawRoundedRect(track, 2, 2);
        painter.setBrush(kGreen);
        if (s.progress > 0) {
            // Capped at the full track, so a report above 1 can't draw past its end.
            painter.drawRoundedRect(QRectF(track.topLeft(), QSizeF(track.width() * std::min(1.0, s.progress), track.height())), 2, 2);
        } else {
            // Before the first report the bar runs endlessly.
            const double w = track.width() / 3;
            // The bar is a third of the track and travels over the rest: on a track of 300 it is
            // 100 wide and starts at 0, 100 or 200 for a phase of 0, 0.5 or 1.
            painter.drawRoundedRect(QRectF(track.left() + (track.width() - w) * context.animationPhase, track.top(), w, track.height()), 2, 2);
        }
    }
    painter.restore();
}

HistoryHit DocumentAttachmentTile::hitTest(QPointF local, const QSizeF &size) const
{
    const DocumentTileState s = state();
    // size has to be the one the tile was laid out with, as the button is placed from its right
    // edge. Every other point counts as the tile itself.
    if (s.isDownloaded() && !s.downloading && folderRect(size, s, face(size.width(), s).actionTextWidth).contains(local))
        return {HistoryHit::Kind::DocumentFolder, {}, -1, QStringLiteral("Show in folder")};
    return {HistoryHit::Kind::DocumentTile};
}

void DocumentAttachmentTile::activate(const HistoryHit &hit, const AttachmentTileActions &actions)
{
    if (!_services || !_services->documents)
        return;
    if (hit.kind == HistoryHit::Kind::DocumentFolder) {
        // The path is read at the moment of the click; if the saved copy has gone since the tile
        // was painted, nothing happens.
        if (const std::optional<QString> path = state().localPath)
            DocumentTileActions::showInFolder(*path, *_services);
        return;
    }
    DocumentTileActions::tap(_attachment, _tileKey, *_services, actions.widget);
}

bool DocumentAttachmentTile::openMenu(const AttachmentTileActions &actions)
{
    if (!_services || !_services->documents || !actions.widget)
        return false;
    const DocumentTileState s = state();
    // The menu's callbacks run after this function has returned, perhaps when the tile is gone.
    // They therefore capture these copies and a guarded widget pointer, never the tile.
    const MediaTileServices services = *_services;
    const MessageAttachment attachment = _attachment;
    const QString key = _tileKey;
    QPointer<QWidget> widget(actions.widget);
    QList<DesktopGlassMenuItem> items;
    const QColor iconColor = QColor::fromRgba(0xFF667781);
    // Holding iconColor by reference is fine because this helper is called only while the function
    // runs; the callbacks it stores don't use it.
    const auto item = [&iconColor](BubbleGlyph glyph, const QString &label, std::function<void()> onTap) {
        DesktopGlassMenuItem entry;
        entry.iconImage = menuIcon(glyph, iconColor);
        entry.label = label;
        entry.onTap = std::move(onTap);
        return entry;
    };
    // force skips the search for a saved copy and the question about it; the "Download again"
    // entry passes true, since the choice has been made.
    const auto download = [=](bool force) {
        if (widget)
            launchGuarded(DocumentTileActions::downloadFile(attachment, key, services, widget, force), QStringLiteral("Document download"));
    };
    if (s.isDownloaded()) {
        const QString path = *s.localPath;
        items.append(item(BubbleGlyph::openInNew, QStringLiteral("Open"), [=] {
            if (widget)
                DocumentTileActions::openFile(path, services, widget);
        }));
        items.append(item(BubbleGlyph::folder, QStringLiteral("Show in folder"), [=] { DocumentTileActions::showInFolder(path, services); }));
        items.append(item(BubbleGlyph::download, QStringLiteral("Download again"), [=] { download(true); }));
    } else {
        items.append(item(BubbleGlyph::download, QStringLiteral("Download"), [=] { download(false); }));
    }
    DesktopGlassContextMenu::open(actions.widget, actions.globalPos, items);
    return true;
}

// ---- Actions ----

namespace DocumentTileActions {

namespace {

// The values travel through the modal as plain ints, so they have to stay distinct.
enum class SavedCopyChoice { Cancel, ShowInFolder, DownloadAgain };

QCoro::Task<SavedCopyChoice> askAboutSavedCopy(QWidget *widget)
{
    auto *card = new DesktopAlertCard(QStringLiteral("File already downloaded"));
    card->addText(QStringLiteral("This file is already saved on your computer. You can open its folder or download another copy."));
    QPushButton *cancel = card->addButton(QStringLiteral("Cancel"), false);
    QPushButton *reveal = card->addButton(QStringLiteral("Show in folder"), false);
    QPushButton *again = card->addButton(QStringLiteral("Download again"), true);
    CentredModal *modal = CentredModal::open(widget, card);
    // With the modal as context, the connection goes when the modal does, and the captured pointer
    // isn't used after that.
    QObject::connect(cancel, &QPushButton::clicked, modal, [modal] { modal->finish(int(SavedCopyChoice::Cancel)); });
    QObject::connect(reveal, &QPushButton::clicked, modal, [modal] { modal->finish(int(SavedCopyChoice::ShowInFolder)); });
    QObject::connect(again, &QPushButton::clicked, modal, [modal] { modal->finish(int(SavedCopyChoice::DownloadAgain)); });
    const int answer = co_await qCoro(modal, &CentredModal::finished);
    // Only the two known positive answers are cast back; any other result, however the modal came
    // to finish, counts as Cancel.
    co_return answer == int(SavedCopyChoice::ShowInFolder) || answer == int(SavedCopyChoice::DownloadAgain) ? SavedCopyChoice(answer)
                                                                                                            : SavedCopyChoice::Cancel;
}

} // namespace

void showInFolder(const QString &path, const MediaTileServices &services)
{
    // The lambda captures nothing and takes its values as parameters, which are copied into the
    // coroutine's frame. Captures would live in the temporary lambda, which is gone once this
    // statement ends while the coroutine may still be waiting.
    if (services.fileActions)
        launchGuarded([](DesktopFileActions *actions, QString file) -> QCoro::Task<> { co_await actions->revealInFileManager(file); }(
                          services.fileActions, path),
                      QStringLiteral("Show in folder"));
}

void openFile(const QString &path, const MediaTileServices &services, QWidget *widget)
{
    const QFileInfo file(path);
    QString failure;
    // The first failure wins: a missing file is reported as such and never handed to the opener. A
    // missing opener gives the same message as one that refuses.
    if (!file.exists())
        failure = QStringLiteral("File does not exist: ") + file.absoluteFilePath();
    else if (!services.urlOpener || !services.urlOpener->openUrl(QUrl::fromLocalFile(file.absoluteFilePath())))
        failure = QStringLiteral("No application opens ") + file.fileName();
    if (!failure.isEmpty() && widget)
        SnackbarHelper::showError(widget, QStringLiteral("Failed to open file: ") + failure);
}

void tap(const MessageAttachment &attachment, const QString &tileKey, const MediaTileServices &services, QWidget *widget)
{
    // services.documents must not be null here; activate checks it before calling. A tap during a
    // download is ignored, so it can't start a second one.
    const DocumentTileState s = services.documents->state(tileKey);
    if (s.downloading)
        return;
    if (s.isDownloaded()) {
        openFile(*s.localPath, services, widget);
        return;
    }
    launchGuarded(downloadFile(attachment, tileKey, services, widget, false), QStringLiteral("Document download"));
}

QCoro::Task<> downloadFile(MessageAttachment attachment, QString tileKey, MediaTileServices services, QWidget *widget, bool forceNewCopy)
{
    DocumentTileFiles *documents = services.documents;
    // Parameters are taken by value because the coroutine outlives its caller, but the widget and
    // the documents object may be deleted at any co_await. Both are therefore guarded and tested
    // again after each wait, before their next use.
    QPointer<QWidget> shown(widget);
    QPointer<DocumentTileFiles> alive(documents);
    // Checked here too, because the menu comes here without passing through tap, and a download
    // may have begun while it was open.
    if (documents->state(tileKey).downloading)
        co_return;
    if (!forceNewCopy) {
        // Reached when the tile's state shows no saved copy; this looks once more, so the user is
        // asked before a second copy is made.
        const std::optional<QString> saved = co_await documents->resolveLocalPath(attachment);
        if (!shown || !alive)
            co_return;
        if (saved) {
            const SavedCopyChoice choice = co_await askAboutSavedCopy(shown);
            // The question can stay open for long, so both guards are tested again along with the
            // answer. DownloadAgain falls through to the download below.
            if (!shown || !alive || choice == SavedCopyChoice::Cancel)
                co_return;
            if (choice == SavedCopyChoice::ShowInFolder) {
                showInFolder(*saved, services);
                co_return;
            }
        }
    }
    try {
        const QString path = co_await documents->download(tileKey, attachment);
        // The download has finished by now; without a widget there is just nowhere to show the
        // message.
        if (!shown)
            co_return;
        const QString file = fileBaseName(path);
        // The message's action may be clicked after this coroutine has ended, so it holds its own
        // copies of the services and the path.
        SnackbarHelper::showSuccess(
            shown, QStringLiteral("Downloaded ") + file,
            ToastAction{QStringLiteral("Show in folder"), std::nullopt, [services, path] { showInFolder(path, services); }}, kSavedToastMs);
    } catch (...) {
        // The exception stops here and becomes a message, provided the widget is still there to
        // show it.
        if (shown)
            SnackbarHelper::showError(shown, QStringLiteral("Failed to download: ") + describeException(std::current_exception()));
    }
}

} // namespace DocumentTileActions
