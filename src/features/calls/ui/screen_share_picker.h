#pragma once

#include "features/calls/ui/call_choice_list.h"
#include "platform/media_room/media_room.h"

// What can be shared of this desktop, titled "Share your screen": the screens first, then the
// windows (where the system lists them).
class ScreenSharePicker final : public CallChoiceList {
    Q_OBJECT
public:
    ScreenSharePicker(const QList<MediaScreenSource> &sources, bool dark, QWidget *parent = nullptr);

    // Opens the picker over the window of `context`; the id of the source chosen, none when
    // cancelled.
    [[nodiscard]] static QCoro::Task<std::optional<QString>> choose(QWidget *context, QList<MediaScreenSource> sources);
};
