/*
 * Shows the comments of one post in a modal, lets the user add more and hands the resulting count
 * back to the caller. The constructor builds the widgets and starts loadComments, which fills the
 * model; the delegate reads the model's roles to measure and paint each row. Enter and the send
 * button go through postComment to sendComment, which puts the stored comment on top and raises
 * the count. Both coroutines set _isLoading or _isPosting and call sync, which turns these flags
 * and the row count into what is visible. Either can outlive the dialog, so they test a QPointer
 * after each wait before touching members.
 */
#include "features/world_feed/ui/world_comments_dialog.h"

#include "core/async/clock.h"
#include "core/async/exceptions.h"
#include "core/async/launch.h"
#include "core/media/image_loader.h"
#include "features/world_feed/ui/world_feed_glyphs.h"
#include "features/world_feed/ui/world_glyph_button.h"
#include "widgets/centred_modal_result.h"
#include "features/world_feed/world_feed_repository.h"
#include "widgets/centred_modal.h"
#include "widgets/desktop_typography.h"
#include "widgets/progress_ring.h"
#include "widgets/snackbar_helper.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// Taken off on both the left and the right of the text, in sizeHint as well as in paint; a change
// reaches the wrap width and the bubble width together.
constexpr int kCommentBubblePadding = 12;
constexpr int kCommentTextSize = 14;
constexpr int kCommentScrollMs = 300;

// Filled by position in commentColours, so the order of these fields must match both lists there.
struct CommentColours {
    QColor page, ink, muted, bubble, field, line, accent;
};

CommentColours commentColours(bool dark)
{
    if (dark)
        return {QColor(0x11, 0x1b, 0x21), QColor(0xe9, 0xed, 0xef), QColor(0x86, 0x96, 0xa0), QColor(0x20, 0x2c, 0x33),
                QColor(0x2a, 0x39, 0x42), QColor(0x2a, 0x39, 0x42), QColor(0x00, 0xa8, 0x84)};
    return {QColor(Qt::white), QColor(0x11, 0x1b, 0x21), QColor(0x66, 0x77, 0x81), QColor(0xf0, 0xf2, 0xf5),
            QColor(0xf0, 0xf2, 0xf5), QColor(0xe9, 0xed, 0xef), QColor(0x00, 0x80, 0x69)};
}

// The image loader is asked with this size in cached, failed and request alike, so that all three
// speak of the same picture: 40 by 40 at a radius of 20.
QSize commentAvatarSize()
{
    return {2 * WorldCommentDelegate::kAvatarRadius, 2 * WorldCommentDelegate::kAvatarRadius};
}

// The search chip's icon: the feed's magnifier in the chip's ink.
QIcon commentSearchIcon(const QColor &ink)
{
    // Drawn at 32 and shown at 16 through the chip's icon size, which leaves enough pixels for a
    // screen with double density.
    QPixmap pixmap(32, 32);
    // A new pixmap holds undefined pixels, so it must be cleared before anything is drawn on it.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    WorldFeedGlyphs::search(painter, QRectF(2, 2, 28, 28), ink);
    return QIcon(pixmap);
}

// Rows are as wide as the list shows them: the wrap of a comment depends on it.
int commentRowWidth(const QStyleOptionViewItem &option)
{
    // The row rectangle is just the fallback: while the view is still measuring, option.rect need
    // not be the rectangle the row will get.
    const auto *view = qobject_cast<const QAbstractItemView *>(option.widget);
    return view ? view->viewport()->width() : option.rect.width();
}

} // namespace

// Replaces the whole list between the begin and end calls, which make attached views drop their
// old indexes and read all rows again.
void WorldCommentsModel::reset(QList<WorldComment> comments)
{
    beginResetModel();
    _comments = std::move(comments);
    endResetModel();
}

// The insertion at row 0 is announced before the list changes, so views can shift the existing
// rows down by one instead of starting over.
void WorldCommentsModel::prepend(const WorldComment &comment)
{
    beginInsertRows(QModelIndex(), 0, 0);
    _comments.prepend(comment);
    endInsertRows();
}

int WorldCommentsModel::rowCount(const QModelIndex &parent) const
{
    // The list is flat: a comment has no children, so a valid parent has no rows.
    return parent.isValid() ? 0 : static_cast<int>(_comments.size());
}

