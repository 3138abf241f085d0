#pragma once

#include "features/contacts/ui/contact_info_state.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <optional>

class QWidget;

// "Add to list": one row per label; completes with the label clicked, none after Cancel.
[[nodiscard]] QCoro::Task<std::optional<ContactInfoLabel>> chooseContactLabel(QWidget *context, QList<ContactInfoLabel> labels);

// "Report Contact": a free reason; Report with a blank reason says "Please enter a reason" and
// keeps the dialog. Completes with the trimmed reason, none after Cancel.
[[nodiscard]] QCoro::Task<std::optional<QString>> askContactReportReason(QWidget *context);
