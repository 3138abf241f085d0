/*
 * Lets the user write a message to one broadcast list, attach files and send it. The list's state
 * cell drives which of three pages shows: each change runs showList, which also refills the
 * recipient chips. A click on send passes through sendMessage, which checks the input,
 * confirmThenSend, which may ask first, and send, which uploads the files and then posts the
 * message. The busy flag keeps a second send from starting, and a flag left by an unanswered send
 * makes the next one ask. Each coroutine checks that the screen still exists before using it after
 * a wait.
 */
#include "features/broadcast_lists/ui/send_broadcast_screen.h"

#include "core/api/api_service.h"
#include "core/async/exceptions.h"
#include "core/async/launch.h"
#include "features/broadcast_lists/broadcast_repository.h"
#include "features/broadcast_lists/ui/broadcast_style.h"
#include "features/broadcast_lists/ui/chip_flow.h"
#include "platform/files/file_picker.h"
#include "widgets/attach_glyphs.h"
#include "widgets/desktop_confirm_dialog.h"
#include "widgets/failure_page.h"
#include "widgets/form_page_parts.h"
#include "widgets/progress_ring.h"
#include "widgets/shell_glyphs.h"
#include "widgets/snackbar_helper.h"

#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// These are indexes into the page stack. The constructor has to insert the pages in this order,
// because QStackedWidget appends a page whose index lies past the end.
enum SendPage { kSendLoadingPage, kSendErrorPage, kSendListPage };

constexpr int kMessageMinLines = 5;
constexpr int kMessageMaxLines = 10;

// An upload's attachment id: the body, or its "data" when that is not null, must be an object
// whose "id" is an integer.
qint64 attachmentIdOf(const QJsonValue &body)
{
    // Both {"id": 7} and {"data": {"id": 7}} give 7, and so does {"data": null, "id": 7}. A "data"
    // that is present but not an object replaces the record and is then refused below.
    QJsonValue record = body;
    const QJsonValue inner = body.toObject().value(QStringLiteral("data"));
    if (body.isObject() && !inner.isNull() && !inner.isUndefined())
        record = inner;
    const QJsonValue id = record.toObject().value(QStringLiteral("id"));
    // JSON has one number type, so isDouble alone would let fractions through. For 7.5 toInteger
    // falls back to 0, the two sides differ and the answer is refused; the string "7" already
    // fails isDouble.
    if (!record.isObject() || !id.isDouble() || id.toDouble() != double(id.toInteger()))
        throw CorvessaException(QStringLiteral("The upload's answer carries no attachment id"));
    return id.toInteger();
}

} // namespace

