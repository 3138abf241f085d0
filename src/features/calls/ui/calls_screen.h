#pragma once

#include "core/providers/cell_source.h"
#include "core/session/user_profile.h"
#include "features/calls/call_records.h"
#include "features/calls/ui/call_log_list_model.h"

#include <QCoroTask>
#include <QTimeZone>
#include <QWidget>

#include <functional>

class ChatCallGateway;
class Clock;
class ImageLoader;
class QListView;
class QStackedWidget;

// The calls tab ("/calls"): under the title "Call Logs", the live broadcasts section when the
// flag "live_broadcast" is on and the user has a username, then the call history grouped by the
// user's local day, a painted list whose rows each offer "Call back". The history loads once
// for the life of the program (the shared cell), again only through "Retry" after a failure.
// A call back that finishes after the tab was left shows nothing. What `Deps` refers to
// outlives the screen. UI thread only.
class CallsScreen : public QWidget {
    Q_OBJECT
public:
    enum class View { loading, failed, empty, list };
    static inline const QString kLiveFlag = QStringLiteral("live_broadcast");

    struct Deps {
        CellSource<FutureCell<QList<CallLog>>> logs;
        ChatCallGateway &calls;
        Clock &clock;                                 // "today" for the day headings
        ImageLoader *images = nullptr;                // avatars; may be null
        CallLogListModel::NameResolver names;         // saved names of people
        QTimeZone zone = QTimeZone::systemTimeZone(); // the user's days
        CellSource<FutureCell<UserProfile>> profile;
        // Whether a feature flag is on now, and news after every change of the flags.
        std::function<bool(const QString &flag)> flagEnabled;
        std::function<void(QObject *context, std::function<void()> onChange)> watchFlags;
        // Starts the user's own live broadcast and opens its host page; empty while the program
        // has no host page, and then the section offers no "Go Live".
        std::function<void(QWidget *context)> goLive;
    };

    CallsScreen(Deps deps, bool dark, QWidget *parent = nullptr);

    [[nodiscard]] View view() const { return _view; }
    [[nodiscard]] bool showsLiveSection() const;
    [[nodiscard]] QListView *list() const { return _list; }
    [[nodiscard]] const CallLogListModel &model() const { return _model; }
    // Where the "Call back" button of the history's `row` is, in the list viewport's coordinates.
    [[nodiscard]] QPoint callBackButtonCentre(int row) const;

    // A row's "Call back": a new call of the record's type with the same group or person, shown
    // in the in-call screen. A failure is shown as a toast while the tab is shown.
    void callBack(const CallLog &log);

private:
    void rebuild();
    void rebuildLiveSection();
    QCoro::Task<> runCallBack(CallLog log);

    Deps _deps;
    bool _dark;
    View _view = View::loading;
    CallLogListModel _model;
    CallLogRowDelegate *_delegate;
    QListView *_list;
    QStackedWidget *_stack;
    QWidget *_liveSection;
};