QVariant WorldCommentsModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= _comments.size())
        return {};
    const WorldComment &comment = _comments.at(index.row());
    switch (role) {
    case NameRole:
        return comment.name;
    case TextRole:
    // The plain text also answers the display role, which Qt's own item view functions, such as
    // keyboard search, read.
    case Qt::DisplayRole:
        return comment.text;
    case AvatarRole:
        return comment.avatarUrl;
    case InitialRole:
        return comment.initial();
    case TimeRole:
        // Worked out on every request and not stored, so a repaint shows the age as of that
        // moment.
        return worldCommentTime(comment.at, _clock.now());
    default:
        return {};
    }
}

WorldCommentDelegate::WorldCommentDelegate(ImageLoader *images, bool dark, QObject *parent) : QStyledItemDelegate(parent), _images(images), _dark(dark) {}

// Measures the wrapped text and adds the fixed parts that paint draws around it; a change to an
// offset in paint needs the same change here, or rows overlap or drift apart.
QSize WorldCommentDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const QFontMetrics metrics(DesktopTypography::sansFont(QFont::Normal, kCommentTextSize));
    const int rowWidth = commentRowWidth(option);
    // Avatar, gap and both paddings come off first: a viewport 476 wide leaves 476 - 40 - 12 - 24
    // = 400 for the text. The floor of 80 keeps the wrap width usable in a very narrow view.
    const int textWidth = std::max(80, rowWidth - 2 * kAvatarRadius - 12 - 2 * kCommentBubblePadding);
    // The height of 100000 is no real limit; it gives the wrapped text room to grow downwards so
    // that its true height comes back.
    const QRect text = metrics.boundingRect(QRect(0, 0, textWidth, 100000), Qt::TextWordWrap, index.data(WorldCommentsModel::TextRole).toString());
    // Name line, text, the bubble's padding, the time line and the gap to the next comment.
    return {rowWidth, std::max(2 * kAvatarRadius, 20 + text.height() + 16) + 20 + 12};
}

// Draws the avatar, the bubble and the time line from the row's top left corner. The painter is
// shared with the view, so its state is saved first and restored at the end.
void WorldCommentDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const CommentColours colours = commentColours(_dark);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRect row = option.rect;
    const QRectF avatar(row.left(), row.top(), 2 * kAvatarRadius, 2 * kAvatarRadius);
    const QString url = index.data(WorldCommentsModel::AvatarRole).toString();
    const QImage picture = _images && !url.isEmpty() ? _images->cached(url, commentAvatarSize()) : QImage();
    if (!picture.isNull()) {
        QPainterPath circle;
        circle.addEllipse(avatar);
        painter->setClipPath(circle);
        painter->drawImage(avatar, picture);
        // The circle must stop clipping here, or the bubble and the texts to its right would be
        // cut away.
        painter->setClipping(false);
    } else {
        // The letter stands in while the picture is on its way; the loader's ready signal repaints
        // the list, and the next paint finds the picture in the cache. A picture that has failed
        // is not asked for again on each repaint.
        if (_images && !url.isEmpty() && !_images->failed(url, commentAvatarSize()))
            _images->request(url, commentAvatarSize());
        painter->setPen(Qt::NoPen);
        painter->setBrush(colours.accent);
        painter->drawEllipse(avatar);
        painter->setPen(Qt::white);
        painter->setFont(DesktopTypography::sansFont(QFont::DemiBold, 16));
        painter->drawText(avatar, Qt::AlignCenter, index.data(WorldCommentsModel::InitialRole).toString());
    }

    const double left = avatar.right() + 12;
    const QString text = index.data(WorldCommentsModel::TextRole).toString();
    const QFont textFont = DesktopTypography::sansFont(QFont::Normal, kCommentTextSize);
    const QFont nameFont = DesktopTypography::sansFont(QFont::Bold, 13);
    // The width left for text once the avatar, the gap and both paddings are gone; the name is
    // elided to it and the text wrapped to it.
    const double room = row.right() - left - 2 * kCommentBubblePadding;
    const QRect textRect = QFontMetrics(textFont).boundingRect(QRect(0, 0, static_cast<int>(room), 100000), Qt::TextWordWrap, text);
    const QString name = QFontMetrics(nameFont).elidedText(index.data(WorldCommentsModel::NameRole).toString(), Qt::ElideRight, static_cast<int>(room));
    // The bubble hugs its text: as wide as the longer of the name and the text.
    const double contentWidth = std::max<double>(QFontMetrics(nameFont).horizontalAdvance(name), textRect.width());
    // With a name 60 wide, a text 200 wide and a room of 350, the bubble is 200 + 24 = 224 wide.
    // Its height is 8 above the name, 18 for it, 2 between, the text, then 8 below, which is the
    // 20 + height + 16 of sizeHint.
    const QRectF bubble(left, row.top(), std::min(room, contentWidth) + 2 * kCommentBubblePadding, 20 + textRect.height() + 16);
    painter->setPen(Qt::NoPen);
    painter->setBrush(colours.bubble);
    painter->drawRoundedRect(bubble, 14, 14);
    painter->setPen(colours.ink);
    painter->setFont(nameFont);
    painter->drawText(QRectF(bubble.left() + kCommentBubblePadding, bubble.top() + 8, room, 18), Qt::AlignLeft | Qt::AlignVCenter, name);
    painter->setFont(textFont);
    painter->drawText(QRectF(bubble.left() + kCommentBubblePadding, bubble.top() + 28, room, textRect.height()), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                      text);
    painter->setPen(colours.muted);
    painter->setFont(DesktopTypography::sansFont(QFont::Normal, 12));
    // Starts 2 below the bubble and is 18 high, which uses up the 20 that sizeHint adds for the
    // time; the last 12 of the row stay blank as the gap.
    painter->drawText(QRectF(left + kCommentBubblePadding, bubble.bottom() + 2, room, 18), Qt::AlignLeft | Qt::AlignVCenter,
                      index.data(WorldCommentsModel::TimeRole).toString());
    painter->restore();
}