// The body reads _deps, not deps, because the parameter has been moved from. When embedded, no
// title bar is built and _title stays null, so each use of it has to be tested.
SendBroadcastScreen::SendBroadcastScreen(BroadcastScreensDeps deps, qint64 listId, bool embedded, std::function<void()> onSent, QWidget *parent)
    : QWidget(parent), _deps(std::move(deps)), _listId(listId), _embedded(embedded), _onSent(std::move(onSent))
{
    setObjectName(QStringLiteral("SendBroadcastScreen"));
    setAttribute(Qt::WA_StyledBackground);
    const BroadcastStyle style = BroadcastStyle::current();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    if (!embedded) {
        const FormTitleBar titleBar = makeFormTitleBar(QStringLiteral("Send Message"), style.text, this);
        connect(titleBar.back, &QToolButton::clicked, this, &SendBroadcastScreen::closeRequested);
        _title = titleBar.title;
        column->addWidget(titleBar.bar);
    }

    _pages = new QStackedWidget(this);
    column->addWidget(_pages, 1);
    _pages->insertWidget(kSendLoadingPage, ProgressRing::centredPage(32));
    // Retry only refreshes the cell; the page changes when the cell's changed signal reaches
    // showList.
    const FailurePage failure = makeFailurePage(_pages, [this] { _deps.listCells().refresh(_listId); });
    _error = failure.error;
    _retry = failure.retry;
    _pages->insertWidget(kSendErrorPage, failure.page);

    auto *loaded = new QWidget(_pages);
    auto *loadedColumn = new QVBoxLayout(loaded);
    loadedColumn->setContentsMargins(0, 0, 0, 0);
    loadedColumn->setSpacing(0);
    const VerticalScroll scroll = makeVerticalScroll(loaded);
    QWidget *content = scroll.content;
    auto *fields = new QVBoxLayout(content);
    fields->setContentsMargins(16, 16, 16, 16);
    fields->setSpacing(8);
    _recipientsHeading = new QLabel(content);
    _recipientsHeading->setObjectName(QStringLiteral("heading"));
    fields->addWidget(_recipientsHeading);
    _recipientChips = new ChipFlow(false, content);
    _recipientChips->setObjectName(QStringLiteral("recipientChips"));
    fields->addWidget(_recipientChips);
    _more = new QLabel(content);
    _more->setObjectName(QStringLiteral("muted"));
    fields->addWidget(_more);
    fields->addSpacing(8);
    auto *messageLabel = new QLabel(QStringLiteral("Message"), content);
    messageLabel->setObjectName(QStringLiteral("fieldLabel"));
    fields->addWidget(messageLabel);
    _message = new QPlainTextEdit(content);
    _message->setObjectName(QStringLiteral("messageField"));
    _message->setAccessibleName(QStringLiteral("Message"));
    _message->setPlaceholderText(QStringLiteral("Type your message..."));
    const int lineHeight = QFontMetrics(_message->font()).lineSpacing();
    // A QPlainTextEdit document reports its height in lines, not pixels, so it can be bounded as a
    // line count: 1 line is shown as 5, 7 as 7, and 14 as 10 with scrolling. At a line height of
    // 18, seven lines give 7 * 18 + 22 = 148 pixels.
    const auto fitMessage = [this, lineHeight] {
        const int lines = qBound(kMessageMinLines, int(_message->document()->size().height()), kMessageMaxLines);
        _message->setFixedHeight(lines * lineHeight + 22);
    };
    connect(_message, &QPlainTextEdit::textChanged, this, fitMessage);
    fitMessage();
    fields->addWidget(_message);
    _attachmentsHeading = new QLabel(content);
    _attachmentsHeading->setObjectName(QStringLiteral("heading"));
    fields->addWidget(_attachmentsHeading);
    _attachmentChips = new ChipFlow(true, content);
    _attachmentChips->setObjectName(QStringLiteral("attachmentChips"));
    connect(_attachmentChips, &ChipFlow::removeRequested, this, &SendBroadcastScreen::removeAttachment);
    fields->addWidget(_attachmentChips);
    _attach = new QPushButton(QStringLiteral("Add Attachment"), content);
    _attach->setObjectName(QStringLiteral("flatButton"));
    _attach->setIcon(QIcon(AttachGlyphs::pixmap(AttachGlyph::file, 18, style.accent, devicePixelRatioF())));
    _attach->setCursor(Qt::PointingHandCursor);
    connect(_attach, &QPushButton::clicked, this, &SendBroadcastScreen::pickFiles);
    fields->addWidget(_attach, 0, Qt::AlignLeft);
    fields->addStretch();
    loadedColumn->addWidget(scroll.area, 1);

    auto *bottomBar = new QWidget(loaded);
    bottomBar->setObjectName(QStringLiteral("bottomBar"));
    bottomBar->setAttribute(Qt::WA_StyledBackground);
    auto *bottom = new QVBoxLayout(bottomBar);
    bottom->setContentsMargins(16, 12, 16, 12);
    _send = new QPushButton(QStringLiteral("Send Message"), bottomBar);
    _send->setObjectName(QStringLiteral("actionButton"));
    _send->setFixedHeight(BroadcastStyle::kActionButtonHeight);
    _send->setCursor(Qt::PointingHandCursor);
    // The ring is a child of the button and centred by the button's own layout; setBusy empties
    // the button's text while the ring shows so the two do not overlap.
    _sendRing = new ProgressRing(20, _send);
    _sendRing->hide();
    auto *inButton = new QHBoxLayout(_send);
    inButton->addWidget(_sendRing, 0, Qt::AlignCenter);
    connect(_send, &QPushButton::clicked, this, &SendBroadcastScreen::sendMessage);
    bottom->addWidget(_send);
    loadedColumn->addWidget(bottomBar);
    _pages->insertWidget(kSendListPage, loaded);

    // The sheet is built from the object name, so setObjectName has to come earlier.
    setStyleSheet(style.sheet(objectName()));
    // The first call hides the empty attachment area. watchList comes last because it fills the
    // form at once when the cell already holds the list, and so needs every widget to exist.
    showAttachments();
    watchList();
}

