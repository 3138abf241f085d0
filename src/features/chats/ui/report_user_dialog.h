#pragma once

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <optional>

class QWidget;

// What the user filled into the report dialog.
struct UserReport {
    QString reason;
    std::optional<QString> details; // trimmed; none when blank
    bool block = false;
};

namespace ReportUserDialog {

// The fixed reasons, sent as they read.
[[nodiscard]] QStringList reasons();

// "Report <name>": a reason (none chosen at first; "Report" stays disabled until one is), optional
// details of at most 500 characters and "Also block this user". Completes with the report when
// "Report" is pressed; Cancel, Esc or a click outside give none.
[[nodiscard]] QCoro::Task<std::optional<UserReport>> ask(QWidget *context, QString userName);

} // namespace ReportUserDialog
