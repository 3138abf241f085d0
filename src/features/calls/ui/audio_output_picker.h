#pragma once

#include "features/calls/ui/call_choice_list.h"
#include "platform/media_room/media_room.h"

// The call's audio output choice, titled "Audio output": one row per device with its label
// trimmed ("Audio device " and the row's number, from 1, when blank), the current one marked.
class AudioOutputPicker final : public CallChoiceList {
    Q_OBJECT
public:
    AudioOutputPicker(const QList<MediaAudioOutput> &outputs, const QString &current, bool dark, QWidget *parent = nullptr);

    [[nodiscard]] static QString rowLabel(const MediaAudioOutput &output, int row);
    // Opens the picker over the window of `context`; `chosen` gets the id of the output chosen
    // (nothing is called when cancelled).
    static void open(QWidget *context, const QList<MediaAudioOutput> &outputs, const QString &current, std::function<void(QString id)> chosen);
};
