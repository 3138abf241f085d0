// The idle time between the signed-in screen's first frame and the user's first click, as the
// first-open benches give it to a fresh process.
#pragma once

#include "features/chats/ui/chat_view/chat_open_warm_up.h"
#include "shell/chat_view_warm_up_steps.h"

#include "frame_times.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <chrono>
#include <optional>

namespace IdleBeforeClick {

// The least a user takes between the chat list's first frame and a click.
constexpr auto kIdle = std::chrono::seconds(1);

// Runs the loop for `kIdle` one pass at a time, with the signed-in screen's warm-up in it (the
// steps the screen adds for `container` and for its chat `pane`, when there is one, among them)
// when `warmUp`. Returns the longest pass's CPU time in ms (the longest a click or a paint would have
// waited), or nothing when the warm-up did not end in that time.
inline std::optional<double> run(bool warmUp, ProviderContainer &container, ChatMainPane *pane = nullptr)
{
    ChatOpenWarmUp warm(false);
    addChatViewWarmUpSteps(warm, container, false);
    if (pane)
        addChatPaneWarmUpSteps(warm, *pane);
    if (warmUp)
        warm.start();
    QElapsedTimer idle;
    idle.start();
    double longestPassCpu = 0;
    while (idle.elapsed() < std::chrono::milliseconds(kIdle).count()) {
        const double passStart = FrameTiming::threadCpuMs();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        longestPassCpu = std::max(longestPassCpu, FrameTiming::threadCpuMs() - passStart);
    }
    if (warmUp && !warm.isFinished())
        return std::nullopt;
    return longestPassCpu;
}

} // namespace IdleBeforeClick
