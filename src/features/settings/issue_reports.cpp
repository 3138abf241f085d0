/*
 * Gathers facts about this computer and its connection, and sends a finished report as a multipart
 * form. fillDeviceDetails() writes into a report the caller already has, and issueDiagnostics()
 * returns a separate object that the caller may attach. submit() lists the text fields first,
 * turns each into a form part, then adds the screenshot and hands the whole form to the API
 * service.
 */
#include "features/settings/issue_reports.h"

#include "core/api/api_service.h"

#include <QFile>
#include <QHttpMultiPart>
#include <QMimeDatabase>
#include <QJsonDocument>
#include <QLocale>
#include <QNetworkInformation>
#include <QSysInfo>

void fillDeviceDetails(IssueReport &report, const QString &appVersion)
{
    report.appVersion = appVersion;
    report.platform = QStringLiteral("linux");
    report.deviceModel = QSysInfo::machineHostName();
    report.osVersion = QSysInfo::prettyProductName();
}

QJsonObject issueDiagnostics()
{
    // Stays "unknown" when there is no network backend or when the backend cannot name the medium.
    QString connectivity = QStringLiteral("unknown");
    // instance() is null while no backend is loaded; the second test accepts one that is there
    // although this load reported failure.
    if (QNetworkInformation::loadDefaultBackend() || QNetworkInformation::instance()) {
        const QNetworkInformation *info = QNetworkInformation::instance();
        // Tested before the medium, so a disconnected computer reports "none" whatever medium the
        // backend names.
        if (info && info->reachability() == QNetworkInformation::Reachability::Disconnected) {
            connectivity = QStringLiteral("none");
        } else if (info) {
            switch (info->transportMedium()) {
            case QNetworkInformation::TransportMedium::Ethernet:
                connectivity = QStringLiteral("ethernet");
                break;
            case QNetworkInformation::TransportMedium::WiFi:
                connectivity = QStringLiteral("wifi");
                break;
            case QNetworkInformation::TransportMedium::Cellular:
                connectivity = QStringLiteral("mobile");
                break;
            case QNetworkInformation::TransportMedium::Bluetooth:
                connectivity = QStringLiteral("bluetooth");
                break;
            case QNetworkInformation::TransportMedium::Unknown:
                break;
            }
        }
    }
    return {{"connectivity", connectivity}, {"locale", QLocale::system().name()}, {"report_source", "settings"}};
}

// The report is taken by value: the coroutine keeps its own copy while it waits for the answer.
QCoro::Task<> IssueReportRepository::submit(IssueReport report)
{
    // A list instead of a map, because the parts are written in exactly this order.
    QList<QPair<QString, QString>> fields{{QStringLiteral("category"), report.category},
                                          {QStringLiteral("description"), report.description},
                                          {QStringLiteral("source"), QStringLiteral("settings")},
                                          {QStringLiteral("app_version"), report.appVersion},
                                          {QStringLiteral("platform"), report.platform},
                                          {QStringLiteral("device_model"), report.deviceModel},
                                          {QStringLiteral("os_version"), report.osVersion}};
    if (report.screenName && !report.screenName->isEmpty())
        fields.append({QStringLiteral("screen_name"), *report.screenName});
    // The whole object travels as compact JSON text in a single field.
    if (report.diagnostics && !report.diagnostics->isEmpty())
        fields.append({QStringLiteral("diagnostics"), QString::fromUtf8(QJsonDocument(*report.diagnostics).toJson(QJsonDocument::Compact))});
    // Until release() below, an exception on the way frees the form together with its parts and
    // the open file.
    auto form = std::make_unique<QHttpMultiPart>(QHttpMultiPart::FormDataType);
    for (const auto &[key, value] : fields) {
        QHttpPart part;
        part.setRawHeader("Content-Disposition", QStringLiteral("form-data; name=\"%1\"").arg(key).toUtf8());
        part.setBody(value.toUtf8());
        form->append(part);
    }
    // A screenshot deleted (or made unreadable) since it was chosen is left out; the report still goes.
    if (report.screenshotPath) {
        // The form is the file's parent because setBodyDevice() does not take ownership, and the
        // file must stay open until its content has been sent.
        auto *file = new QFile(*report.screenshotPath, form.get());
        if (file->open(QIODevice::ReadOnly)) {
            const QString name = ApiService::fileNameOf(*report.screenshotPath);
            // The type comes from the extension alone; the content is not looked at.
            const QMimeType mime = QMimeDatabase().mimeTypeForFile(name, QMimeDatabase::MatchExtension);
            QString quoted = name;
            // A bare quote would end the filename value early: a"b.png is sent as a%22b.png.
            quoted.replace(u'"', QStringLiteral("%22"));
            QHttpPart part;
            part.setHeader(QNetworkRequest::ContentTypeHeader, mime.isDefault() ? QStringLiteral("application/octet-stream") : mime.name());
            part.setRawHeader("Content-Disposition", QStringLiteral("form-data; name=\"screenshot\"; filename=\"%1\"").arg(quoted).toUtf8());
            part.setBodyDevice(file);
            form->append(part);
        }
    }
    co_await _api.postMultipart(QStringLiteral("/support/issue-reports"), form.release());
}
