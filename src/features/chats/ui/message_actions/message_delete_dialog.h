#pragma once

#include <QCoroTask>

#include <optional>

class QWidget;

// "Delete Message": "Delete for everyone" (only when offered), "Delete for me" and "Cancel".
namespace MessageDeleteDialog {

enum class Choice { Everyone, Me };

// Opens over the window of `context` at once and completes with the choice; Cancel, Esc or a
// click outside give none. Several may be open at once, the last on top. `count` messages are
// deleted by the one answer.
[[nodiscard]] QCoro::Task<std::optional<Choice>> ask(QWidget *context, bool offerEveryone, int count = 1);

} // namespace MessageDeleteDialog
