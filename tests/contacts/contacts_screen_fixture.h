/*
 * Builds the surroundings of a contacts screen: a local test server, a provider container whose
 * repositories reach it through the real REST client, a stored token and user id, and a shown
 * window. The server is started before its environment text is loaded into both configurations,
 * and the token is stored before a screen can ask for anything. Tests hand deps() or infoDeps() to
 * a screen, then read what it did from the recording members or from the server's request list.
 * Both bundles hold pointers and callbacks into this object, so a screen must not outlive it.
 */
#pragma once

#include "core/api/api_service.h"
#include "core/async/clock.h"
#include "core/config/env_config.h"
#include "core/media/image_loader.h"
#include "core/providers/core_providers.h"
#include "core/session/session_keys.h"
#include "data/chats/chat_repository.h"
#include "data/chats/hidden/hidden_chat_service.h"
#include "features/contacts/contacts_repository.h"
#include "features/contacts/ui/contact_info_screen.h"
#include "features/contacts/ui/contacts_screen.h"
#include "platform/files/fake_url_opener.h"
#include "stand_server.h"
#include "test_support.h"
#include "theme_rows.h"

#include <QCoreApplication>
#include <QPalette>
#include <QTest>
#include <QWidget>

// The program's real clients of the stand-in through one provider container, signed in as Ada
// (user 1), with a window in the row's theme to open the contacts screens in, and an opener of
// links that records them.
struct ContactsScreenFixture {
    static constexpr qint64 kMe = 1;

    // With `seeded` at 0 the directory starts empty. `dark` sets the window's palette and nothing
    // else here, so a test passes the same flag to the screen it builds.
    explicit ContactsScreenFixture(int seeded = StandContactDirectory::kSeeded, bool dark = false)
    {
        server.world().contactDirectory.seeded = seeded;
        sandbox.install(container);
        server.start();
        sandbox.env().loadFromText(server.envFileText());
        env.loadFromText(server.envFileText());
        // Registered before a provider that needs the client is read. The factory refers to `env`,
        // which is declared before the container and therefore outlives the client the container
        // owns.
        container.overrideWith(apiServiceProvider, [this](ProviderContainer &c) {
            return std::make_unique<ApiService>(env, c.read(clockProvider), sandbox.secrets());
        });
        await(sandbox.secrets().write(SessionKeys::authToken, server.world().issueToken(kMe)));
        sandbox.prefs().setInt(SessionKeys::userId, kMe);
        QPalette palette = window.palette();
        palette.setColor(QPalette::Window, dark ? QColor(0xFF0B141A) : QColor(0xFFF0F2F5));
        palette.setColor(QPalette::WindowText, dark ? QColor(Qt::white) : QColor(Qt::black));
        window.setPalette(palette);
        window.setAutoFillBackground(true);
        window.resize(1100, 760);
        window.show();
    }

    ~ContactsScreenFixture()
    {
        // Gives work still under way a moment to end while the server and the container exist; the
        // objects released with deleteLater are then deleted before the members go.
        QTest::qWait(20);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    [[nodiscard]] ContactsScreenDeps deps()
    {
        ContactsScreenDeps d;
        d.contacts = &container.read(contactsRepositoryProvider);
        d.chats = &container.read(chatRepositoryProvider);
        d.urlOpener = &urls;
        d.images = &container.read(imageLoaderProvider);
        d.publicWebUrl = QStringLiteral("https://corvessa.com");
        d.leavePage = [this] { ++pagesLeft; };
        return d;
    }

    // The contact information screen's collaborators; the seams into other features are fakes
    // that record what they were asked.
    [[nodiscard]] ContactInfoDeps infoDeps()
    {
        ContactInfoDeps d;
        d.contacts = &container.read(contactsRepositoryProvider);
        d.chats = &container.read(chatRepositoryProvider);
        d.hidden = &container.read(hiddenChatServiceProvider);
        d.api = &container.read(apiServiceProvider);
        d.images = &container.read(imageLoaderProvider);
        d.clock = &sandbox.clock();
        d.selection = &selection;
        d.signedInUserId = [] { return std::optional<qint64>(kMe); };
        // The flag is read when the screen asks, not when the bundle is built, so a test can
        // change it between two calls on one screen.
        d.verifyUnlockCode = [this](QWidget *) -> QCoro::Task<bool> { co_return codeAccepted; };
        // With lockCompletes false the coroutine ends normally but hides nothing, which is how a
        // cancelled lock looks to the screen.
        d.lockChat = [this](QWidget *, qint64 id) -> QCoro::Task<> {
            if (lockCompletes)
                co_await container.read(hiddenChatServiceProvider).hideConversation(id);
        };
        d.createGroupWith = [this](QWidget *, QList<qint64> members) { groupsCreatedWith.append(members); };
        d.openConversation = [this](qint64 id) { openedConversations.append(id); };
        d.loadMedia = [this](qint64) -> QCoro::Task<ContactMediaSummary> { co_return media; };
        return d;
    }

    // `path` is given without the prefix: "/contacts" finds the requests to "/api/v1/contacts".
    [[nodiscard]] QList<StandRequest> requests(const QString &method, const QString &path) const
    {
        return server.requestsTo(method, QStringLiteral("/api/v1") + path);
    }
    // The pages GET /contacts was asked for, in order.
    [[nodiscard]] QList<int> pagesAsked() const
    {
        QList<int> pages;
        // A request without a page parameter appears as 0, because the missing value converts to
        // 0.
        for (const StandRequest &r : requests(QStringLiteral("GET"), QStringLiteral("/contacts")))
            pages.append(r.query.queryItemValue(QStringLiteral("page")).toInt());
        return pages;
    }

    TestSandbox sandbox;
    StandServer server;
    EnvConfig env;
    ProviderContainer container;
    FakeUrlOpener urls;
    int pagesLeft = 0;
    SelectedConversationNotifier selection;
    bool codeAccepted = true;
    bool lockCompletes = true;
    QList<QList<qint64>> groupsCreatedWith;
    QList<qint64> openedConversations;
    ContactMediaSummary media;
    // Declared last and so destroyed first: the screens are its children and go while the objects
    // they point to still exist.
    QWidget window;
};
