/*
 * Lets the user pass a post's text on, either straight to a recent chat or through a grid of
 * actions. The dialog loads the recent chats itself and sends to a tapped one, while for a grid
 * tile it only reports the tile's key. Each way out goes through the `finished` signal: an empty
 * key for closing, `quick_sent` after a direct send, or the key of the chosen action. The function
 * at the end places the dialog in a modal and turns that signal into a value to await. Loading and
 * sending are coroutines that can outlive the dialog, so they hold a guarded pointer to it.
 */
#include "features/world_feed/ui/world_share_dialog.h"

#include "core/async/exceptions.h"
#include "core/async/launch.h"
#include "core/media/image_loader.h"
#include "features/world_feed/ui/world_feed_glyphs.h"
#include "features/world_feed/ui/world_glyph_button.h"
#include "widgets/centred_modal_result.h"
#include "widgets/centred_modal.h"
#include "widgets/desktop_typography.h"
#include "widgets/progress_ring.h"
#include "widgets/snackbar_helper.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int kShareTileWidth = 72;
constexpr int kShareTileGap = 16;
constexpr int kShareCircle = 52;
// The circle, a gap of 6 and a label line of 16 make 74; paintEvent places the label with the same
// 6 and 16, so these numbers have to change together.
constexpr int kShareTileHeight = kShareCircle + 6 + 16;
constexpr int kShareAvatarRadius = 28;
const QColor kShareBrandGreen(0x00, 0xa8, 0x84);
const QColor kShareGroupTeal(0x00, 0x96, 0x88);

struct ShareColours {
    QColor page, ink, muted;
};

ShareColours shareColours(bool dark)
{
    if (dark)
        return {QColor(0x1f, 0x2c, 0x34), QColor(0xe9, 0xed, 0xef), QColor(0x86, 0x96, 0xa0)};
    return {QColor(Qt::white), QColor(0x11, 0x1b, 0x21), QColor(0x66, 0x77, 0x81)};
}

// Used for the cache lookup, the failure check and the request alike, so that all three ask about
// the same picture at the same size.
QSize shareAvatarSize()
{
    return {2 * kShareAvatarRadius, 2 * kShareAvatarRadius};
}

// The bold "WA" that stands for the messaging service without a glyph of its own.
void shareLettersWa(QPainter &painter, const QRectF &box, const QColor &color)
{
    // Takes the same arguments as the glyph functions, so it can stand beside them in the action
    // table. The letters scale with the box: a height of 26 gives a font size of 16.
    painter.save();
    painter.setPen(color);
    painter.setFont(DesktopTypography::sansFont(QFont::Black, static_cast<int>(box.height() * 0.62)));
    painter.drawText(box, Qt::AlignCenter, QStringLiteral("WA"));
    painter.restore();
}

QLabel *shareDialogLabel(const QString &text, int size, int weight, const QColor &colour, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setFont(DesktopTypography::sansFont(weight, size));
    label->setStyleSheet(QStringLiteral("color:%1;").arg(colour.name()));
    label->setWordWrap(true);
    return label;
}

} // namespace

void WorldShareTargetsModel::reset(QList<WorldFeedShareTarget> targets)
{
    // The list may only be swapped between these two calls, since attached views drop their
    // indexes and row counts on a reset.
    beginResetModel();
    _targets = std::move(targets);
    endResetModel();
}

void WorldShareTargetsModel::setSending(std::optional<ChatRef> chat)
{
    _sending = chat;
    // The whole range is announced because the mark may leave one row and appear on another.
    // Naming only SendingRole tells views that nothing else changed, and an empty model is skipped
    // as it has no last row to name.
    if (!_targets.isEmpty())
        Q_EMIT dataChanged(index(0), index(static_cast<int>(_targets.size()) - 1), {SendingRole});
}

int WorldShareTargetsModel::rowCount(const QModelIndex &parent) const
{
    // The list is flat: a valid parent means an item, and items have no children.
    return parent.isValid() ? 0 : static_cast<int>(_targets.size());
}

