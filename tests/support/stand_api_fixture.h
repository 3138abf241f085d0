#pragma once

#include "core/api/api_service.h"
#include "core/config/env_config.h"
#include "stand_server.h"
#include "test_support.h"

#include <memory>

// A REST client talking to a fresh stand-in, inside a sandbox with a fake clock and in-memory
// secrets. Members go in reverse order: the client before the stand, the stand before the sandbox.
struct StandApiFixture {
    TestSandbox sandbox;
    StandServer server;
    EnvConfig env;
    std::unique_ptr<ApiService> api;

    StandApiFixture() = default;
    explicit StandApiFixture(StandOptions options) : server(std::move(options)) {}

    // Starts the stand on a free port and points the client at it; false when it cannot listen.
    [[nodiscard]] bool start()
    {
        if (server.start() == 0)
            return false;
        env.loadFromText(QStringLiteral("API_BASE_URL=") + server.apiBaseUrl());
        api = std::make_unique<ApiService>(env, sandbox.clock(), sandbox.secrets());
        return true;
    }
};
