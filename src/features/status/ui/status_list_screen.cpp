/*
 * Turns the status lists and the profile into rows for the canvas, and the canvas's clicks into
 * calls on `Deps`. A change in a source leads to rebuild(), which computes all rows anew and hands
 * them over in one setContent call. The canvas holds the only copy of what is shown, so the
 * getters and activateOwnRow read it back from there. Clicks on a person go by the index in the
 * full list, while the composer and the user's own player end in a reload.
 */
#include "features/status/ui/status_list_screen.h"

#include "features/status/ui/status_list_canvas.h"

#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

// The canvas gets `_deps.images` from the member, not from the parameter, which has been moved
// from by then. This relies on `_deps` being declared before `_canvas`.
StatusListScreen::StatusListScreen(Deps deps, bool dark, QWidget *parent)
    : QWidget(parent), _deps(std::move(deps)), _scroll(new QScrollArea(this)), _canvas(new StatusListCanvas(dark, _deps.images))
{
    setObjectName(QStringLiteral("StatusListScreen"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setWidgetResizable(true);
    // The scroll area takes ownership of the canvas, which was created without a parent. Being
    // resizable, it stretches the canvas to the viewport's width, while the canvas's minimum
    // height makes long lists scroll.
    _scroll->setWidget(_canvas);
    layout->addWidget(_scroll);
    connect(_canvas, &StatusListCanvas::ownRowClicked, this, &StatusListScreen::activateOwnRow);
    connect(_canvas, &StatusListCanvas::addClicked, this, &StatusListScreen::activateAdd);
    connect(_canvas, &StatusListCanvas::personClicked, this, &StatusListScreen::activatePerson);
    connect(_deps.list, &StateCellBase::changed, this, &StatusListScreen::rebuild);
    connect(_deps.mine, &StateCellBase::changed, this, &StatusListScreen::rebuild);
    watchCell(_deps.profile, this, [this] { rebuild(); });
    // Fills the canvas from the current values, since the connections above only report later
    // changes.
    rebuild();
}

StatusListScreen::~StatusListScreen() = default;

QString StatusListScreen::formatTime(const QDateTime &time, const QDateTime &now)
{
    // Whole minutes, rounded down: 59 seconds give "Just now" and 90 minutes "1h ago". A `time`
    // later than `now` gives zero or less and also reads "Just now"; from 24 hours on, the text is
    // "Yesterday" whatever the age.
    const qint64 minutes = time.secsTo(now) / 60;
    if (minutes < 1)
        return QStringLiteral("Just now");
    if (minutes < 60)
        return QStringLiteral("%1m ago").arg(minutes);
    if (minutes / 60 < 24)
        return QStringLiteral("%1h ago").arg(minutes / 60);
    return QStringLiteral("Yesterday");
}

void StatusListScreen::rebuild()
{
    const QDateTime now = _deps.clock->now();
    std::optional<StatusListCanvas::OwnRow> own;
    const AsyncValue<UserProfile> &profile = _deps.profile.current().value();
    const AsyncValue<MyStatus> &mine = _deps.mine->value();
    // The own row needs both the profile and the user's statuses without an error; until then the
    // canvas shows no such row.
    if (profile.hasValue() && !profile.hasError() && mine.hasValue() && !mine.hasError()) {
        StatusListCanvas::OwnRow row;
        const int active = static_cast<int>(mine.data->activeUpdates(now).size());
        row.hasStatus = active > 0;
        row.ring = StatusRing{.allViewed = true, .segments = active, .viewedSegments = active};
        own = row;
    }
    const AsyncValue<QList<StatusSummary>> &list = _deps.list->value();
    QList<StatusListCanvas::PersonRow> people;
    QString message;
    const bool loading = !list.hasValue() && !list.hasError();
    // An error counts only when there is no value. If a list that is already loaded also carries
    // an error, its rows stay on screen.
    if (list.hasError() && !list.hasValue()) {
        message = QStringLiteral("Error loading statuses: ") + *list.error;
    } else if (list.hasValue() && list.data->isEmpty()) {
        message = QStringLiteral("No status updates");
    } else if (list.hasValue()) {
        for (int i = 0; i < list.data->size(); ++i) {
            const StatusSummary &summary = list.data->at(i);
            const int active = static_cast<int>(summary.activeUpdates(now).size());
            if (active == 0)
                continue;
            StatusListCanvas::PersonRow row;
            // Keeps the place in the full list, because people without live statuses are skipped.
            // If the second of three has none, the two rows carry 0 and 2.
            row.listIndex = i;
            row.name = _deps.displayName ? _deps.displayName(summary.userId, summary.userName) : summary.userName;
            row.time = formatTime(summary.lastUpdated, now);
            row.ring = StatusRing{.allViewed = !summary.hasUnviewed, .segments = active, .viewedSegments = summary.viewedSegments(now)};
            row.avatarUrl = summary.userAvatar;
            people.append(row);
        }
    }
    _canvas->setContent(own, people, message, loading);
}

QString StatusListScreen::ownSubtitle() const
{
    if (!_canvas->own())
        return {};
    return _canvas->own()->hasStatus ? QStringLiteral("Tap to view") : QStringLiteral("Tap to add status update");
}

QStringList StatusListScreen::personNames() const
{
    QStringList names;
    for (const StatusListCanvas::PersonRow &row : _canvas->people())
        names.append(row.name);
    return names;
}

QString StatusListScreen::message() const
{
    return _canvas->message();
}

QList<StatusRing> StatusListScreen::personRings() const
{
    QList<StatusRing> rings;
    for (const StatusListCanvas::PersonRow &row : _canvas->people())
        rings.append(row.ring);
    return rings;
}

void StatusListScreen::activateOwnRow()
{
    if (!_canvas->own())
        return;
    if (_canvas->own()->hasStatus)
        openOwnStatuses();
    else
        openComposer();
}

void StatusListScreen::activateAdd()
{
    openComposer();
}

void StatusListScreen::activatePerson(int listIndex)
{
    const AsyncValue<QList<StatusSummary>> &list = _deps.list->value();
    // The list may have changed since the row was built, so the index is checked against the
    // current one.
    if (!list.hasValue() || listIndex < 0 || listIndex >= list.data->size() || !_deps.showViewer)
        return;
    // Only live items play: an expired one would show a ring segment that is not there.
    const QDateTime now = _deps.clock->now();
    // Works on a copy, so the cell's own list keeps its expired items. People left with no updates
    // stay in the copy; removing them would shift the others and make `listIndex` point at someone
    // else.
    QList<StatusSummary> all = *list.data;
    for (StatusSummary &summary : all)
        summary.updates = summary.activeUpdates(now);
    _deps.showViewer(this, all.at(listIndex), all, listIndex, false, [] {});
}

void StatusListScreen::openOwnStatuses()
{
    const AsyncValue<UserProfile> &profile = _deps.profile.current().value();
    const AsyncValue<MyStatus> &mine = _deps.mine->value();
    if (!profile.hasValue() || !mine.hasValue() || !_deps.showViewer)
        return;
    StatusSummary summary;
    summary.userId = profile.data->id;
    summary.userName = profile.data->name;
    summary.userAvatar = profile.data->avatarUrl;
    summary.updates = mine.data->updates;
    summary.lastUpdated = mine.data->lastUpdated.value_or(_deps.clock->now());
    QPointer<StatusListScreen> self(this);
    // The viewer expects a summary like any other person's, so one is built from the profile and
    // passed as a list of one. `self` guards the callback, which may run after the screen is gone.
    _deps.showViewer(this, summary, {summary}, 0, true, [self] {
        if (self && self->_deps.reload)
            self->_deps.reload();
    });
}

void StatusListScreen::openComposer()
{
    if (!_deps.showComposer)
        return;
    QPointer<StatusListScreen> self(this);
    _deps.showComposer(this, [self] {
        if (self && self->_deps.reload)
            self->_deps.reload();
    });
}
