#pragma once

#include <QCoroTask>
#include <QString>

class CentredModal;
class QVariant;
class QWidget;

// The value `modal` is closed with; none when it is dismissed or goes away with its window
// before anyone answers it (so nobody waits on a modal that no longer exists).
[[nodiscard]] QCoro::Task<QVariant> modalAnswer(CentredModal *modal);

// A yes-or-no question in the centred modal: the title, the text, "Cancel" and the confirming
// action (red text when `destructive`). Completes with true only for the confirming action;
// "Cancel", Esc and a click beside the card give false.
[[nodiscard]] QCoro::Task<bool> showDesktopConfirmDialog(QWidget *context, QString title, QString text, QString confirmLabel, bool destructive);