QVariant WorldShareTargetsModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= _targets.size())
        return {};
    const WorldFeedShareTarget &target = _targets.at(index.row());
    switch (role) {
    case NameRole:
    case Qt::DisplayRole:
        return target.name;
    case InitialRole:
        return target.initial();
    case AvatarRole:
        // A missing address becomes an empty string, which the delegate takes as "draw the
        // initial".
        return target.avatarUrl.value_or(QString());
    case GroupRole:
        return target.isGroup;
    case SendingRole:
        // The id alone isn't enough, because a group and a conversation may carry the same number.
        // Without the second test, sending to group 7 would also mark conversation 7.
        return _sending && _sending->id == target.id && _sending->isGroup() == target.isGroup;
    default:
        return {};
    }
}

WorldShareTargetDelegate::WorldShareTargetDelegate(ImageLoader *images, bool dark, QObject *parent)
    : QStyledItemDelegate(parent), _images(images), _dark(dark)
{
}

void WorldShareTargetDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const ShareColours colours = shareColours(_dark);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRect tile = option.rect;
    const QRectF avatar(tile.center().x() - kShareAvatarRadius + 0.5, tile.top() + 4, 2 * kShareAvatarRadius, 2 * kShareAvatarRadius);
    QColor tint = index.data(WorldShareTargetsModel::GroupRole).toBool() ? kShareGroupTeal : kShareBrandGreen;
    const QString url = index.data(WorldShareTargetsModel::AvatarRole).toString();
    const QImage picture = _images && !url.isEmpty() ? _images->cached(url, shareAvatarSize()) : QImage();
    QPainterPath circle;
    circle.addEllipse(avatar);
    if (!picture.isNull()) {
        painter->setClipPath(circle);
        painter->drawImage(avatar, picture);
        // The clip has to end here, or the name below the circle would be cut away.
        painter->setClipping(false);
    } else {
        // A picture that failed isn't requested again on each repaint; the tile just keeps its
        // initial.
        if (_images && !url.isEmpty() && !_images->failed(url, shareAvatarSize()))
            _images->request(url, shareAvatarSize());
        // Copied before the alpha is lowered, so the letter stays opaque on a circle of the same
        // colour at a quarter of its strength.
        const QColor letter = tint;
        tint.setAlphaF(0.25);
        painter->fillPath(circle, tint);
        painter->setPen(letter);
        painter->setFont(DesktopTypography::sansFont(QFont::DemiBold, 20));
        painter->drawText(avatar, Qt::AlignCenter, index.data(WorldShareTargetsModel::InitialRole).toString());
    }
    // Comes after the picture or initial so that the dark veil covers it. The phase is a constant,
    // so the ring is painted in the same position each time.
    if (index.data(WorldShareTargetsModel::SendingRole).toBool()) {
        painter->fillPath(circle, QColor(0, 0, 0, 138));
        WorldFeedGlyphs::spinner(*painter, QRectF(avatar.center() - QPointF(11, 11), QSizeF(22, 22)), Qt::white, 0.25);
    }
    painter->setPen(colours.ink);
    const QFont font = DesktopTypography::sansFont(QFont::Normal, 11);
    painter->setFont(font);
    const QString name = QFontMetrics(font).elidedText(index.data(WorldShareTargetsModel::NameRole).toString(), Qt::ElideRight, tile.width() - 4);
    painter->drawText(QRectF(tile.left(), avatar.bottom() + 6, tile.width(), 18), Qt::AlignHCenter | Qt::AlignTop, name);
    painter->restore();
}