void SendBroadcastScreen::watchList()
{
    // The cell belongs to the deps, not to this screen. It is held in a QPointer, so showList does
    // nothing if the cell is gone. The direct call below shows what the cell holds now, without
    // waiting for a change.
    _cell = &_deps.listCells().of(_listId);
    connect(_cell, &StateCellBase::changed, this, &SendBroadcastScreen::showList);
    showList();
}

bool SendBroadcastScreen::isShowingList() const
{
    return _pages->currentIndex() == kSendListPage;
}

QString SendBroadcastScreen::title() const
{
    return _title ? _title->text() : QString();
}

// Turns the cell's state into a page. An error is tested before a value, so a failed refresh
// replaces the form even if older data is still there. The typed text and the files are not
// touched here, so they survive any change of page or list.
void SendBroadcastScreen::showList()
{
    if (!_cell)
        return;
    const AsyncValue<BroadcastList> &state = _cell->value();
    if (state.hasError()) {
        _error->setText(QStringLiteral("Error loading broadcast list: Exception: ") + *state.error);
        _pages->setCurrentIndex(kSendErrorPage);
        if (_title)
            _title->setText(QStringLiteral("Send Message"));
        return;
    }
    if (!state.hasValue()) {
        _pages->setCurrentIndex(kSendLoadingPage);
        return;
    }
    const BroadcastList &list = *state.data;
    if (_title)
        _title->setText(list.name);
    _recipientsHeading->setText(QStringLiteral("Recipients (%1)").arg(list.recipientCount));
    QList<ChipFlow::Chip> chips;
    // mid stops at the end of a shorter list, so fewer than ten recipients need no special case.
    for (const BroadcastRecipient &recipient : list.recipients.mid(0, kShownRecipients))
        chips.append({recipient.name, true});
    _recipientChips->setChips(chips);
    // The total comes from recipientCount, not from the length of the recipients list. A count of
    // 13 shows "and 3 more..."; at 10 or fewer the line is hidden, and its text, then zero or
    // negative, is not seen.
    _more->setVisible(list.recipientCount > kShownRecipients);
    _more->setText(QStringLiteral("and %1 more...").arg(list.recipientCount - kShownRecipients));
    _pages->setCurrentIndex(kSendListPage);
}

// Must run after every change to _files. Chips are made in the same order as the files, which is
// why removeAttachment can use a chip's index as a file index.
void SendBroadcastScreen::showAttachments()
{
    QList<ChipFlow::Chip> chips;
    for (const QString &path : _files)
        chips.append({ApiService::fileNameOf(path), false}); // the base name by either separator, as uploaded
    _attachmentChips->setChips(chips);
    _attachmentsHeading->setText(QStringLiteral("Attachments (%1)").arg(_files.size()));
    _attachmentsHeading->setVisible(!_files.isEmpty());
    _attachmentChips->setVisible(!_files.isEmpty());
}

void SendBroadcastScreen::removeAttachment(int index)
{
    if (index < 0 || index >= _files.size())
        return;
    _files.removeAt(index);
    showAttachments();
}

void SendBroadcastScreen::pickFiles()
{
    launchGuarded(pickInto(), QStringLiteral("Broadcast attachment pick"));
}

QCoro::Task<> SendBroadcastScreen::pickInto()
{
    QPointer<SendBroadcastScreen> self(this);
    QCoro::Task<QStringList> picking = _deps.filePicker.pickFiles(this, QStringLiteral("Add Attachment"), {}, {});
    const QStringList picked = co_await std::move(picking);
    // An empty pick leaves the attachments as they are. Otherwise files are added to the earlier
    // ones, so a path picked in two rounds is listed, and later uploaded, twice.
    if (!stillAlive(self) || picked.isEmpty())
        co_return;
    _files.append(picked);
    showAttachments();
}

void SendBroadcastScreen::sendMessage()
{
    // The button is disabled while busy, but this method is public and can be called directly. Off
    // the form page there is no loaded list to send to.
    if (_busy || !isShowingList())
        return;
    // Text of spaces or line breaks only counts as empty, though files alone are enough to send.
    const QString text = _message->toPlainText().trimmed();
    if (text.isEmpty() && _files.isEmpty()) {
        SnackbarHelper::showInfo(this, QStringLiteral("Please enter a message or select files"));
        return;
    }
    launchGuarded(confirmThenSend(), QStringLiteral("Broadcast send"));
}

