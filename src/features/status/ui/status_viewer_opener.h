#pragma once

#include "core/providers/provider_container.h"
#include "features/status/status_story.h"

class QWidget;

// Opens the status player over the window of `context` for one person's statuses. UI thread.
class StatusViewerOpener {
public:
    virtual ~StatusViewerOpener() = default;
    virtual void showDesktopStatusViewer(QWidget *context, const StatusSummary &summary, bool isOwnStatus = false) = 0;
};

// Until the player exists: the person's name and the first status's text in a card with
// "Dismiss status viewer".
class PlaceholderStatusViewerOpener final : public StatusViewerOpener {
public:
    void showDesktopStatusViewer(QWidget *context, const StatusSummary &summary, bool isOwnStatus = false) override;
};

extern const Provider<StatusViewerOpener> statusViewerOpenerProvider;
