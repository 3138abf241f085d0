#pragma once

#include "core/providers/provider_container.h"
#include "platform/app_lifecycle.h"

// The lifecycle of a Widgets program: resumed when the application turns active after having
// been inactive, paused when a top-level window is hidden.
class WidgetAppLifecycle final : public AppLifecycle {
    Q_OBJECT
public:
    explicit WidgetAppLifecycle(QObject *parent = nullptr);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool _active = true;
};

extern const Provider<AppLifecycle> appLifecycleProvider;
