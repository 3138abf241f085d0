#include "features/calls/ui/screen_share_picker.h"

#include "widgets/desktop_theme.h"

#include <algorithm>

namespace {

// Screens before windows, each kind in the system's order.
QList<MediaScreenSource> screensThenWindows(QList<MediaScreenSource> sources)
{
    std::stable_partition(sources.begin(), sources.end(), [](const MediaScreenSource &source) { return !source.isWindow; });
    return sources;
}

QList<CallChoice> screenShareChoices(const QList<MediaScreenSource> &sources)
{
    QList<CallChoice> choices;
    for (const MediaScreenSource &source : sources)
        choices.append(CallChoice{.glyph = CallControlButton::Glyph::Share,
                                  .label = source.title.trimmed().isEmpty() ? source.id : source.title.trimmed(),
                                  .detail = source.isWindow ? QStringLiteral("Window") : QStringLiteral("Entire screen"),
                                  .current = false});
    return choices;
}

} // namespace

ScreenSharePicker::ScreenSharePicker(const QList<MediaScreenSource> &sources, bool dark, QWidget *parent)
    : CallChoiceList(screenShareChoices(sources), dark, parent)
{
    setObjectName(QStringLiteral("screenSharePicker"));
}

void ScreenSharePicker::open(QWidget *context, QList<MediaScreenSource> sources, std::function<void(QString id)> chosen)
{
    const QList<MediaScreenSource> ordered = screensThenWindows(std::move(sources));
    auto *picker = new ScreenSharePicker(ordered, DesktopTheme::isDark());
    CallChoiceList::open(context, QStringLiteral("Share your screen"), picker, [ordered, chosen = std::move(chosen)](int row) {
        if (row >= 0 && row < ordered.size() && chosen)
            chosen(ordered.at(row).id);
    });
}