WorldShareActionGrid::WorldShareActionGrid(bool dark, QWidget *parent) : QWidget(parent)
{
    const ShareColours colours = shareColours(dark);
    // The order here is the order of the tiles, and the first string is the key that `chosen`
    // emits and the dialog passes on. Renaming a key therefore changes what callers receive, while
    // the label is only for display.
    _actions = {{QStringLiteral("corvessa"), QStringLiteral("Corvessa"), kShareBrandGreen, WorldFeedGlyphs::chatBubble},
                {QStringLiteral("copy"), QStringLiteral("Copy link"), colours.muted, WorldFeedGlyphs::copy},
                {QStringLiteral("whatsapp"), QStringLiteral("WhatsApp"), QColor(0x25, 0xd3, 0x66), shareLettersWa},
                {QStringLiteral("telegram"), QStringLiteral("Telegram"), QColor(0x22, 0x9e, 0xd9), WorldFeedGlyphs::paperPlane},
                {QStringLiteral("twitter"), QStringLiteral("X"), colours.ink, WorldFeedGlyphs::at},
                {QStringLiteral("facebook"), QStringLiteral("Facebook"), QColor(0x18, 0x77, 0xf2), WorldFeedGlyphs::facebook},
                {QStringLiteral("email"), QStringLiteral("Email"), colours.muted, WorldFeedGlyphs::envelope},
                {QStringLiteral("more"), QStringLiteral("More"), colours.muted, WorldFeedGlyphs::systemShare}};
    setCursor(Qt::PointingHandCursor);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Without this flag the layout wouldn't ask heightForWidth, and the grid's height wouldn't
    // follow the number of rows.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

QRect WorldShareActionGrid::tileAt(int index, int width) const
{
    // The last tile of a row needs no gap after it, so one gap is added to the width before
    // dividing. At 480 this gives 496 / 88 = 5 tiles a row, and index 7 lands in column 2 of row
    // 1, at x = 176 and y = 90. The minimum of 1 keeps a very narrow width from causing a division
    // by zero.
    const int perRow = std::max(1, (width + kShareTileGap) / (kShareTileWidth + kShareTileGap));
    return {(index % perRow) * (kShareTileWidth + kShareTileGap), (index / perRow) * (kShareTileHeight + kShareTileGap), kShareTileWidth, kShareTileHeight};
}

QRect WorldShareActionGrid::tileRect(const QString &key) const
{
    for (int i = 0; i < _actions.size(); ++i)
        if (_actions.at(i).key == key)
            return tileAt(i, width());
    return {};
}

int WorldShareActionGrid::heightForWidth(int width) const
{
    // The last tile is in the lowest row, so its bottom edge is the height of the grid: 90 + 74 =
    // 164 for eight tiles at a width of 480.
    return tileAt(static_cast<int>(_actions.size()) - 1, width).bottom() + 1;
}

void WorldShareActionGrid::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QFont font = DesktopTypography::sansFont(QFont::Medium, 11);
    for (int i = 0; i < _actions.size(); ++i) {
        const Action &action = _actions.at(i);
        const QRect tile = tileAt(i, width());
        const QRectF circle(tile.center().x() - kShareCircle / 2.0 + 0.5, tile.top(), kShareCircle, kShareCircle);
        QColor wash = action.color;
        wash.setAlphaF(0.15);
        // Reset for each tile, because the label at the end of the previous round left a coloured
        // pen that would outline this circle.
        painter.setPen(Qt::NoPen);
        painter.setBrush(wash);
        painter.drawEllipse(circle);
        action.icon(painter, QRectF(circle.center() - QPointF(13, 13), QSizeF(26, 26)), action.color);
        painter.setPen(action.color);
        painter.setFont(font);
        painter.drawText(QRectF(tile.left(), circle.bottom() + 6, tile.width(), 16), Qt::AlignHCenter | Qt::AlignTop,
                         QFontMetrics(font).elidedText(action.label, Qt::ElideRight, tile.width()));
    }
}

void WorldShareActionGrid::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // Uses the same tileAt as painting, so the click areas match the tiles. A release in a gap
    // between tiles emits nothing.
    for (int i = 0; i < _actions.size(); ++i)
        if (tileAt(i, width()).contains(event->position().toPoint())) {
            Q_EMIT chosen(_actions.at(i).key);
            return;
        }
}

