#pragma once

#include "core/api/api_service.h"
#include "core/config/env_config.h"
#include "core/prefs/preferences.h"
#include "core/providers/core_providers.h"
#include "core/session/session_keys.h"
#include "stand_server.h"
#include "stand_sign_in.h"
#include "test_support.h"
#include "theme_rows.h"
#include "widgets/centred_modal.h"
#include "widgets/snackbar_helper.h"

#include <QAbstractButton>
#include <QLabel>
#include <QTest>

inline const QString kTestDevice = QStringLiteral("desktop_test-pc");

// The stand-in, isolated stores, a container whose REST client talks to the stand, and a window
// that hosts a screen, its modals and its toasts.
struct AccountFixture {
    TestSandbox sandbox;
    StandServer server;
    EnvConfig env;
    QWidget window;
    ProviderContainer container;

    explicit AccountFixture(bool dark = false)
    {
        useClassicTheme(dark);
        sandbox.install(container);
        server.start();
        env.loadFromText(QStringLiteral("API_BASE_URL=") + server.apiBaseUrl());
        container.overrideWith(apiServiceProvider, [this](ProviderContainer &c) {
            return std::make_unique<ApiService>(env, c.read(clockProvider), sandbox.secrets());
        });
        sandbox.prefs().setString(SessionKeys::deviceId, kTestDevice);
        // The stand-in stamps devices with the real time.
        sandbox.clock().setNow(QDateTime::currentDateTimeUtc());
        SnackbarHelper::setRootWindow(&window);
        window.resize(720, 640);
        window.setAutoFillBackground(true);
    }
    ~AccountFixture()
    {
        SnackbarHelper::removeCurrent();
        SnackbarHelper::setRootWindow(nullptr);
        useClassicTheme(false);
    }

    // Signs `userId` in on this device as the current account.
    void signIn(qint64 userId)
    {
        const QString token = signInOnDevice(server.world(), userId, kTestDevice, QStringLiteral("desktop"));
        await(sandbox.secrets().write(SessionKeys::authToken, token));
        sandbox.prefs().setInt(SessionKeys::userId, userId);
        sandbox.prefs().setInt(SessionKeys::currentAccountId, userId);
    }

    // Shows `screen` filling the window.
    template <typename Screen>
    Screen *show(Screen *screen)
    {
        screen->setParent(&window);
        screen->resize(window.size());
        window.show();
        screen->show();
        return screen;
    }

    [[nodiscard]] QString toast() const
    {
        ToastPill *pill = SnackbarHelper::activeToast();
        return pill ? pill->message() : QString();
    }
    [[nodiscard]] CentredModal *modal() { return CentredModal::topOf(&window); }
    // Presses the button labelled `text` inside the top modal.
    void pressInModal(const QString &text)
    {
        CentredModal *top = modal();
        QVERIFY(top);
        for (QAbstractButton *b : top->findChildren<QAbstractButton *>())
            if (b->text() == text) {
                b->click();
                return;
            }
        QFAIL(qPrintable(QStringLiteral("no button ") + text));
    }
};

// Every label text under `root`, in creation order.
inline QStringList textsOf(const QWidget *root)
{
    QStringList texts;
    for (const QLabel *label : root->findChildren<QLabel *>())
        if (label->isVisibleTo(root) && !label->text().isEmpty())
            texts << label->text();
    return texts;
}

inline QAbstractButton *buttonIn(const QWidget *root, const QString &text)
{
    for (QAbstractButton *b : root->findChildren<QAbstractButton *>())
        if (b->text() == text && b->isVisibleTo(root))
            return b;
    return nullptr;
}
