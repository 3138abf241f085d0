#pragma once

#include "core/providers/provider_container.h"
#include "features/audio/audio_entry.h"

#include <QCoroTask>
#include <QList>

#include <optional>

class ApiService;

// The service's sound catalogue as the sound search reads it. No cache. An answer whose
// `success` is anything but the boolean true is no list (none), not a failure. Failures keep the
// REST client's own texts (ApiException), or say what of the answer could not be read
// (CorvessaException). Touches nothing of its own after an await. UI thread only; the REST
// client must outlive it.
class AudioSearchRepository {
public:
    // The longest sound a search asks for, in seconds.
    static constexpr int kMaxDurationSeconds = 120;

    explicit AudioSearchRepository(ApiService &api) : _api(api) {}

    // GET "/audio/trending": the `data` list, in the answer's order.
    [[nodiscard]] QCoro::Task<std::optional<QList<AudioEntry>>> trending();
    // GET "/audio/search" with `q` = `query` trimmed and `max_duration`: every entry of
    // `data.cached`, then every entry of `data.freesound` (a missing or null list is empty),
    // duplicates kept.
    [[nodiscard]] QCoro::Task<std::optional<QList<AudioEntry>>> search(QString query);

private:
    ApiService &_api;
};

extern const Provider<AudioSearchRepository> audioSearchRepositoryProvider;