WorldFeedShareDialog::WorldFeedShareDialog(Deps deps, QString text, bool dark, QWidget *parent)
    : QWidget(parent), _d(std::move(deps)), _text(std::move(text)), _targets(new WorldShareTargetsModel(this)), _recent(new QStackedWidget(this)),
      _list(new QListView(this)), _grid(new WorldShareActionGrid(dark, this))
{
    const ShareColours colours = shareColours(dark);
    setObjectName(QStringLiteral("WorldFeedShareDialog"));
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, colours.page);
    setPalette(palette);
    setFixedWidth(520);
    setMaximumHeight(560);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 16, 16, 20);
    layout->setSpacing(12);
    auto *header = new QHBoxLayout;
    header->addWidget(shareDialogLabel(QStringLiteral("Share post"), 18, QFont::DemiBold, colours.ink, this), 1);
    auto *close = new WorldGlyphButton(WorldFeedGlyphs::close, colours.ink, 36, this);
    close->setObjectName(QStringLiteral("WorldShareClose"));
    close->setToolTip(QStringLiteral("Close"));
    header->addWidget(close);
    layout->addLayout(header);

    // The recent chats: a spinner until both lists came, then the row (or nothing at all).
    auto *spinner = new QWidget(this);
    auto *spinnerLayout = new QVBoxLayout(spinner);
    spinnerLayout->setContentsMargins(0, 24, 0, 24);
    spinnerLayout->addWidget(new ProgressRing(24, spinner), 0, Qt::AlignCenter);
    auto *row = new QWidget(this);
    auto *rowLayout = new QVBoxLayout(row);
    rowLayout->setContentsMargins(0, 0, 8, 0);
    rowLayout->setSpacing(8);
    rowLayout->addWidget(shareDialogLabel(QStringLiteral("Send to recent chats"), 13, QFont::DemiBold, colours.muted, row));
    _list->setObjectName(QStringLiteral("WorldShareRecentChats"));
    _list->setModel(_targets);
    _list->setItemDelegate(new WorldShareTargetDelegate(_d.images, dark, this));
    _list->setFlow(QListView::LeftToRight);
    _list->setWrapping(false);
    _list->setSpacing(6); // 12 between tiles
    // The extra 12 is the list's spacing of 6 above and below the tiles.
    _list->setFixedHeight(WorldShareTargetDelegate::kRowHeight + 12);
    _list->setFrameShape(QFrame::NoFrame);
    _list->setSelectionMode(QAbstractItemView::NoSelection);
    _list->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    _list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _list->setCursor(Qt::PointingHandCursor);
    _list->setStyleSheet(QStringLiteral("QListView{background:transparent;}"));
    rowLayout->addWidget(_list);
    // The order fixes the page numbers: 0 is the spinner, which the stack shows first, and 1 is
    // the chats row. loadTargets and targetsShown both rely on the 1.
    _recent->addWidget(spinner);
    _recent->addWidget(row);
    layout->addWidget(_recent);

    layout->addWidget(shareDialogLabel(QStringLiteral("Share on Corvessa or other apps"), 13, QFont::DemiBold, colours.muted, this));
    layout->addWidget(_grid);
    layout->addWidget(shareDialogLabel(QStringLiteral("Tap a chat above to send instantly, or pick Corvessa to choose multiple chats."), 12, QFont::Normal,
                                colours.muted, this));

    // An empty key stands for leaving without a choice.
    connect(close, &QAbstractButton::clicked, this, [this] { Q_EMIT finished(QString()); });
    connect(_grid, &WorldShareActionGrid::chosen, this, &WorldFeedShareDialog::finished);
    connect(_list, &QListView::clicked, this, [this](const QModelIndex &index) { sendQuick(index.row()); });
    // The delegate only looks into the cache while painting, so the list has to be repainted when
    // a picture arrives.
    if (_d.images)
        connect(_d.images, &ImageLoader::ready, _list->viewport(), qOverload<>(&QWidget::update));
    // Kept last because a QCoro task starts running when it is called. If the lists were available
    // at once, it would fill the model and switch the stack before the constructor returns.
    launchGuarded(loadTargets(), QStringLiteral("World share targets"));
}

QSize WorldFeedShareDialog::sizeHint() const
{
    return {520, std::min(560, QWidget::sizeHint().height())};
}

