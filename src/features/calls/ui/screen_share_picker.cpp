/*
 * Turns a list of capturable screens and windows into rows to pick from and hands back the id of
 * the picked source. open() does not run shareable(), so a caller that wants the call's own window
 * left out applies that filter first. open() sorts the sources, builds the rows from the sorted
 * list and keeps that list to turn a picked row back into an id.
 */
#include "features/calls/ui/screen_share_picker.h"

#include "platform/media_room/system_media_devices.h"
#include "widgets/desktop_theme.h"

#include <algorithm>

namespace {

// Screens before windows, each kind in the system's order.
QList<MediaScreenSource> screensThenWindows(QList<MediaScreenSource> sources)
{
    // Stable, so the order within each kind survives: window A, screen 1, window B, screen 2
    // becomes screen 1, screen 2, window A, window B.
    std::stable_partition(sources.begin(), sources.end(), [](const MediaScreenSource &source) { return !source.isWindow; });
    return sources;
}

QList<CallChoice> screenShareChoices(const QList<MediaScreenSource> &sources)
{
    QList<CallChoice> choices;
    for (const MediaScreenSource &source : sources) {
        // Windows of one program often share a title: the program tells them apart.
        const QString application = source.application.trimmed();
        const QString detail = !source.isWindow            ? QStringLiteral("Entire screen")
                               : application.isEmpty() ? QStringLiteral("Window")
                                                       : QStringLiteral("Window · ") + application;
        choices.append(CallChoice{.glyph = CallControlButton::Glyph::Share,
                                  .label = source.title.trimmed().isEmpty() ? source.id : source.title.trimmed(),
                                  .detail = detail,
                                  .current = false});
    }
    return choices;
}

} // namespace

ScreenSharePicker::ScreenSharePicker(const QList<MediaScreenSource> &sources, bool dark, QWidget *parent)
    : CallChoiceList(screenShareChoices(sources), dark, parent)
{
    setObjectName(QStringLiteral("screenSharePicker"));
}

QList<MediaScreenSource> ScreenSharePicker::shareable(QList<MediaScreenSource> sources, const QWidget *callWindow)
{
    const QWidget *window = callWindow ? callWindow->window() : nullptr;
    // internalWinId() only reads the native handle, where winId() would create one. Without a
    // handle there is no id to match, so the list goes back whole.
    if (!window || !window->internalWinId())
        return sources;
    const QString own = windowScreenSourceId(window->internalWinId());
    sources.removeIf([&own](const MediaScreenSource &source) { return source.isWindow && source.id == own; });
    return sources;
}

void ScreenSharePicker::open(QWidget *context, QList<MediaScreenSource> sources, std::function<void(QString id)> chosen)
{
    const QList<MediaScreenSource> ordered = screensThenWindows(std::move(sources));
    auto *picker = new ScreenSharePicker(ordered, DesktopTheme::isDark());
    // A row number is a position in `ordered`, not in the caller's list, so the callback keeps its
    // own copy; a row outside it picks nothing.
    CallChoiceList::open(context, QStringLiteral("Share your screen"), picker, [ordered, chosen = std::move(chosen)](int row) {
        if (row >= 0 && row < ordered.size() && chosen)
            chosen(ordered.at(row).id);
    });
}
