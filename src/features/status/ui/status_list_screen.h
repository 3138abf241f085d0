#pragma once

#include "core/async/clock.h"
#include "core/providers/cell_source.h"
#include "core/session/user_profile.h"
#include "features/status/status_story.h"
#include "features/status/ui/status_ring.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class ImageLoader;
class QScrollArea;
class StatusListCanvas;

// The "/status" section: the user's own "My Status" row, then under "Recent Updates" one row per
// person with live statuses, each with its ring. It follows the two status lists and the
// signed-in profile, and rebuilds on every change; a row opens the player overlay, the add
// actions the composer, and both lists reload when the composer or the user's own player
// closes. What `Deps` refers to outlives the screen. UI thread only.
class StatusListScreen : public QWidget {
    Q_OBJECT
public:
    struct Deps {
        FutureCell<QList<StatusSummary>> *list = nullptr;
        FutureCell<MyStatus> *mine = nullptr;
        CellSource<FutureCell<UserProfile>> profile;
        Clock *clock = nullptr;
        // The name the user gave the person, else `fallback`; never empty.
        std::function<QString(qint64 userId, const QString &fallback)> displayName;
        ImageLoader *images = nullptr; // may be null: initials only
        // Opens the player overlay; `closed` runs when it closes.
        std::function<void(QWidget *context, const StatusSummary &summary, const QList<StatusSummary> &all, int index, bool own,
                           std::function<void()> closed)>
            showViewer;
        // Opens the composer modal; `closed` runs when it closes, posted or not.
        std::function<void(QWidget *context, std::function<void()> closed)> showComposer;
        // Reloads both status lists.
        std::function<void()> reload;
    };

    StatusListScreen(Deps deps, bool dark, QWidget *parent = nullptr);
    ~StatusListScreen() override;

    // "Just now", "<m>m ago", "<h>h ago" or "Yesterday" for a last update at `time`.
    [[nodiscard]] static QString formatTime(const QDateTime &time, const QDateTime &now);

    // The rows as shown, for tests: the own row's subtitle (empty when absent), the people's
    // names, the body's message (loading, error or empty text).
    [[nodiscard]] QString ownSubtitle() const;
    [[nodiscard]] QStringList personNames() const;
    [[nodiscard]] QString message() const;
    [[nodiscard]] QList<StatusRing> personRings() const;
    // What a click does: the own row, the add button, a person's row (its index in the list).
    void activateOwnRow();
    void activateAdd();
    void activatePerson(int listIndex);
    [[nodiscard]] StatusListCanvas *canvas() const { return _canvas; }

private:
    void rebuild();
    void openOwnStatuses();
    void openComposer();

    Deps _deps;
    QScrollArea *_scroll;
    StatusListCanvas *_canvas;
};
