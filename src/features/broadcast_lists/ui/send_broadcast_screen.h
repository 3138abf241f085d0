#pragma once

#include "features/broadcast_lists/ui/broadcast_deps.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>

class ChipFlow;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;

// The composer of one message to the broadcast list `listId`: whom it reaches (the first ten
// recipients as chips, "and <n> more..." beyond), the text, the attached files as chips that can
// be removed, "Add Attachment", and "Send Message" in the bottom bar. Sending uploads each file in
// turn, then sends the text and the attachment ids once. The list comes from its kept copy,
// loaded on first use. Embedded in the modal, `onSent` runs after a successful send; as a page it
// has a title bar (the list's name once loaded) and asks to close. UI thread only.
class SendBroadcastScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int kShownRecipients = 10;

    SendBroadcastScreen(BroadcastScreensDeps deps, qint64 listId, bool embedded, std::function<void()> onSent = {}, QWidget *parent = nullptr);

    [[nodiscard]] QPlainTextEdit *messageField() const { return _message; }
    [[nodiscard]] QPushButton *sendButton() const { return _send; }
    [[nodiscard]] QPushButton *attachButton() const { return _attach; }
    [[nodiscard]] QPushButton *retryButton() const { return _retry; }
    [[nodiscard]] ChipFlow *recipientChips() const { return _recipientChips; }
    [[nodiscard]] ChipFlow *attachmentChips() const { return _attachmentChips; }
    [[nodiscard]] QLabel *recipientsHeading() const { return _recipientsHeading; }
    [[nodiscard]] QLabel *moreLine() const { return _more; }
    [[nodiscard]] QLabel *errorLabel() const { return _error; }
    [[nodiscard]] QString title() const;
    [[nodiscard]] const QStringList &attachments() const { return _files; }
    [[nodiscard]] bool isShowingList() const;
    [[nodiscard]] bool isBusy() const { return _busy; }

    void pickFiles();
    void sendMessage();

Q_SIGNALS:
    // As a page: the message went out (or the user left) and the page should close.
    void closeRequested();

private:
    void watchList();
    void showList();
    void showAttachments();
    void removeAttachment(int index);
    void setBusy(bool busy);
    QCoro::Task<> pickInto();
    QCoro::Task<> confirmThenSend();
    QCoro::Task<> send(QString text, QStringList files);

    BroadcastScreensDeps _deps;
    qint64 _listId;
    bool _embedded;
    std::function<void()> _onSent;
    QPointer<BroadcastListCell> _cell;
    QStringList _files;
    bool _busy = false;
    // The last send got no answer in time: it may have reached everyone already.
    bool _lastSendUnanswered = false;

    QLabel *_title = nullptr;
    QStackedWidget *_pages;
    QLabel *_error;
    QPushButton *_retry;
    QLabel *_recipientsHeading;
    ChipFlow *_recipientChips;
    QLabel *_more;
    QPlainTextEdit *_message;
    QLabel *_attachmentsHeading;
    ChipFlow *_attachmentChips;
    QPushButton *_attach;
    QPushButton *_send;
    QWidget *_sendRing;
};
