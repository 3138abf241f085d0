#pragma once

#include "features/labels/label.h"

#include <QCoroTask>
#include <QList>

#include <optional>

class QWidget;

// The small label dialogs, each a card in the centred modal over the window of `context`.
namespace LabelDialogs {

constexpr int kNameLimit = 50;

// A name field ("Label Name", at most 50 characters, focused at once) under `title`, with "Cancel"
// and `confirmText`. Completes with the text trimmed of white space; confirming a blank text does
// nothing and keeps the dialog open. Cancel, Esc or a click outside give none.
[[nodiscard]] QCoro::Task<std::optional<QString>> askName(QWidget *context, QString title, QString confirmText, QString initial = {});

// "Add to Label": one row per label in the given order; a tapped row closes with its label, Cancel
// or a click outside with none.
[[nodiscard]] QCoro::Task<std::optional<Label>> chooseLabel(QWidget *context, QList<Label> labels);

// "Delete Label" with the warning that it leaves every conversation; true only for "Delete".
[[nodiscard]] QCoro::Task<bool> confirmDelete(QWidget *context);

} // namespace LabelDialogs
