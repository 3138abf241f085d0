/*
 * Builds the comments dialog and the viewers sheet and opens each in a CentredModal. Both turn
 * their entries into items of a standard model, which one delegate paints either as comment
 * bubbles or as plain two-line rows. The comments dialog can grow: sending runs as a coroutine
 * that appends the returned comment, and sync() then brings the widgets in line with the model and
 * the `_sending` flag. The viewers sheet is filled once in its constructor. The open functions
 * connect the modal's answer to the caller's `closed`.
 */
#include "features/status/ui/status_sheets.h"

#include "core/async/exceptions.h"
#include "core/async/launch.h"
#include "core/media/image_loader.h"
#include "features/status/ui/status_avatar.h"
#include "widgets/centred_modal.h"
#include "widgets/desktop_typography.h"
#include "widgets/snackbar_helper.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QLocale>
#include <QPainter>
#include <QPointer>
#include <QStandardItemModel>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr int kSheetAvatarRadius = 18;

// The caller owns the returned item until appendRow hands it to the model.
QStandardItem *sheetRow(const QString &name, const QString &body, const QString &time, const std::optional<QString> &avatar)
{
    auto *item = new QStandardItem;
    item->setData(name, StatusSheetRowDelegate::NameRole);
    // The role stays unset when there is no address. The delegate's paint tells "no picture" from
    // an address by whether this value is valid.
    if (avatar)
        item->setData(*avatar, StatusSheetRowDelegate::AvatarRole);
    item->setData(body, StatusSheetRowDelegate::BodyRole);
    item->setData(time, StatusSheetRowDelegate::TimeRole);
    // Items are editable by default, and a double click would open an editor over the painted row.
    item->setEditable(false);
    return item;
}

QString commentAuthor(const StatusComment &comment)
{
    const QVariant name = comment.user.value(QStringLiteral("name"));
    // A missing key gives an invalid value and so "Unknown", as does a null one. An empty text is
    // kept as it is.
    return name.isNull() || !name.isValid() ? QStringLiteral("Unknown") : name.toString();
}

// A text "avatar_url"; anything else counts as none.
std::optional<QString> commentAvatar(const StatusComment &comment)
{
    const QVariant url = comment.user.value(QStringLiteral("avatar_url"));
    if (url.typeId() != QMetaType::QString)
        return std::nullopt;
    return url.toString();
}

// The view owns neither the model nor the delegate, so callers give both a parent that lives as
// long as the list.
QListView *sheetList(QStandardItemModel *model, StatusSheetRowDelegate *delegate, ImageLoader *images, QWidget *parent)
{
    auto *list = new QListView(parent);
    list->setModel(model);
    list->setItemDelegate(delegate);
    list->setFrameShape(QFrame::NoFrame);
    list->setSelectionMode(QAbstractItemView::NoSelection);
    list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list->setStyleSheet(QStringLiteral("background:transparent;"));
    // The delegate starts picture loads while painting but cannot repaint by itself, so the
    // viewport does it on ready(). With the viewport as the receiver, the connection ends when the
    // list is destroyed.
    if (images)
        QObject::connect(images, &ImageLoader::ready, list->viewport(), [viewport = list->viewport()] { viewport->update(); });
    return list;
}

} // namespace

QString statusCommentTime(const QDateTime &time)
{
    // The C locale keeps AM and PM in English whatever the system language: 13:05 gives "1:05 PM".
    return QLocale::c().toString(time, QStringLiteral("h:mm AP"));
}

QString statusViewerTime(const QDateTime &time)
{
    return QLocale::c().toString(time, QStringLiteral("MMM d, h:mm AP"));
}

StatusSheetRowDelegate::StatusSheetRowDelegate(bool dark, bool bubbles, ImageLoader *images, QObject *parent)
    : QStyledItemDelegate(parent), _dark(dark), _bubbles(bubbles), _images(images)
{
}

QSize StatusSheetRowDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // Plain rows are all 60 high: the avatar of 40 starts at 8, which leaves 12 below it.
    if (!_bubbles)
        return {option.rect.width(), 60};
    const QFontMetrics metrics(DesktopTypography::sansFont(400, 14));
    // The lower limit keeps the wrap width positive when the view offers a very narrow rectangle.
    const int textWidth = std::max(80, option.rect.width() - 2 * kSheetAvatarRadius - 60);
    const QRect text = metrics.boundingRect(QRect(0, 0, textWidth, 10000), Qt::TextWordWrap, index.data(BodyRole).toString());
    // The 62 is what paint() places around the text: 30 outside the bubble, 26 above the text for
    // the name and 6 below it. A text 17 high gives a row of 79, a bubble of 49 and again 17 for
    // the text. Changing an offset there means changing this sum.
    return {option.rect.width(), text.height() + 62};
}

void StatusSheetRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // The view uses one painter for its rows, so pen, brush, font and hints are put back at the
    // end.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRect row = option.rect;
    const QString name = index.data(NameRole).toString();
    const int radius = _bubbles ? kSheetAvatarRadius : 20;
    const QRectF avatar(row.left() + 16, row.top() + 8, radius * 2, radius * 2);
    const QVariant avatarUrl = index.data(AvatarRole);
    paintStatusAvatar(*painter, avatar, name, avatarUrl.isValid() ? std::optional<QString>(avatarUrl.toString()) : std::nullopt, _images);
    const QColor ink = _dark ? QColor(0xe9, 0xed, 0xef) : QColor(0x11, 0x1b, 0x21);
    const QColor muted = _dark ? QColor(0x86, 0x96, 0xa0) : QColor(0x66, 0x77, 0x81);
    const double left = avatar.right() + 12;
    if (_bubbles) {
        const QRectF bubble(left, row.top() + 6, row.right() - left - 16, row.height() - 30);
        painter->setPen(Qt::NoPen);
        painter->setBrush(_dark ? QColor(0x20, 0x2c, 0x33) : QColor(0xf0, 0xf2, 0xf5));
        painter->drawRoundedRect(bubble, 12, 12);
        painter->setPen(ink);
        painter->setFont(DesktopTypography::sansFont(600, 13));
        painter->drawText(bubble.adjusted(12, 6, -12, 0), Qt::AlignLeft | Qt::AlignTop, name);
        painter->setFont(DesktopTypography::sansFont(400, 14));
        painter->drawText(bubble.adjusted(12, 26, -12, -6), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, index.data(BodyRole).toString());
        painter->setPen(muted);
        painter->setFont(DesktopTypography::sansFont(400, 11));
        // The time stands below the bubble, in the 30 that its height leaves free: the bubble ends
        // at least 24 above the row's end, and 4 + 16 of that are used here.
        painter->drawText(QRectF(left + 4, bubble.bottom() + 4, bubble.width(), 16), Qt::AlignLeft | Qt::AlignVCenter, index.data(TimeRole).toString());
    } else {
        painter->setPen(ink);
        painter->setFont(DesktopTypography::sansFont(500, 15));
        painter->drawText(QRectF(left, row.top() + 10, row.right() - left, 20), Qt::AlignLeft | Qt::AlignVCenter, name);
        painter->setPen(muted);
        painter->setFont(DesktopTypography::sansFont(400, 13));
        // Name and time fill 10 to 48 of the row, level with the avatar's 8 to 48.
        painter->drawText(QRectF(left, row.top() + 30, row.right() - left, 18), Qt::AlignLeft | Qt::AlignVCenter, index.data(TimeRole).toString());
    }
    painter->restore();
}

