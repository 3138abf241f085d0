/*
 * Shows the receipts of one message in a centred modal. Opening builds the dialog, whose
 * constructor starts the single load; the outcome decides which page of a stacked widget is
 * visible. A JSON object is parsed and flattened into list rows, which a delegate paints as
 * rounded boxes. The row model marks the last row of each box, and the delegate takes its corners
 * and gaps from that mark. The page order in the stack must match the View enum, because the
 * enum's value serves as the page index.
 */
#include "features/chats/ui/message_info/message_info_dialog.h"

#include "core/async/clock.h"
#include "core/async/exceptions.h"
#include "core/async/launch.h"
#include "widgets/centred_modal.h"
#include "widgets/chat_avatar_images.h"
#include "widgets/desktop_shell_colors.h"
#include "widgets/desktop_theme.h"
#include "widgets/progress_ring.h"
#include "widgets/shell_glyphs.h"

#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace {

constexpr int kReceiptDialogWidth = 500;
constexpr int kReceiptDialogHeight = 600;
constexpr int kReceiptHeaderHeight = 64; // the modal's title row above the dialog
constexpr int kReceiptAvatarRadius = 20;
constexpr int kReceiptBoxRadius = 12;
constexpr int kReceiptBoxGap = 12;

struct ReceiptColours {
    QColor box;
    QColor text;
    QColor muted;
};

// The delegate calls this on each paint, so rows follow a theme change at their next repaint; the
// dialog's labels keep the colours read at construction.
ReceiptColours receiptColours()
{
    const bool dark = DesktopTheme::isDark();
    return {dark ? QColor(0xFF202C33) : QColor(0xFFF0F2F5), dark ? QColor(0xFFE9EDEF) : QColor(0xFF111B21),
            dark ? QColor(0xFF8696A0) : QColor(0xFF667781)};
}

// One row of a rounded box: the box's top is rounded on a header or the "Sent:" line, its bottom
// on the box's last row, which also leaves the gap to the next box.
class ReceiptRowDelegate : public QStyledItemDelegate {
public:
    ReceiptRowDelegate(ChatAvatarImages *pictures, QObject *parent) : QStyledItemDelegate(parent), _pictures(pictures) {}

    // The last row of a box carries the gap in its own height: a recipient is 56 high, but 56 + 12
    // = 68 when it closes the box.
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const auto kind = MessageReceiptRows::Kind(index.data(MessageReceiptRows::KindRole).toInt());
        const int body = kind == MessageReceiptRows::Kind::recipient ? 56 : kind == MessageReceiptRows::Kind::noUsers ? 36 : 48;
        return {option.rect.width(), body + (index.data(MessageReceiptRows::LastInBoxRole).toBool() ? kReceiptBoxGap : 0)};
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const ReceiptColours colours = receiptColours();
        const auto kind = MessageReceiptRows::Kind(index.data(MessageReceiptRows::KindRole).toInt());
        const bool last = index.data(MessageReceiptRows::LastInBoxRole).toBool();
        const bool first = kind == MessageReceiptRows::Kind::header || kind == MessageReceiptRows::Kind::sentAt;
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        // Leaves 16 free on either side and, on a last row, the 12 at the bottom that sizeHint
        // added, so the gap between boxes stays unpainted.
        const QRectF box = QRectF(option.rect).adjusted(16, 0, -16, last ? -kReceiptBoxGap : 0);
        painter->setPen(Qt::NoPen);
        painter->setBrush(colours.box);
        painter->drawRoundedRect(box, kReceiptBoxRadius, kReceiptBoxRadius);
        // Square off the corners this row shares with its neighbours in the box.
        if (!first)
            painter->fillRect(box.adjusted(0, 0, 0, -box.height() / 2), colours.box);
        // The "Sent:" line counts as first and is marked last, so neither half is squared off and
        // it keeps four round corners.
        if (!last)
            painter->fillRect(box.adjusted(0, box.height() / 2, 0, 0), colours.box);

