#pragma once

#include "core/providers/cell_source.h"
#include "core/session/user_profile.h"

#include <QWidget>

#include <functional>

class QLabel;
class QStackedWidget;

// The main pane of "/mail": under the title bar "Mail", what the signed-in user's profile and the
// flag "email_chat" allow: a spinner while the profile loads, its failure, the locked state for a
// user without a username (whatever the flag), the user's mail address with a copy button, or
// mail being unavailable. Follows the profile and the flags live, also when either provider is
// replaced. What `Deps` refers to outlives the screen. UI thread only.
class MailScreen : public QWidget {
    Q_OBJECT
public:
    enum class View { loading, failed, locked, address, unavailable };
    static inline const QString kFeatureFlag = QStringLiteral("email_chat");

    struct Deps {
        CellSource<FutureCell<UserProfile>> profile;
        // Whether a feature flag is on now, and news after every change of the flags.
        std::function<bool(const QString &flag)> flagEnabled;
        std::function<void(QObject *context, std::function<void()> onChange)> watchFlags;
        QString domain; // of the users' mail addresses
        // Leaves the main window for `location` ("/profile" to set a username).
        std::function<void(const QString &location)> go;
    };
    MailScreen(Deps deps, bool dark, QWidget *parent = nullptr);

    [[nodiscard]] View view() const { return _view; }
    // The address shown in the address state.
    [[nodiscard]] QString address() const { return _address; }
    // Puts the address on the clipboard and says so (the "Copy Email Address" button).
    void copyAddress();

private:
    void rebuild();

    Deps _deps;
    View _view = View::loading;
    QString _address;
    QStackedWidget *_stack;
    QWidget *_pages[5];
    QLabel *_errorText;
    QLabel *_addressLabel;
};