// `_list` is built from `_model`, so the model has to be declared before it in the class. The
// dialog is the parent of the delegate, which the list does not own.
StatusCommentsDialog::StatusCommentsDialog(QList<StatusComment> comments, Send send, bool dark, ImageLoader *images, QWidget *parent)
    : QWidget(parent), _send(std::move(send)), _model(new QStandardItemModel(this)),
      _list(sheetList(_model, new StatusSheetRowDelegate(dark, true, images, this), images, this)),
      _empty(new QLabel(QStringLiteral("No comments yet"), this)), _box(new QLineEdit(this)), _sendButton(new QToolButton(this))
{
    setObjectName(QStringLiteral("StatusCommentsDialog"));
    setFixedSize(500, 600);
    setAutoFillBackground(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, dark ? QColor(0x11, 0x1b, 0x21) : QColor(Qt::white));
    colours.setColor(QPalette::WindowText, dark ? QColor(0xe9, 0xed, 0xef) : QColor(0x11, 0x1b, 0x21));
    setPalette(colours);
    // The box, the buttons and the divider would otherwise keep the platform's light look.
    const QString ink = dark ? QStringLiteral("#e9edef") : QStringLiteral("#111b21");
    const QString line = dark ? QStringLiteral("#3b4a54") : QStringLiteral("#d1d7db");
    // %1 is the text box's background, %2 the text colour and %3 the line colour, which also greys
    // out the send button while it is disabled.
    setStyleSheet(QStringLiteral("QLabel{color:%2;}QLineEdit{background:%1;color:%2;border:1px solid %3;border-radius:18px;padding:0 12px;}"
                                 "QToolButton{color:%2;background:transparent;border:none;font-size:16px;}"
                                 "QToolButton:disabled{color:%3;}"
                                 "QFrame#StatusCommentsDivider{background:%3;border:none;}")
                      .arg(dark ? QStringLiteral("#202c33") : QStringLiteral("#f0f2f5"), ink, line));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *titleRow = new QHBoxLayout;
    titleRow->setContentsMargins(20, 14, 12, 14);
    auto *title = new QLabel(QStringLiteral("Comments"), this);
    title->setFont(DesktopTypography::sansFont(600, 18));
    auto *close = new QToolButton(this);
    close->setObjectName(QStringLiteral("StatusCommentsClose"));
    close->setText(QStringLiteral("✕"));
    close->setAutoRaise(true);
    titleRow->addWidget(title);
    titleRow->addStretch();
    titleRow->addWidget(close);
    layout->addLayout(titleRow);
    auto *divider = new QFrame(this);
    divider->setObjectName(QStringLiteral("StatusCommentsDivider"));
    divider->setFixedHeight(1);
    layout->addWidget(divider);
    _empty->setAlignment(Qt::AlignCenter);
    // List and label share the space between divider and input: both stretch, and sync() shows
    // just one of them, as a hidden widget takes no room in the layout.
    layout->addWidget(_list, 1);
    layout->addWidget(_empty, 1);
    auto *bottom = new QHBoxLayout;
    bottom->setContentsMargins(16, 10, 16, 14);
    _box->setObjectName(QStringLiteral("StatusCommentBox"));
    _box->setPlaceholderText(QStringLiteral("Reply to status..."));
    _box->setMinimumHeight(36);
    _sendButton->setObjectName(QStringLiteral("StatusCommentSend"));
    _sendButton->setFixedSize(36, 36);
    bottom->addWidget(_box, 1);
    bottom->addWidget(_sendButton);
    layout->addLayout(bottom);
    for (const StatusComment &comment : comments)
        append(comment);
    // The dialog does not close itself. Whoever opened it listens to closeRequested and dismisses
    // the modal around it.
    connect(close, &QToolButton::clicked, this, &StatusCommentsDialog::closeRequested);
    connect(_box, &QLineEdit::returnPressed, this, &StatusCommentsDialog::sendComment);
    connect(_sendButton, &QToolButton::clicked, this, &StatusCommentsDialog::sendComment);
    // Runs after the comments are appended, because append() leaves visibility alone and sync()
    // decides it by the row count.
    sync();
}

int StatusCommentsDialog::shownCount() const
{
    return _model->rowCount();
}

void StatusCommentsDialog::append(const StatusComment &comment)
{
    _model->appendRow(sheetRow(commentAuthor(comment), comment.comment, statusCommentTime(comment.createdAt), commentAvatar(comment)));
}

// Sets the widgets from the row count and `_sending` alone, so it can be called at any time and
// has to be called after either one changes.
void StatusCommentsDialog::sync()
{
    _list->setVisible(_model->rowCount() > 0);
    _empty->setVisible(_model->rowCount() == 0);
    _sendButton->setEnabled(!_sending);
    _sendButton->setText(_sending ? QStringLiteral("…") : QStringLiteral("➤"));
}

void StatusCommentsDialog::sendComment()
{
    const QString text = _box->text().trimmed();
    // Disabling the button is not enough, because Enter in the box also leads here. Without the
    // `_sending` check it could start a second send while the first is still running.
    if (_sending || text.isEmpty())
        return;
    launchGuarded(runSend(text), QStringLiteral("Status comment"));
}

// `text` is taken by value, since the coroutine goes on after sendComment and its local string are
// gone.
QCoro::Task<> StatusCommentsDialog::runSend(QString text)
{
    // The dialog may be closed and destroyed while the send is awaited. From the co_await on,
    // members are reached only through `self`, after checking that it is still set.
    QPointer<StatusCommentsDialog> self(this);
    _sending = true;
    sync();
    try {
        const StatusComment added = co_await _send(text);
        if (!self)
            co_return;
        // The box is cleared only after success, so a comment that failed to send stays there for
        // another try.
        self->_box->clear();
        self->append(added);
        self->_list->scrollToBottom();
    } catch (...) {
        if (self)
            SnackbarHelper::showError(self, QStringLiteral("Failed to send comment: ") + describeException(std::current_exception()));
    }
    // Reached after success and after failure. If `_sending` stayed set, the button would remain
    // disabled and sendComment would refuse further comments. The sync also reveals the list after
    // the first comment.
    if (self) {
        self->_sending = false;
        self->sync();
    }
}

