#pragma once

#include "core/providers/cell_source.h"
#include "features/live/live_providers.h"

#include <QJsonArray>
#include <QWidget>

class QScrollArea;
class QStackedLayout;
class LiveRecentBroadcasts;
class LiveStatCard;

// The creator's live analytics, shown in the settings' 720 px "Live analytics" modal: three
// totals (broadcasts, views, watch time) and the recent broadcasts, as the shared cached load
// reports them; a spinner before the first result, "Could not load analytics" with "Retry" after
// a failure. "Retry", a pull past the top (the wheel) and F5 reload; a reload keeps what shows
// until its answer comes. Read-only. UI thread; the cell outlives the screen.
class LiveAnalyticsScreen : public QWidget {
    Q_OBJECT
public:
    struct Deps {
        CellSource<LiveCreatorAnalyticsCell> analytics;
    };
    enum class View { loading, failed, data };

    LiveAnalyticsScreen(Deps deps, bool dark, QWidget *parent = nullptr);

    [[nodiscard]] View view() const { return _view; }
    // The three totals as shown: broadcasts, views, watch time.
    [[nodiscard]] QStringList totals() const;
    [[nodiscard]] LiveRecentBroadcasts *recent() const { return _recent; }

    // 1250 → "1.3K", 999999 → "1000.0K", 12345678 → "12.3M".
    [[nodiscard]] static QString formatCount(qint64 count);
    // 45 → "45m", 120 → "2h", 135 → "2h 15m".
    [[nodiscard]] static QString formatDuration(qint64 minutes);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void rebuild();

    Deps _deps;
    bool _dark;
    View _view = View::loading;
    QStackedLayout *_pages;
    QWidget *_loading;
    QWidget *_failed;
    QScrollArea *_scroll;
    LiveStatCard *_broadcasts;
    LiveStatCard *_views;
    LiveStatCard *_watchTime;
    QWidget *_empty;
    LiveRecentBroadcasts *_recent;
    int _wheelPastTop = 0;
};

// The recent broadcasts as painted tiles (no widget per tile): a status dot, the title, the date
// line, the views and the duration. Its height follows its tiles.
class LiveRecentBroadcasts : public QWidget {
    Q_OBJECT
public:
    struct Tile {
        QString title;
        bool live = false;
        std::optional<QString> dateLine;
        QString views;
        std::optional<QString> duration;
    };
    explicit LiveRecentBroadcasts(bool dark, QWidget *parent = nullptr);
    void setBroadcasts(const QJsonArray &broadcasts);
    [[nodiscard]] const QList<Tile> &tiles() const { return _tiles; }
    [[nodiscard]] QSize sizeHint() const override;

    // One recent broadcast as its tile shows it.
    [[nodiscard]] static Tile tileOf(const QJsonObject &broadcast);
    // "2024-03-05T14:07:00Z" → "Mar 5, 2024 • 14:07"; a text that is no date-time as it is.
    [[nodiscard]] static QString dateLineOf(const QString &startedAt);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool _dark;
    QList<Tile> _tiles;
};
