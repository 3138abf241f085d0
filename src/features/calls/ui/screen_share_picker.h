#pragma once

#include "features/calls/ui/call_choice_list.h"
#include "platform/media_room/media_room.h"

// What can be shared of this desktop, titled "Share your screen": the screens first, then the
// windows (where the system lists them), each by its title and the program that shows it.
class ScreenSharePicker final : public CallChoiceList {
    Q_OBJECT
public:
    ScreenSharePicker(const QList<MediaScreenSource> &sources, bool dark, QWidget *parent = nullptr);

    // `sources` without the window the call is shown in (`callWindow`'s): shared, it would show
    // the others their own picture over and over.
    [[nodiscard]] static QList<MediaScreenSource> shareable(QList<MediaScreenSource> sources, const QWidget *callWindow);

    // Opens the picker over the window of `context`; `chosen` gets the id of the source chosen
    // (nothing is called when cancelled).
    static void open(QWidget *context, QList<MediaScreenSource> sources, std::function<void(QString id)> chosen);
};