        const double dpr = painter->device()->devicePixelRatioF();
        const QString text = index.data(Qt::DisplayRole).toString();
        const QString detail = index.data(MessageReceiptRows::DetailRole).toString();
        const QRect inner = box.toRect().adjusted(14, 0, -14, 0);
        QFont font = option.font;
        switch (kind) {
        case MessageReceiptRows::Kind::sentAt:
        case MessageReceiptRows::Kind::header: {
            // The accent is chosen by the row's title, so the text "Read" here and in
            // MessageReceiptRows::show must change together.
            const int glyph = index.data(MessageReceiptRows::GlyphRole).toInt();
            // Read is the one state drawn in the accent.
            const QColor tint = kind == MessageReceiptRows::Kind::header && text == u"Read" ? QColor::fromRgba(DesktopShellColors::accent) : colours.muted;
            // Half the glyph's 20 above the middle centres it; the title starts 30 in, which
            // leaves 10 between the two.
            painter->drawPixmap(inner.left(), inner.center().y() - 10, ShellGlyphs::pixmap(ShellGlyph(glyph), 20, tint, dpr));
            font.setPixelSize(15);
            font.setWeight(kind == MessageReceiptRows::Kind::header ? QFont::DemiBold : QFont::Normal);
            painter->setFont(font);
            painter->setPen(colours.text);
            painter->drawText(inner.adjusted(30, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, text);
            // The same font object goes on to the detail at the right, so a header's bold weight
            // has to be taken back first.
            font.setWeight(QFont::Normal);
            font.setPixelSize(13);
            painter->setFont(font);
            painter->setPen(colours.muted);
            painter->drawText(inner, Qt::AlignRight | Qt::AlignVCenter, detail);
            break;
        }
        case MessageReceiptRows::Kind::noUsers:
            font.setPixelSize(13);
            font.setItalic(true);
            painter->setFont(font);
            painter->setPen(colours.muted);
            // Cutting 6 off the bottom lifts the centred line by 3, nearer to its header.
            painter->drawText(inner.adjusted(30, 0, 0, -6), Qt::AlignLeft | Qt::AlignVCenter, text);
            break;
        case MessageReceiptRows::Kind::recipient: {
            const QRect circle(inner.left(), inner.center().y() - kReceiptAvatarRadius, 2 * kReceiptAvatarRadius, 2 * kReceiptAvatarRadius);
            const QString url = index.data(MessageReceiptRows::AvatarRole).toString();
            // A null image, whether for want of a source, an address or the picture itself, falls
            // back to initials. A later pictureReady repaints the list, and this line then asks
            // again.
            QImage face = _pictures && !url.isEmpty() ? _pictures->picture(url, dpr) : QImage();
            if (face.isNull())
                face = ChatAvatarImages::initials(text, dpr);
            QPainterPath round;
            round.addEllipse(QRectF(circle));
            // The clip cuts the square picture to a circle. It must be off again before the words
            // are drawn, since they lie outside the circle and would vanish.
            painter->setClipPath(round);
            painter->drawImage(QRectF(circle), face);
            painter->setClipping(false);
            const QRect words = inner.adjusted(2 * kReceiptAvatarRadius + 12, 0, 0, 0);
            font.setPixelSize(15);
            painter->setFont(font);
            painter->setPen(colours.text);
            const QFontMetrics metrics(font);
            const QString shown = metrics.elidedText(text, Qt::ElideRight, words.width());
            // Without a time the name is centred in the whole row; with one, the name sits at the
            // bottom of the upper half and the time at the top of the lower.
            if (detail.isEmpty()) {
                painter->drawText(words, Qt::AlignLeft | Qt::AlignVCenter, shown);
            } else {
                painter->drawText(words.adjusted(0, 0, 0, -words.height() / 2), Qt::AlignLeft | Qt::AlignBottom, shown);
                font.setPixelSize(12);
                painter->setFont(font);
                painter->setPen(colours.muted);
                painter->drawText(words.adjusted(0, words.height() / 2 + 2, 0, 0), Qt::AlignLeft | Qt::AlignTop, detail);
            }
            break;
        }
        }
        painter->restore();
    }

private:
    // Not owned, and may be null; paint checks it before use.
    ChatAvatarImages *_pictures;
};

} // namespace