// The initialisers rely on _d being declared before _model in the class: the deps are moved in
// first, then the clock is dereferenced from _d, so it must not be null.
CommentsDialog::CommentsDialog(Deps deps, qint64 postId, qint64 commentsCount, std::optional<QString> searchQuery, bool dark, QWidget *parent)
    : QWidget(parent), _d(std::move(deps)), _postId(postId), _commentsCount(commentsCount), _model(new WorldCommentsModel(*_d.clock, this)),
      _list(new QListView(this)), _body(new QStackedWidget(this)), _empty(new QLabel(QStringLiteral("No comments yet"), this)), _field(new QLineEdit(this)),
      _send(new WorldGlyphButton(WorldFeedGlyphs::paperPlane, commentColours(dark).accent, 40, this))
{
    const CommentColours colours = commentColours(dark);
    setObjectName(QStringLiteral("WorldCommentsDialog"));
    setFixedSize(500, 600);
    // The dialog has no paint event of its own; this makes Qt fill it with the palette's Window
    // colour set below.
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, colours.page);
    palette.setColor(QPalette::WindowText, colours.ink);
    palette.setColor(QPalette::Base, colours.field);
    palette.setColor(QPalette::Text, colours.ink);
    palette.setColor(QPalette::PlaceholderText, colours.muted);
    setPalette(palette);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *head = new QVBoxLayout;
    head->setContentsMargins(16, 16, 16, 12);
    head->setSpacing(10);
    // A missing query and one of blanks both end up empty here, and then no chip is made and _chip
    // stays null.
    const QString query = searchQuery.value_or(QString()).trimmed();
    if (!query.isEmpty() && _d.openSearch) {
        _chip = new QPushButton(this);
        _chip->setObjectName(QStringLiteral("WorldCommentsSearchChip"));
        _chip->setCursor(Qt::PointingHandCursor);
        _chip->setIcon(commentSearchIcon(colours.ink));
        _chip->setIconSize(QSize(16, 16));
        _chip->setFont(DesktopTypography::sansFont(QFont::Medium, 13));
        _chip->setText(QFontMetrics(_chip->font()).elidedText(query, Qt::ElideRight, 380));
        _chip->setToolTip(query);
        _chip->setStyleSheet(QStringLiteral("QPushButton{background:%1;color:%2;border:none;border-radius:16px;padding:7px 14px;text-align:left;}"
                                            "QPushButton:hover{background:%3;}")
                                 .arg(colours.bubble.name(), colours.ink.name(), colours.line.name()));
        head->addWidget(_chip, 0, Qt::AlignLeft);
        // Searches for the full query, not for the chip's text, which may have been shortened to
        // fit 380 pixels.
        connect(_chip, &QPushButton::clicked, this, [this, query] { _d.openSearch(this, query); });
    }
    auto *titleRow = new QHBoxLayout;
    auto *title = new QLabel(QStringLiteral("Comments"), this);
    title->setFont(DesktopTypography::sansFont(QFont::Bold, 18));
    auto *close = new WorldGlyphButton(WorldFeedGlyphs::close, colours.ink, 36, this);
    close->setObjectName(QStringLiteral("WorldCommentsClose"));
    close->setToolTip(QStringLiteral("Close"));
    titleRow->addWidget(title);
    titleRow->addStretch();
    titleRow->addWidget(close);
    head->addLayout(titleRow);
    layout->addLayout(head);
    auto *divider = new QFrame(this);
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background:%1;").arg(colours.line.name()));
    layout->addWidget(divider);

    _list->setModel(_model);
    _list->setItemDelegate(new WorldCommentDelegate(_d.images, dark, this));
    _list->setFrameShape(QFrame::NoFrame);
    _list->setSelectionMode(QAbstractItemView::NoSelection);
    // Makes the scroll bar count in pixels, which lets the animation in sendComment glide; counted
    // in items it would jump a whole comment at a time.
    _list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Comments wrap to different heights, so the view has to ask the delegate for each row's size.
    _list->setUniformItemSizes(false);
    // Lays the rows out again when the view's width changes, since a new width changes how the
    // texts wrap.
    _list->setResizeMode(QListView::Adjust);
    _list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _list->setStyleSheet(QStringLiteral("QListView{background:transparent;}"));
    _empty->setAlignment(Qt::AlignCenter);
    _empty->setStyleSheet(QStringLiteral("color:%1;").arg(colours.muted.name()));
    _empty->setFont(DesktopTypography::sansFont(QFont::Normal, 15));
    // The order of the three addWidget calls gives the page numbers used in sync: 0 the ring, 1
    // the empty notice, 2 the list.
    _body->addWidget(ProgressRing::centredPage(32));
    _body->addWidget(_empty);
    auto *listPage = new QWidget(this);
    auto *listLayout = new QVBoxLayout(listPage);
    listLayout->setContentsMargins(16, 16, 8, 0);
    listLayout->addWidget(_list);
    _body->addWidget(listPage);
    layout->addWidget(_body, 1);

    auto *bar = new QFrame(this);
    bar->setObjectName(QStringLiteral("WorldCommentsInputBar"));
    bar->setStyleSheet(QStringLiteral("#WorldCommentsInputBar{border-top:1px solid %1;}").arg(colours.line.name()));
    auto *input = new QHBoxLayout(bar);
    input->setContentsMargins(12, 10, 8, 10);
    input->setSpacing(6);
    _field->setObjectName(QStringLiteral("WorldCommentField"));
    _field->setPlaceholderText(QStringLiteral("Add a comment..."));
    _field->setMinimumHeight(40);
    _field->setFont(DesktopTypography::sansFont(QFont::Normal, 14));
    _field->setStyleSheet(QStringLiteral("QLineEdit{background:%1;color:%2;border:none;border-radius:20px;padding:0 16px;}")
                              .arg(colours.field.name(), colours.ink.name()));
    _send->setObjectName(QStringLiteral("WorldCommentSend"));
    _send->setToolTip(QStringLiteral("Send"));
    input->addWidget(_field, 1);
    input->addWidget(_send);
    layout->addWidget(bar);

    connect(close, &QAbstractButton::clicked, this, &CommentsDialog::closeRequested);
    connect(_field, &QLineEdit::returnPressed, this, &CommentsDialog::postComment);
    connect(_send, &QAbstractButton::clicked, this, &CommentsDialog::postComment);
    // Repaints on each loaded picture, whichever it is. The viewport is the receiver, so the
    // connection ends with it.
    if (_d.images)
        connect(_d.images, &ImageLoader::ready, _list->viewport(), qOverload<>(&QWidget::update));
    // Stays last: a QCoro task runs at once up to its first wait, and loadComments calls sync
    // before that, which needs the pages and the send button in place.
    launchGuarded(loadComments(), QStringLiteral("World comments"));
}