bool WorldFeedShareDialog::targetsShown() const
{
    // isHidden looks only at the stack's own state, so this also works before the dialog is on
    // screen, where isVisible would be false.
    return _recent->currentIndex() == 1 && !_recent->isHidden();
}

QCoro::Task<> WorldFeedShareDialog::loadTargets()
{
    QPointer<WorldFeedShareDialog> self(this);
    // Both lists at once; a failure of either leaves the spinner (the actions still work).
    QCoro::Task<QList<ConversationSummary>> conversationsTask = _d.conversations();
    QCoro::Task<QList<GroupSummary>> groupsTask = _d.groups();
    // Both tasks were started above, so the waits overlap and the order of these two awaits costs
    // no extra time.
    QList<ConversationSummary> conversations = co_await std::move(conversationsTask);
    const QList<GroupSummary> groups = co_await std::move(groupsTask);
    QList<qint64> hidden;
    if (_d.hiddenConversationIds)
        hidden = co_await _d.hiddenConversationIds();
    if (!self)
        co_return;
    // Only conversations are filtered; groups are passed on as they came. Without a source of
    // hidden ids the list is empty and nothing is removed.
    conversations.removeIf([&hidden](const ConversationSummary &c) { return hidden.contains(c.id); });
    _targets->reset(WorldFeedShareTarget::mergeAndRank(_d.baseUrl, conversations, groups));
    // Without a chat to offer, the row and its label are left out altogether.
    _recent->setCurrentIndex(1);
    _recent->setVisible(_targets->rowCount() > 0);
}

void WorldFeedShareDialog::sendQuick(int row)
{
    if (row < 0 || row >= _targets->rowCount())
        return;
    const WorldFeedShareTarget &target = _targets->at(row);
    const ChatRef chat = target.isGroup ? ChatRef::group(target.id) : ChatRef::conversation(target.id);
    // A second tap on the chat being sent to is ignored, so the text doesn't go out twice. A tap
    // on a different chat does start another send.
    if (_sending == chat)
        return;
    launchGuarded(runQuickSend(target), QStringLiteral("World quick share"));
}

// Takes the target by value, because the coroutine goes on after sendQuick has returned and a
// reference into the model's list might not last that long.
QCoro::Task<> WorldFeedShareDialog::runQuickSend(WorldFeedShareTarget target)
{
    QPointer<WorldFeedShareDialog> self(this);
    const ChatRef chat = target.isGroup ? ChatRef::group(target.id) : ChatRef::conversation(target.id);
    // Set before the first await, so that a quick second tap already finds the mark in sendQuick.
    _sending = chat;
    _targets->setSending(chat);
    try {
        co_await _d.sendText(chat, _text);
        if (self)
            Q_EMIT finished(QStringLiteral("quick_sent"));
    } catch (...) {
        // After a failure the dialog stays open, and once the mark is cleared below the same chat
        // can be tapped again.
        if (self)
            SnackbarHelper::showError(self, QStringLiteral("Could not send: ") + describeException(std::current_exception()));
    }
    // The guard is tested again, as a receiver of `finished` may have deleted the dialog. The
    // comparison protects a newer send: if chat B was tapped while A was pending, the mark belongs
    // to B and A must not clear it.
    if (self && _sending == chat) {
        _sending.reset();
        _targets->setSending(std::nullopt);
    }
}

QCoro::Task<QString> showWorldFeedShareDialog(QWidget *context, WorldFeedShareDialog *dialog)
{
    CentredModal *modal = CentredModal::open(context, dialog);
    // The modal is the connection's context, so the lambda can't run with a dead pointer. An empty
    // key is handed over as an invalid QVariant, and the last line turns an invalid result back
    // into an empty string, so callers need only test for empty.
    QObject::connect(dialog, &WorldFeedShareDialog::finished, modal, [modal](const QString &key) {
        modal->finishWith(key.isEmpty() ? QVariant() : QVariant(key));
    });
    const QVariant result = co_await centredModalResult(modal);
    co_return result.isValid() ? result.toString() : QString();
}
