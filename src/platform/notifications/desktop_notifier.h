#pragma once

#include "core/async/exceptions.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <optional>

// Raised by the desktop notifier when the notification server refuses a toast or cannot be
// reached at all.
class NotificationException : public CorvessaException {
public:
    using CorvessaException::CorvessaException;
};

// How the program registers with the desktop's notification service.
struct DesktopNotifierSettings {
    QString appName;
    QString appId; // desktop entry id, e.g. "corvessa.desktop"
};

// One toast as the product describes it. A toast with reply arguments is a message toast: it
// gets a reply field (where the server offers one) or a "Reply" button, and may carry an image.
struct DesktopToast {
    QString title;
    QString body;
    std::optional<QString> subtitle;
    std::optional<QString> replyArguments; // "reply|c=<id>", "reply|g=<id>" or "reply"
    std::optional<QString> imagePath;      // local PNG shown as the toast's large icon
    std::optional<QString> payload;        // handed back with every activation of this toast
};

// What the user did with a toast: clicked it (no arguments), pressed a button (its arguments) or
// sent text from its reply field. Every member may be missing.
struct DesktopToastActivation {
    std::optional<qint64> toastId;
    std::optional<QString> arguments;
    std::optional<QString> input;
    std::optional<QString> payload;
    QVariantMap inputs; // input id -> typed value
    bool actionSelected = false;
};

// The operating system's toast service. All calls run on the UI thread; activations are
// reported on the UI thread through the handler given to initialize(), which the notifier keeps
// until the next initialize().
class DesktopNotifier : public QObject {
    Q_OBJECT
public:
    using ActivationHandler = std::function<void(const DesktopToastActivation &)>;

    using QObject::QObject;

    // Throws NotificationException when the desktop offers no notification service at all.
    [[nodiscard]] virtual QCoro::Task<> initialize(DesktopNotifierSettings settings, ActivationHandler onActivated) = 0;
    // Shows the toast and returns the id the service gave it. Throws NotificationException when
    // the service refuses it.
    [[nodiscard]] virtual QCoro::Task<qint64> show(DesktopToast toast) = 0;
};
