/*
 * Turns the audio outputs into choice rows and a chosen row back into an output id. Rows keep the
 * order of the list, so the row index is the only link between a choice and its device.
 */
#include "features/calls/ui/audio_output_picker.h"

#include "widgets/desktop_theme.h"

namespace {

QList<CallChoice> audioOutputChoices(const QList<MediaAudioOutput> &outputs, const QString &current)
{
    QList<CallChoice> choices;
    // The current output is matched by id, not by label, so two devices with the same name stay
    // distinct.
    for (int row = 0; row < outputs.size(); ++row)
        choices.append(CallChoice{.glyph = CallControlButton::Glyph::Speaker,
                                  .label = AudioOutputPicker::rowLabel(outputs.at(row), row),
                                  .detail = {},
                                  .current = outputs.at(row).id == current});
    return choices;
}

} // namespace

AudioOutputPicker::AudioOutputPicker(const QList<MediaAudioOutput> &outputs, const QString &current, bool dark, QWidget *parent)
    : CallChoiceList(audioOutputChoices(outputs, current), dark, parent)
{
    setObjectName(QStringLiteral("audioOutputPicker"));
}

QString AudioOutputPicker::rowLabel(const MediaAudioOutput &output, int row)
{
    const QString label = output.label.trimmed();
    return label.isEmpty() ? QStringLiteral("Audio device %1").arg(row + 1) : label;
}

void AudioOutputPicker::open(QWidget *context, const QList<MediaAudioOutput> &outputs, const QString &current, std::function<void(QString id)> chosen)
{
    auto *picker = new AudioOutputPicker(outputs, current, DesktopTheme::isDark());
    // The callback holds its own copy of the list, so a row still means the device that was shown
    // even if the caller's list changes while the picker is open.
    CallChoiceList::open(context, QStringLiteral("Audio output"), picker, [outputs, chosen = std::move(chosen)](int row) {
        if (row >= 0 && row < outputs.size() && chosen)
            chosen(outputs.at(row).id);
    });
}
