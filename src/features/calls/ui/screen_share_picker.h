#pragma once

#include "features/calls/ui/call_choice_list.h"
#include "platform/media_room/media_room.h"

// What can be shared of this desktop, titled "Share your screen": the screens first, then the
// windows (where the system lists them).
class ScreenSharePicker final : public CallChoiceList {
    Q_OBJECT
public:
    ScreenSharePicker(const QList<MediaScreenSource> &sources, bool dark, QWidget *parent = nullptr);

    // Opens the picker over the window of `context`; `chosen` gets the id of the source chosen
    // (nothing is called when cancelled).
    static void open(QWidget *context, QList<MediaScreenSource> sources, std::function<void(QString id)> chosen);
};
