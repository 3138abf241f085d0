/*
 * Builds the world an audio search test runs in and gives the test short ways to drive and inspect
 * it. The constructor starts the server, points the API service at it and stores a token; open()
 * then builds the screen from deps() and waits for loading to end. Tests that need a special reply
 * call answer() before open(), since the first load happens there. The click and query helpers
 * read the live screen, so they need open() first.
 */
#pragma once

#include "core/api/api_service.h"
#include "core/async/clock.h"
#include "core/providers/core_providers.h"
#include "features/audio/audio_search_repository.h"
#include "features/audio/ui/audio_search_screen.h"
#include "features/audio/ui/audio_tile.h"
#include "platform/audio/fake_audio_preview_player.h"
#include "stand_server.h"
#include "test_support.h"
#include "utils/platform_media_providers.h"
#include "widgets/desktop_theme.h"
#include "widgets/snackbar_helper.h"
#include "widgets/toast_pill.h"

#include <QJsonArray>
#include <QLabel>
#include <QTest>
#include <QToolButton>

#include <optional>

inline const QString kTrending = QStringLiteral("/api/v1/audio/trending");
inline const QString kSearch = QStringLiteral("/api/v1/audio/search");

// The screen in a window against a fresh stand-in, signed in as user 1, on the sandbox's fake
// clock; previews go to fake players unless the program's own are asked for.
struct AudioSearchFixture {
    explicit AudioSearchFixture(bool realPlayer = false)
    {
        sandbox.install(container);
        server.start();
        sandbox.env().loadFromText(server.envFileText());
        // Registered before the first read of apiServiceProvider below, so that read already
        // builds the service from the sandbox's environment, clock and secrets.
        container.overrideWith(apiServiceProvider,
                               [this](ProviderContainer &c) { return std::make_unique<ApiService>(sandbox.env(), c.read(clockProvider), sandbox.secrets()); });
        _realPlayer = realPlayer;
        await(container.read(apiServiceProvider).saveToken(server.world().issueToken(1)));
        window.resize(720, 760);
    }
    ~AudioSearchFixture()
    {
        // Deleting a null pointer is harmless if open() never ran; otherwise the screen detaches
        // from its parent window, which then won't delete it again.
        delete screen;
        // The active toast is shared state outside the fixture, so one left behind would show up
        // in the next test's toastText().
        SnackbarHelper::removeCurrent();
    }

    // Opens the screen and waits for its first trending load.
    AudioSearchScreen &open()
    {
        screen = new AudioSearchScreen(deps(), &window);
        screen->resize(window.size());
        window.show();
        (void)QTest::qWaitFor([this] { return !screen->isLoading(); });
        return *screen;
    }
    // Answers `path` with `body` as JSON text.
    void answer(const QString &path, const QByteArray &body, int status = 200)
    {
        // Body and status are captured by value because the handler runs after this call has
        // returned.
        server.overrideRoute("GET", path, [body, status](const StandRequest &) { return StandResponse{status, body, "application/json", {}}; });
    }
    void answer(const QString &path, const QJsonObject &body) { answer(path, QJsonDocument(body).toJson(QJsonDocument::Compact)); }

    // Needs a fake player to have been made already, so it is of no use with realPlayer set.
    FakeAudioPreviewPlayer &player() { return *players.made.last(); }
    // The screen's collaborators: the stand-in's catalogue and, unless the program's own were
    // asked for, the fake players.
    AudioSearchScreen::Deps deps()
    {
        // Created on the first call and reused by later ones.
        if (!repository)
            repository.emplace(container.read(apiServiceProvider));
        return {.theme = container.read(desktopThemeProvider),
                .repository = *repository,
                .players = _realPlayer ? container.read(audioPreviewPlayerFactoryProvider) : static_cast<AudioPreviewPlayerFactory &>(players),
                .clock = container.read(clockProvider)};
    }
    std::optional<AudioSearchRepository> repository;
    bool _realPlayer = false;
    [[nodiscard]] QList<qint64> ids() const
    {
        QList<qint64> out;
        for (const AudioEntry &entry : screen->entries())
            out.append(entry.id().value_or(-1));
        return out;
    }
    // The card of the sound with `id`.
    [[nodiscard]] AudioTile *tile(qint64 id) const
    {
        // Cards and entries are paired by index: with entries 101 and 102, tile(102) matches at i
        // = 1 and returns the second card.
        const QList<AudioTile *> tiles = screen->tiles();
        for (qsizetype i = 0; i < tiles.size(); ++i)
            if (screen->entries().at(i).id() == id)
                return tiles.at(i);
        return nullptr;
    }
    // The id must be on screen, as tile() returns null for an unknown one.
    void clickPreview(qint64 id) { clickPreviewOf(tile(id)); }
    static void clickPreviewOf(AudioTile *tile) { tile->findChild<QToolButton *>(QStringLiteral("audioPreviewButton"))->click(); }
    void clickPick(qint64 id) { tile(id)->findChild<QToolButton *>(QStringLiteral("audioPickButton"))->click(); }
    // The ids whose cards show as previewing.
    [[nodiscard]] QList<qint64> previewingTiles() const
    {
        QList<qint64> out;
        const QList<AudioTile *> tiles = screen->tiles();
        for (qsizetype i = 0; i < tiles.size(); ++i)
            if (tiles.at(i)->isPreviewing())
                out.append(screen->entries().at(i).id().value_or(-1));
        return out;
    }

    TestSandbox sandbox;
    StandServer server;
    FakeAudioPreviewPlayerFactory players;
    // Declared after the sandbox, which its override uses, so it is destroyed first.
    ProviderContainer container;
    QWidget window;
    AudioSearchScreen *screen = nullptr;
};

inline QString toastText()
{
    return SnackbarHelper::activeToast() ? SnackbarHelper::activeToast()->message() : QString();
}
