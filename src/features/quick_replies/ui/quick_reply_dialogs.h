#pragma once

#include <QCoroTask>
#include <QString>

#include <optional>

class QWidget;

// The title and message a quick reply is saved with, trimmed.
struct QuickReplyDraft {
    QString title;
    QString message;
};

// The quick-reply dialogs, each a card in the centred modal over the window of `context`.
namespace QuickReplyDialogs {

constexpr int kTitleLimit = 100;
constexpr int kMessageLimit = 1000;

// `heading` over "Title" (one line, at most 100 characters, with a counter) and "Message" (several
// lines, at most 1000 characters, growing to four lines), prefilled with `initial`. "Save" closes
// with both texts trimmed only when neither is blank; "Cancel" or a click outside give none.
[[nodiscard]] QCoro::Task<std::optional<QuickReplyDraft>> askQuickReply(QWidget *context, QString heading, QuickReplyDraft initial = {});

} // namespace QuickReplyDialogs