void CommentsDialog::sync()
{
    // Loading is tested first, so the empty notice does not show while the answer is still
    // awaited.
    _body->setCurrentIndex(_isLoading ? 0 : (_model->rowCount() == 0 ? 1 : 2));
    _send->setBusy(_isPosting);
}

// Fetches the comments and swaps them into the model in one go. An error is shown in a snackbar,
// and both outcomes then leave the loading state.
QCoro::Task<> CommentsDialog::loadComments()
{
    QPointer<CommentsDialog> self(this);
    _isLoading = true;
    sync();
    try {
        const QVariantMap answer = co_await _d.repository->getComments(_postId);
        // The dialog may have been deleted during the wait; from here on a member may be touched
        // just when self still holds.
        if (!self)
            co_return;
        QList<WorldComment> shown;
        for (const QVariantMap &comment : worldCommentsFromAnswer(answer))
            shown.append(WorldComment::fromMap(comment));
        _model->reset(std::move(shown));
    } catch (...) {
        if (self)
            SnackbarHelper::showError(self, QStringLiteral("Failed to load comments: ") + describeException(std::current_exception()));
    }
    if (!self)
        co_return;
    _isLoading = false;
    sync();
}

// Text of blanks alone is ignored, and so is a second Enter or click while a send is running.
void CommentsDialog::postComment()
{
    const QString text = _field->text().trimmed();
    if (text.isEmpty() || _isPosting)
        return;
    launchGuarded(sendComment(text), QStringLiteral("World comment"));
}

