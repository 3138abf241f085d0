#pragma once

#include "core/providers/provider_container.h"
#include "features/status/status_story.h"
#include "features/status/ui/status_viewer_screen.h"

#include <functional>

class QWidget;

// Opens the status player over the window of `context` for one person's statuses. UI thread.
class StatusViewerOpener {
public:
    virtual ~StatusViewerOpener() = default;
    virtual void showDesktopStatusViewer(QWidget *context, const StatusSummary &summary, bool isOwnStatus = false) = 0;
};

// The player overlay (showDesktopStatusViewer) with no neighbours: a quoted status alone.
// `deps` makes the player's collaborators at each opening.
class OverlayStatusViewerOpener final : public StatusViewerOpener {
public:
    explicit OverlayStatusViewerOpener(std::function<StatusViewerScreen::Deps()> deps) : _deps(std::move(deps)) {}
    void showDesktopStatusViewer(QWidget *context, const StatusSummary &summary, bool isOwnStatus = false) override;

private:
    std::function<StatusViewerScreen::Deps()> _deps;
};

extern const Provider<StatusViewerOpener> statusViewerOpenerProvider;
