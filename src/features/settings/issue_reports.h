#pragma once

#include <QCoroTask>
#include <QJsonObject>
#include <QString>

#include <optional>

class ApiService;

// One problem report as the form gathered it. The device details read "—" until known.
struct IssueReport {
    QString category = QStringLiteral("bug"); // "bug", "crash" or "other"
    QString description;                       // trimmed
    QString appVersion = QStringLiteral("—");
    QString platform = QStringLiteral("—");
    QString deviceModel = QStringLiteral("—");
    QString osVersion = QStringLiteral("—");
    std::optional<QString> screenName;
    std::optional<QJsonObject> diagnostics;
    std::optional<QString> screenshotPath;
};

// This computer as a report names it: the program's version (`appVersion`), "linux", the host
// name and the distribution's name.
void fillDeviceDetails(IssueReport &report, const QString &appVersion);

// "connectivity" (the current network connection kinds), "locale" and "report_source".
[[nodiscard]] QJsonObject issueDiagnostics();

// Sends reports to the support team: POST "/support/issue-reports" as a multipart form with the
// text fields in a fixed order ("screen_name" and "diagnostics" only when there are any) and the
// chosen screenshot when it still exists. A failure of the request reaches the caller.
class IssueReportRepository {
public:
    explicit IssueReportRepository(ApiService &api) : _api(api) {}
    [[nodiscard]] QCoro::Task<> submit(IssueReport report);

private:
    ApiService &_api;
};
