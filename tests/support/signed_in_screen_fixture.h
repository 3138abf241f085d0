#pragma once

#include "core/api/api_service.h"
#include "core/providers/core_providers.h"
#include "stand_server.h"
#include "test_support.h"
#include "widgets/centred_modal.h"

#include <QPushButton>
#include <QSize>
#include <QTest>
#include <QWidget>

#include <optional>

// A screen built on the list-screen skeleton (quick replies, auto replies, labels) in a window of
// its own, over its repository with the container's REST client signed in at a fresh stand-in as
// user 1, and the helpers its centred dialogs need.
template <typename Screen, typename Repository>
struct SignedInScreenFixture {
    explicit SignedInScreenFixture(QSize windowSize)
    {
        sandbox.install(container);
        server.start();
        sandbox.env().loadFromText(server.envFileText());
        container.overrideWith(apiServiceProvider,
                               [this](ProviderContainer &c) { return std::make_unique<ApiService>(sandbox.env(), c.read(clockProvider), sandbox.secrets()); });
        await(container.read(apiServiceProvider).saveToken(server.world().issueToken(1)));
        window.resize(windowSize);
    }
    ~SignedInScreenFixture() { delete screen; }
    // Made with the first screen, after the test's own overrides of the container.
    std::optional<Repository> repository;

    // The screen shown, once its first load has come back.
    Screen &open()
    {
        if (!repository)
            repository.emplace(container.read(apiServiceProvider));
        screen = new Screen(*repository, &window);
        screen->resize(window.size());
        window.show();
        (void)QTest::qWaitFor([this] { return screen->view() != Screen::View::loading; });
        return *screen;
    }
    // Waits for the reload a change starts to come back.
    void settled() { QTRY_VERIFY(screen->view() != Screen::View::loading); }
    CentredModal *modal() { return CentredModal::topOf(&window); }
    template <typename T>
    T *field(const char *name)
    {
        return modal()->content()->template findChild<T *>(QString::fromLatin1(name));
    }
    QPushButton *button(const QString &text)
    {
        for (QPushButton *b : modal()->content()->template findChildren<QPushButton *>())
            if (b->text() == text)
                return b;
        return nullptr;
    }

    TestSandbox sandbox;
    StandServer server;
    ProviderContainer container;
    QWidget window;
    Screen *screen = nullptr;
};
