#pragma once

#include "core/api/api_service.h"
#include "core/config/env_config.h"
#include "log_capture.h"
#include "stand_server.h"
#include "test_support.h"

#include <QRegularExpression>
#include <QStringList>

#include <memory>

// The end of a request started without waiting for it, so a test can move virtual time.
struct PendingCall {
    bool done = false;
    std::optional<ApiResponse> response;
    std::optional<ApiException> error;
};

inline std::shared_ptr<PendingCall> startCall(QCoro::Task<ApiResponse> task)
{
    auto pending = std::make_shared<PendingCall>();
    [](QCoro::Task<ApiResponse> t, std::shared_ptr<PendingCall> p) -> QCoro::Task<> {
        try {
            p->response = co_await std::move(t);
        } catch (const ApiException &e) {
            p->error = e;
        }
        p->done = true;
    }(std::move(task), pending);
    return pending;
}

// Runs a request to completion and returns the failure it ended with (none on success).
inline std::optional<ApiException> failureOf(QCoro::Task<ApiResponse> task)
{
    try {
        await(std::move(task));
    } catch (const ApiException &e) {
        return e;
    }
    return std::nullopt;
}

// The field names of a multipart/form-data body, in order.
inline QStringList multipartFieldNames(const QByteArray &body)
{
    static const QRegularExpression name(QStringLiteral("Content-Disposition: form-data; name=\"([^\"]+)\""),
                                         QRegularExpression::CaseInsensitiveOption);
    QStringList names;
    for (auto it = name.globalMatch(QString::fromUtf8(body)); it.hasNext();)
        names.append(it.next().captured(1));
    return names;
}

// The value of a text field of a multipart body.
inline QString multipartField(const QByteArray &body, const QString &field)
{
    const QRegularExpression value(QStringLiteral("name=\"%1\"\\r\\n\\r\\n([^\\r]*)\\r\\n").arg(QRegularExpression::escape(field)));
    return value.match(QString::fromUtf8(body)).captured(1);
}

// A sandbox, a stand-in service and a client pointed at it.
struct ApiFixture {
    ApiFixture()
    {
        server.start();
        env.loadFromText(QStringLiteral("API_BASE_URL=") + server.apiBaseUrl());
        api = std::make_unique<ApiService>(env, sandbox.clock(), sandbox.secrets());
    }

    TestSandbox sandbox;
    StandServer server;
    EnvConfig env;
    std::unique_ptr<ApiService> api;
};