// Takes the text by value, so the coroutine keeps its own copy for as long as it is suspended.
QCoro::Task<> CommentsDialog::sendComment(QString text)
{
    QPointer<CommentsDialog> self(this);
    // Set before the first wait, so postComment already turns away the next attempt when control
    // returns to the event loop.
    _isPosting = true;
    sync();
    try {
        const QVariantMap created = co_await _d.repository->addComment(_postId, std::move(text));
        if (self) {
            _model->prepend(WorldComment::fromMap(created));
            ++_commentsCount;
            // Cleared on success alone; after an error the user's words are still there to be sent
            // again.
            _field->clear();
            // Needed before the scroll: a first comment has to bring the list page forward in
            // place of the empty notice. The button stays busy, as _isPosting is still true.
            sync();
            // No start value is set, so the slide begins wherever the list stands now and ends at
            // the new comment at the top.
            auto *scroll = new QPropertyAnimation(_list->verticalScrollBar(), "value", _list);
            scroll->setDuration(kCommentScrollMs);
            scroll->setEasingCurve(QEasingCurve::OutCubic);
            scroll->setEndValue(0);
            scroll->start(QAbstractAnimation::DeleteWhenStopped);
        }
    } catch (...) {
        if (self)
            SnackbarHelper::showError(self, QStringLiteral("Failed to post comment: ") + describeException(std::current_exception()));
    }
    if (!self)
        co_return;
    _isPosting = false;
    sync();
}

// Opens the modal, waits for it to end and returns the count. A dialog opened with 7 comments in
// which two were sent gives 9.
QCoro::Task<qint64> showCommentsDialog(QWidget *context, CommentsDialog *dialog)
{
    CentredModal *modal = CentredModal::open(context, dialog);
    // The dialog does not close itself; its close button just emits the signal, and the modal does
    // the closing.
    QObject::connect(dialog, &CommentsDialog::closeRequested, modal, &CentredModal::dismiss);
    // Read before the modal lets its content go: the count is what the post shows afterwards.
    auto count = std::make_shared<qint64>(dialog->commentsCount());
    QObject::connect(modal, &CentredModal::answered, dialog, [dialog, count] { *count = dialog->commentsCount(); });
    co_await centredModalResult(modal);
    // Reads the shared value and not the dialog, which may be gone by now. The coroutine and the
    // handler both own it, and it starts with the count at opening.
    co_return *count;
}