// Replaces all rows inside one model reset, so a view never sees a half-built list. With a send
// time, two recipients in total and one of them listed as read, the rows are: the "Sent:" line,
// Read "1 of 2", that recipient, Delivered "0 of 2", "No users yet", Sent "0 of 2", "No users
// yet".
void MessageReceiptRows::show(const MessageReceipts &receipts, const QDateTime &now)
{
    beginResetModel();
    _rows.clear();
    // This line is a box of its own and so is marked last at once. Without a send time the list
    // starts at the Read header.
    if (receipts.createdAt)
        _rows.append({Kind::sentAt, QStringLiteral("Sent: ") + receiptTimeText(*receipts.createdAt, now), {}, int(ShellGlyph::clock), {}, true});
    // The table refers to the states inside `receipts` instead of copying their recipient lists;
    // it is used only within this call.
    const struct {
        const char *title;
        ShellGlyph glyph;
        const MessageReceipts::State &state;
    } sections[] = {{"Read", ShellGlyph::doubleCheck, receipts.read},
                    {"Delivered", ShellGlyph::doubleCheck, receipts.delivered},
                    {"Sent", ShellGlyph::check, receipts.sent}};
    for (const auto &section : sections) {
        // The count is the service's own figure, not the number of users listed, so the two may
        // differ.
        _rows.append({Kind::header, QString::fromLatin1(section.title),
                      QStringLiteral("%1 of %2").arg(section.state.count).arg(receipts.totalRecipients), int(section.glyph), {}, false});
        if (section.state.users.isEmpty())
            _rows.append({Kind::noUsers, QStringLiteral("No users yet"), {}, -1, {}, false});
        for (const MessageReceipts::Recipient &user : section.state.users)
            _rows.append({Kind::recipient, user.name, user.at ? receiptTimeText(*user.at, now) : QString(), -1, user.avatarUrl.value_or(QString()), false});
        // The box's end is known only now. The list cannot be empty here, as the header was
        // appended just above.
        _rows.last().lastInBox = true;
    }
    endResetModel();
}

int MessageReceiptRows::rowCount(const QModelIndex &parent) const
{
    // A flat list: only the invalid root index has children, and a row reports none.
    return parent.isValid() ? 0 : int(_rows.size());
}

QVariant MessageReceiptRows::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= _rows.size())
        return {};
    const Row &row = _rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return row.text;
    case KindRole:
        return int(row.kind);
    case DetailRole:
        return row.detail;
    case GlyphRole:
        return row.glyph;
    case AvatarRole:
        return row.avatarUrl;
    case LastInBoxRole:
        return row.lastInBox;
    default:
        return {};
    }
}

MessageInfoDialog::MessageInfoDialog(MessageInfoDeps deps, qint64 messageId, bool isGroup, QWidget *parent)
    : QWidget(parent), _deps(std::move(deps)), _messageId(messageId), _isGroup(isGroup), _rows(new MessageReceiptRows(this))
{
    setObjectName(QStringLiteral("MessageInfoDialog"));
    const ReceiptColours colours = receiptColours();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 8, 0, 8);
    _faces = new QStackedWidget(this);
    column->addWidget(_faces);
    // This page is index 0, View::loading. Those added below become 1 (failed), 2 (empty) and 3
    // (receipts); a page inserted between them needs the same place in the enum.
    _faces->addWidget(ProgressRing::centredPage());

    auto *failure = new QWidget(_faces);
    auto *failureColumn = new QVBoxLayout(failure);
    failureColumn->addStretch();
    auto *mark = new QLabel(failure);
    mark->setPixmap(ShellGlyphs::pixmap(ShellGlyph::errorOutline, 56, QColor(0xFFE53935), devicePixelRatioF()));
    failureColumn->addWidget(mark, 0, Qt::AlignHCenter);
    auto *failed = new QLabel(QStringLiteral("Failed to load message info"), failure);
    failed->setStyleSheet(QStringLiteral("font-size: 16px; color: %1;").arg(colours.text.name()));
    failureColumn->addWidget(failed, 0, Qt::AlignHCenter);
    _error = new QLabel(failure);
    // QLabel guesses the format by default, and an error text containing tags would be rendered as
    // rich text.
    _error->setTextFormat(Qt::PlainText);
    _error->setWordWrap(true);
    _error->setAlignment(Qt::AlignCenter);
    _error->setStyleSheet(QStringLiteral("font-size: 12px; color: %1;").arg(colours.muted.name()));
    failureColumn->addWidget(_error);
    failureColumn->addStretch();
    _faces->addWidget(failure);

    auto *empty = new QLabel(QStringLiteral("No data available"), _faces);
    empty->setAlignment(Qt::AlignCenter);
    empty->setStyleSheet(QStringLiteral("font-size: 15px; color: %1;").arg(colours.muted.name()));
    _faces->addWidget(empty);

    _list = new QListView(_faces);
    _list->setModel(_rows);
    // The view does not take ownership of its delegate, so the list is also made its parent.
    _list->setItemDelegate(new ReceiptRowDelegate(_deps.pictures, _list));
    _list->setFrameShape(QFrame::NoFrame);
    _list->setSelectionMode(QAbstractItemView::NoSelection);
    // Scrolling by item would jump a whole row of up to 68 at a time.
    _list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    _list->setStyleSheet(QStringLiteral("QListView { background: transparent; border: none; }"));
    _faces->addWidget(_list);
    // The signal is not matched to a row: each picture that arrives repaints the visible list.
    // With the viewport as receiver, the connection ends when the list goes.
    if (_deps.pictures)
        connect(_deps.pictures, &ChatAvatarImages::pictureReady, _list->viewport(), qOverload<>(&QWidget::update));
    // Must stay last: a QCoro task runs at once up to its first suspension, and load() already
    // switches pages and may go on to use the error label and the rows.
    launchGuarded(load(), QStringLiteral("Message info"));
}