StatusViewersSheet::StatusViewersSheet(const QList<StatusViewer> &viewers, bool dark, ImageLoader *images, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("StatusViewersSheet"));
    setAutoFillBackground(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, dark ? QColor(0x11, 0x1b, 0x21) : QColor(Qt::white));
    colours.setColor(QPalette::WindowText, dark ? QColor(0xe9, 0xed, 0xef) : QColor(0x11, 0x1b, 0x21));
    setPalette(colours);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 8, 0, 12);
    auto *handle = new QFrame(this);
    handle->setFixedSize(40, 4);
    handle->setStyleSheet(QStringLiteral("background:#9e9e9e;border-radius:2px;"));
    layout->addWidget(handle, 0, Qt::AlignHCenter);
    auto *titleRow = new QHBoxLayout;
    titleRow->setContentsMargins(20, 10, 20, 6);
    auto *title = new QLabel(QStringLiteral("Viewers"), this);
    title->setFont(DesktopTypography::sansFont(600, 18));
    auto *count = new QLabel(QString::number(viewers.size()), this);
    count->setObjectName(QStringLiteral("StatusViewersCount"));
    titleRow->addWidget(title);
    titleRow->addStretch();
    titleRow->addWidget(count);
    layout->addLayout(titleRow);
    // Without viewers the sheet ends with this text, and no model or list is created.
    if (viewers.isEmpty()) {
        auto *none = new QLabel(QStringLiteral("No viewers yet"), this);
        none->setAlignment(Qt::AlignCenter);
        none->setMinimumHeight(80);
        layout->addWidget(none);
        return;
    }
    auto *model = new QStandardItemModel(this);
    // The body stays empty because the delegate reads it only for bubbles, which are switched off
    // for this list.
    for (const StatusViewer &viewer : viewers)
        model->appendRow(sheetRow(viewer.userName, QString(), statusViewerTime(viewer.viewedAt), viewer.userAvatar));
    auto *list = sheetList(model, new StatusSheetRowDelegate(dark, false, images, this), images, this);
    // 60 is the plain row height from the delegate's sizeHint, so the two must change together.
    // Three viewers ask for 180; from six on it stays at 360 and the list scrolls when it has no
    // more room.
    list->setMinimumHeight(std::min(360, 60 * static_cast<int>(viewers.size())));
    layout->addWidget(list, 1);
}

void openStatusCommentsDialog(QWidget *context, QList<StatusComment> comments, StatusCommentsDialog::Send send, bool dark, std::function<void()> closed,
                              ImageLoader *images)
{
    auto *dialog = new StatusCommentsDialog(std::move(comments), std::move(send), dark, images);
    CentredModal *modal = CentredModal::open(context, dialog);
    // The modal is the receiver, so the lambda cannot run with a `modal` that has already been
    // destroyed.
    QObject::connect(dialog, &StatusCommentsDialog::closeRequested, modal, [modal] { modal->dismiss(); });
    // The answer's value is ignored; only the fact that the modal was answered matters. With
    // `context` as the receiver, `closed` is not called once that widget is gone.
    QObject::connect(modal, &CentredModal::answered, context, [closed = std::move(closed)](const QVariant &) {
        if (closed)
            closed();
    });
}

void openStatusViewersSheet(QWidget *context, const QList<StatusViewer> &viewers, bool dark, std::function<void()> closed, ImageLoader *images)
{
    auto *sheet = new StatusViewersSheet(viewers, dark, images);
    // Both limits come from the window's size at the moment of opening and are not updated later.
    // A window 1000 high allows 700, and one narrower than 560 gets a sheet of its full width.
    // `context` must not be null here.
    const int maxHeight = static_cast<int>(context->window()->height() * 0.7);
    sheet->setFixedWidth(std::min(560, context->window()->width()));
    sheet->setMaximumHeight(maxHeight);
    CentredModal *modal = CentredModal::open(context, sheet);
    modal->setAnchoredToBottom(true);
    QObject::connect(modal, &CentredModal::answered, context, [closed = std::move(closed)](const QVariant &) {
        if (closed)
            closed();
    });
}
