#pragma once

#include "core/api/api_exception.h"

#include <QCoroTask>
#include <QJsonValue>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <optional>

class QHttpMultiPart;
class QNetworkAccessManager;

// A successful answer: status 200..299 and the decoded body (JSON, or the text when not JSON).
struct ApiResponse {
    int statusCode = 0;
    QJsonValue data;
    QHash<QByteArray, QByteArray> headers; // names in lower case
};

// Per-request options: time-outs in milliseconds (none keeps the client's default; 0 means no
// limit) and extra headers.
struct ApiRequestOptions {
    std::optional<int> connectTimeoutMs;
    std::optional<int> sendTimeoutMs;
    std::optional<int> receiveTimeoutMs;
    QHash<QByteArray, QByteArray> headers;
};

using ProgressCallback = std::function<void(qint64 done, qint64 total)>;

// The one REST client of the service. Every request goes under the normalised base URL and
// carries the bearer token (the one-shot pendingAuthToken when set, else "auth_token" from the
// SecureStore). Failures are thrown as ApiException; the client never retries and never signs
// the user out. All methods run on the UI thread.
class ApiService : public QObject {
    Q_OBJECT
public:
    // Throws ConfigException when the configuration was never loaded or has no API_BASE_URL.
    explicit ApiService(QObject *parent = nullptr);
    ~ApiService() override;

    [[nodiscard]] const QString &baseUrl() const { return _baseUrl; }
    static QString normalizeBaseUrl(const QString &configured);

    // The query keeps the order given.
    [[nodiscard]] QCoro::Task<ApiResponse> get(QString path, QList<QPair<QString, QString>> queryParameters = {}, ApiRequestOptions options = {});
    [[nodiscard]] QCoro::Task<ApiResponse> post(QString path, QJsonValue data = QJsonValue(QJsonValue::Undefined), ApiRequestOptions options = {});
    // Posts a multipart form (takes ownership of `form`).
    [[nodiscard]] QCoro::Task<ApiResponse> postMultipart(QString path, QHttpMultiPart *form, ApiRequestOptions options = {}, ProgressCallback onSendProgress = {});
    [[nodiscard]] QCoro::Task<ApiResponse> put(QString path, QJsonValue data = QJsonValue(QJsonValue::Undefined), ApiRequestOptions options = {});
    [[nodiscard]] QCoro::Task<ApiResponse> del(QString path, QJsonValue data = QJsonValue(QJsonValue::Undefined), ApiRequestOptions options = {});

    [[nodiscard]] QCoro::Task<ApiResponse> uploadAttachment(QString filePath, std::optional<QString> compressionLevel = std::nullopt,
                                                            bool isVoicenote = false, ProgressCallback onSendProgress = {});
    // `target` is an absolute URL or an API path; the file is streamed to `savePath`.
    [[nodiscard]] QCoro::Task<> downloadFile(QString target, QString savePath, ProgressCallback onProgress = {});
    [[nodiscard]] QCoro::Task<> saveToken(QString token);

    // A token handed over by the sign-in flow; the next request takes it and clears it.
    std::optional<QString> pendingAuthToken;

private:
    QString _baseUrl;
    QNetworkAccessManager *_network = nullptr;
};