// Makes the one request and turns its outcome into a page: a thrown error becomes the failed page
// with its text, a null or absent answer the empty page, and an object the receipts.
QCoro::Task<> MessageInfoDialog::load()
{
    QPointer<MessageInfoDialog> self(this);
    setView(View::loading);
    QJsonValue answer;
    std::exception_ptr failure;
    try {
        answer = co_await _deps.load(_messageId, _isGroup);
        // Null and undefined pass, to become the empty page below. An array, string, number or
        // bool joins the failures through the catch.
        if (!answer.isObject() && !answer.isNull() && !answer.isUndefined())
            throw CorvessaException(QStringLiteral("The answer is not an object"));
    } catch (...) {
        // Only stored here, because success and failure alike must pass the check below before a
        // member is touched.
        failure = std::current_exception();
    }
    // The dialog can be closed while the request runs. The guard is a local of the coroutine, so
    // it can still be asked when the dialog is gone.
    if (!stillAlive(self))
        co_return;
    if (failure) {
        _error->setText(describeException(failure));
        setView(View::failed);
        co_return;
    }
    if (!answer.isObject()) {
        setView(View::empty);
        co_return;
    }
    // The rows are filled before their page is shown. The one reading of the clock serves all of
    // them, and the relative times are finished texts that do not advance while the dialog stays
    // open.
    _rows->show(MessageReceipts::fromJson(answer.toObject()), _deps.clock.now());
    setView(View::receipts);
}

void MessageInfoDialog::setView(View view)
{
    _view = view;
    _faces->setCurrentIndex(int(view));
}

// The modal's title row comes on top, so the dialog itself asks for 600 - 64 = 536 in height.
QSize MessageInfoDialog::sizeHint() const
{
    return {kReceiptDialogWidth, kReceiptDialogHeight - kReceiptHeaderHeight};
}

// The view decides, not the label, so a text is reported only while the failed page is the current
// one.
QString MessageInfoDialog::errorText() const
{
    return _view == View::failed ? _error->text() : QString();
}

void MessageInfoDialog::open(QWidget *context, MessageInfoDeps deps, qint64 messageId, bool isGroup)
{
    // Without a context there is no window to open over; leaving before the dialog is made also
    // means that no request is sent.
    if (!context)
        return;
    auto *dialog = new MessageInfoDialog(std::move(deps), messageId, isGroup);
    // The height is passed as a share of the window's: 600 in a window 1000 high gives 0.6, while
    // one 480 high would give 1.25 and is held at 1. The inner max avoids a division by zero.
    const double heightShare = std::min(1.0, double(kReceiptDialogHeight) / std::max(1, context->window()->height()));
    (void)openDesktopCenterModal(context, QStringLiteral("Message Info"), dialog, kReceiptDialogWidth, heightShare, {});
}

// The dependencies are asked for at each opening, not kept from when the opener was made.
void MessageInfoDialogOpener::showMessageInfo(QWidget *context, qint64 messageId, bool isGroupChat)
{
    MessageInfoDialog::open(context, _deps(), messageId, isGroupChat);
}
