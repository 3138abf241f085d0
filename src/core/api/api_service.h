#pragma once

#include <QObject>
#include <QString>

// The one REST client of the service. Reads API_BASE_URL from the loaded ".env" at construction.
class ApiService : public QObject {
    Q_OBJECT
public:
    // Throws ConfigException when the configuration was never loaded or has no API_BASE_URL.
    explicit ApiService(QObject *parent = nullptr);

    [[nodiscard]] const QString &baseUrl() const { return _baseUrl; }

private:
    QString _baseUrl;
};
