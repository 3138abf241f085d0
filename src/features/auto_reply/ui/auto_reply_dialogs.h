#pragma once

#include <QCoroTask>
#include <QString>

#include <optional>

class QWidget;

// What the rule dialog edits: the keyword and reply text (trimmed when they come back), the delay
// as typed (digits only) and the active flag.
struct AutoReplyFields {
    QString keyword;
    QString replyText;
    QString delayText;
    bool active = true;
};

// The auto-reply dialogs, each a card in the centred modal over the window of `context`.
namespace AutoReplyDialogs {

constexpr int kKeywordLimit = 255;
constexpr int kReplyLimit = 1000;

// `heading` over a short explanation, "Keyword" (one line, at most 255 characters, with a
// counter), "Reply Text" (several lines, at most 1000 characters, growing to four lines), "Delay
// (seconds)" (digits only), the "Active" checkbox and a note that rules work in one-to-one chats
// only, prefilled with `initial`. "Save" closes only when neither the keyword nor the reply text
// is blank; "Cancel" or a click outside give none.
[[nodiscard]] QCoro::Task<std::optional<AutoReplyFields>> askRule(QWidget *context, QString heading, AutoReplyFields initial);

// "Delete Auto-Reply Rule": true only for the red "Delete".
[[nodiscard]] QCoro::Task<bool> confirmDelete(QWidget *context);

} // namespace AutoReplyDialogs