QCoro::Task<> SendBroadcastScreen::confirmThenSend()
{
    QPointer<SendBroadcastScreen> self(this);
    if (_lastSendUnanswered) {
        // Busy during the question as well, so a second send cannot start behind the dialog.
        // Declining keeps _lastSendUnanswered, so the next attempt asks again.
        setBusy(true);
        QCoro::Task<bool> asking = showDesktopConfirmDialog(this, QStringLiteral("Send again?"),
                                                            QStringLiteral("The last send got no answer in time and may already have reached "
                                                                           "the recipients. Send the message again?"),
                                                            QStringLiteral("Send again"), false);
        const bool again = co_await std::move(asking);
        if (!stillAlive(self))
            co_return;
        setBusy(false);
        if (!again)
            co_return;
    }
    // Text and files are read after the answer, not before the question, and passed by value.
    co_await send(_message->toPlainText().trimmed(), _files);
}

// The parameters are copies kept in the coroutine, so editing the field or removing a chip during
// the uploads does not alter what is sent.
QCoro::Task<> SendBroadcastScreen::send(QString text, QStringList files)
{
    QPointer<SendBroadcastScreen> self(this);
    setBusy(true);
    // Copies of what the sending needs, since the screen may be destroyed during a wait. There is
    // no check for that inside the try block: closing the screen does not stop the remaining
    // uploads or the message.
    BroadcastScreensDeps deps = _deps;
    const qint64 listId = _listId;
    std::exception_ptr failure;
    QJsonObject answer;
    try {
        QList<qint64> ids;
        // Uploads run one after another, so the ids keep the order of the files. The first failure
        // leaves the loop before sendMessage is reached, and a new attempt uploads every file
        // again.
        for (const QString &file : files) {
            QCoro::Task<ApiResponse> upload = deps.api.uploadAttachment(file);
            const ApiResponse response = co_await std::move(upload);
            ids.append(attachmentIdOf(response.data));
        }
        // Empty text and an empty id list are passed as absent values, not as empty ones.
        QCoro::Task<QJsonObject> sending = deps.repository.sendMessage(listId, text.isEmpty() ? std::nullopt : std::optional<QString>(text),
                                                                       ids.isEmpty() ? std::nullopt : std::optional<QList<qint64>>(ids));
        answer = co_await std::move(sending);
    } catch (...) {
        // Kept for later, because the screen must be known to exist before the failure can be
        // shown on it.
        failure = std::current_exception();
    }
    if (!stillAlive(self))
        co_return;
    setBusy(false);
    if (failure) {
        // Rethrown only to sort it by type. A BroadcastException says whether the message may have
        // gone out all the same; any other exception leaves the flag alone, so doubt about an
        // earlier send is not lost.
        try {
            std::rethrow_exception(failure);
        } catch (const BroadcastException &e) {
            _lastSendUnanswered = e.maybeDone();
        } catch (...) {
        }
        SnackbarHelper::showError(this, QStringLiteral("Failed to send message: ") + broadcastFailureText(failure));
        co_return;
    }
    _lastSendUnanswered = false;
    // Taken before the callback or signal below, either of which may destroy this screen; after
    // them only locals are used. The window is guarded too, as it may go with the screen.
    const QPointer<QWidget> toastContext(window());
    if (_embedded) {
        if (_onSent)
            _onSent();
    } else {
        Q_EMIT closeRequested();
    }
    // The number is the length of the answer's "sent_messages" array, not the list's recipient
    // count; if the array is absent it reads 0.
    if (toastContext)
        SnackbarHelper::showSuccess(toastContext, QStringLiteral("Message sent to %1 recipients").arg(answer.value(QStringLiteral("sent_messages")).toArray().size()));
}

// Changes flag, button and ring together so they cannot disagree. The message field and the
// attachment controls stay usable.
void SendBroadcastScreen::setBusy(bool busy)
{
    _busy = busy;
    _send->setEnabled(!busy);
    _send->setText(busy ? QString() : QStringLiteral("Send Message"));
    _sendRing->setVisible(busy);
}
