#pragma once

#include "core/providers/cell_source.h"
#include "core/session/user_profile.h"
#include "features/live/live_host_entry.h"
#include "features/live/live_providers.h"
#include "features/live/ui/live_lobby_style.h"

#include <QJsonObject>
#include <QWidget>

#include <functional>

class LiveBroadcastCards;
class LiveBroadcastRepository;
class MediaPermissions;
class QPushButton;
class QScrollArea;
class QStackedLayout;

// The "/live-broadcast" section: the lives running now, each with its "Watch" button, and the red
// "Go Live" that starts the user's own once the camera and microphone are there. It follows the shared list of active broadcasts (loading,
// failed with "Retry", empty, or the cards) and reloads it after a start, after joining a live
// that has ended, on "Retry" and on the refresh gesture (wheel past the top, or F5). A start opens
// the host page, a join the host or the viewer page, as the service's answer says. What `Deps`
// refers to outlives the screen. UI thread only.
class LiveBroadcastScreen : public QWidget {
    Q_OBJECT
public:
    // Opens a live's page over the lobby with the service's start or join answer.
    using PageOpener = std::function<void(QWidget *lobby, qint64 broadcastId, const QJsonObject &answer)>;
    // Opens the host page, telling it whether the live was started just now or joined again.
    using HostOpener = std::function<void(QWidget *lobby, qint64 broadcastId, const QJsonObject &answer, LiveHostEntry entry)>;
    struct Deps {
        LiveBroadcastRepository &repository;
        // Asked before a live is started, so the service never hears of one this machine cannot host.
        MediaPermissions &permissions;
        // The active broadcasts; `reload` loads them again, keeping the cards until the answer comes.
        CellSource<LiveBroadcastsCell> broadcasts;
        CellSource<FutureCell<UserProfile>> profile;
        // Either may be empty while the program has no such page: without a host page the lobby
        // offers no "Go Live" (a live nobody hosts would be left running), without a viewer page
        // no "Watch".
        HostOpener openHost;
        PageOpener openViewer;
    };
    enum class View { loading, failed, empty, list };

    LiveBroadcastScreen(Deps deps, bool dark, QWidget *parent = nullptr);

    [[nodiscard]] View view() const { return _view; }
    [[nodiscard]] LiveBroadcastCards *cards() const { return _cards; }
    [[nodiscard]] QPushButton *goLiveButton() const { return _goLive; }

    // The "Go Live" button and a card's "Watch" button.
    void startBroadcast();
    void watch(int position);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void rebuild();
    void showStatePage(QWidget *page);
    QCoro::Task<> runStart();
    QCoro::Task<> runJoin(qint64 broadcastId);

    Deps _deps;
    bool _dark;
    LiveLobbyStyle _style;
    View _view = View::loading;
    QPushButton *_goLive;
    QStackedLayout *_body;
    QScrollArea *_scroll;
    LiveBroadcastCards *_cards;
    QWidget *_statePage = nullptr;
    int _wheelPastTop = 0;
};
