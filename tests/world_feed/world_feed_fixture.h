#pragma once

#include "core/async/exceptions.h"
#include "features/world_feed/world_feed_repository.h"
#include "stand_api_fixture.h"

#include <QJsonValue>

#include <memory>

// The stand-in's world feed and the program's repository over a real REST client, signed in as
// Ada (user 1).
struct WorldFeedFixture : StandApiFixture {
    static constexpr qint64 kMe = 1;

    WorldFeedFixture()
    {
        if (!start())
            return;
        await(api->saveToken(server.world().issueToken(kMe)));
        repository = std::make_unique<WorldFeedRepository>(*api);
    }
    ~WorldFeedFixture() { repository.reset(); }

    [[nodiscard]] QList<StandRequest> requests(const QString &method, const QString &path) const
    {
        return server.requestsTo(method, QStringLiteral("/api/v1") + path);
    }
    // Answers `method` on `pattern` (under /api/v1) with `body`, whatever is asked.
    void answer(const QString &method, const QString &pattern, const QJsonValue &body)
    {
        server.overrideRoute(method, QStringLiteral("/api/v1") + pattern, [body](const StandRequest &) { return StandResponse::json(body); });
    }

    std::unique_ptr<WorldFeedRepository> repository;
};

// The text of the exception `task` ends with; empty when it succeeds.
template <typename T>
QString worldFailureOf(QCoro::Task<T> task)
{
    auto run = [](QCoro::Task<T> t) -> QCoro::Task<QString> {
        try {
            co_await std::move(t);
        } catch (...) {
            co_return describeException(std::current_exception());
        }
        co_return QString();
    };
    return await(run(std::move(task)));
}
