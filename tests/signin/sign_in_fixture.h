#pragma once

#include "core/config/env_config.h"
#include "core/providers/provider_container.h"
#include "features/auth/auth_notifier.h"
#include "features/auth/login_country.h"
#include "features/auth/sign_in_navigator.h"
#include "features/bootstrap/post_sign_in_bootstrap.h"
#include "stand_server.h"
#include "test_support.h"

#include <QStringList>

// The ISO codes of `countries`, in order.
inline QStringList codesOf(const QList<LoginCountry> &countries)
{
    QStringList codes;
    for (const LoginCountry &c : countries)
        codes.append(c.isoCode);
    return codes;
}

// Records where a screen sent the program.
class RecordingNavigator : public SignInNavigator {
public:
    void go(const QString &location) override { locations.append(location); }
    QStringList locations;
};

// A signed-out program against the stand-in service: sandboxed stores and virtual time, the
// real ApiService and AuthNotifier, and the post-sign-in bootstrap installed. `bootstrapRuns`
// counts the bootstrap's last step.
struct SignInFixture {
    SignInFixture()
    {
        server.start();
        sandbox.env().loadFromText(server.envFileText());
        sandbox.install(container);
        container.read(bootstrapAfterAuthProvider).install([c = QPointer<ProviderContainer>(&container)] { return bootstrapAfterAuth(c); });
        container.read(BootstrapHooks::chatListsProvider).install([this]() -> QCoro::Task<> {
            ++bootstrapRuns;
            co_return;
        });
    }

    AuthNotifier &auth() { return container.read(authProvider); }
    QList<StandRequest> requests(const QString &method, const QString &apiPath) const
    {
        return server.requestsTo(method, QStringLiteral("/api/v1") + apiPath);
    }

    TestSandbox sandbox;
    StandServer server;
    RecordingNavigator navigator;
    ProviderContainer container;
    int bootstrapRuns = 0;
};
