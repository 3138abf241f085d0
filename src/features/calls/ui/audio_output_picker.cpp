#include "features/calls/ui/audio_output_picker.h"

#include "widgets/desktop_theme.h"

namespace {

QList<CallChoice> audioOutputChoices(const QList<MediaAudioOutput> &outputs, const QString &current)
{
    QList<CallChoice> choices;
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

QCoro::Task<std::optional<QString>> AudioOutputPicker::choose(QWidget *context, QList<MediaAudioOutput> outputs, QString current)
{
    auto *picker = new AudioOutputPicker(outputs, current, DesktopTheme::isDark());
    const std::optional<int> row = co_await CallChoiceList::choose(context, QStringLiteral("Audio output"), picker);
    if (!row || *row < 0 || *row >= outputs.size())
        co_return std::nullopt;
    co_return outputs.at(*row).id;
}
