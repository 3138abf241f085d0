#pragma once

#include "core/providers/cell_source.h"
#include "features/two_factor/two_factor_repository.h"
#include "widgets/account_page.h"

#include <QStringList>

class DesktopTheme;
class QVBoxLayout;

// The account's two-step verification: whether it is on, turning it on by scanning a set-up code
// and confirming one code of the authenticator, the recovery codes the service hands out,
// regenerating them and turning the setting off. The secret and the codes are only shown; they
// never reach a log or a file. Works as a page of its own and inside a centred modal.
class TwoFactorScreen : public AccountPage {
    Q_OBJECT
public:
    struct Deps {
        DesktopTheme &theme;
        TwoFactorRepository &repository;
        // Whether the setting is on, reloaded after every change made here.
        CellSource<FutureCell<TwoFactorStatus>> status;
    };
    explicit TwoFactorScreen(Deps deps, QWidget *parent = nullptr);

private:
    void render();
    [[nodiscard]] QWidget *disabledView();
    [[nodiscard]] QWidget *enabledView(int recoveryCodesCount);
    QCoro::Task<> startEnabling();
    QCoro::Task<> disable();
    QCoro::Task<> regenerate();
    // Opens the set-up card; the entered code, or none when cancelled.
    QCoro::Task<std::optional<QString>> askForCode(QString secret, QString qrPayload);

    Deps _deps;
    QStringList _recoveryCodes;
    bool _codesShown = false;
};
