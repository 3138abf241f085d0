#pragma once

#include <QJsonValue>
#include <QString>

// The chat's text in the answer of a conversation export, the one rule for every road that
// exports (the header's dialog, the row menu's file): `data.content`, or the empty text when
// `data` holds none (an empty chat). An answer without a `data` object, or whose content is not
// text, is a CorvessaException naming what is wrong.
namespace ConversationExportText {
[[nodiscard]] QString fromAnswer(const QJsonValue &answer);
}
