#pragma once

#include "features/status/ui/status_viewer_screen.h"

#include <QImage>
#include <QPointer>
#include <QWidget>

#include <functional>

// The player's card in a window of `window`: 36 % of its width within 360..500, 90 % of its
// height within 520..920.
[[nodiscard]] QSizeF statusOverlayCardSize(QSizeF window);

// The positions of the people beside `index` that still have a live status; -1 for none.
struct StatusNeighbours {
    int previous = -1;
    int next = -1;
};
[[nodiscard]] StatusNeighbours statusNeighbours(const QList<StatusSummary> &all, int index, const QDateTime &now);

// A peek card's text: at most 24 UTF-16 units, a longer one cut and followed by "…".
[[nodiscard]] QString statusPeekText(const QString &text);

// Over the whole window: the window's contents blurred and darkened, the player's card in the
// middle, and small cards of the previous and next person at its edges. A click on the backdrop
// closes it, as does the player; a peek card closes it and opens that person's overlay after one
// frame. `closed` runs once, when the last overlay of that chain of people closes. It fades in
// when it opens and out when it closes, on the player's clock; while it fades out it takes no
// input and its player stands still. UI thread only.
class StatusViewerOverlay : public QWidget {
    Q_OBJECT
public:
    static constexpr qint64 kFadeMs = 220;

    struct Request {
        StatusSummary summary;
        QList<StatusSummary> all;
        int index = -1;
        bool isOwn = false;
    };

    // `backdrop` is the window as it looked before the overlay (grabbed by the caller).
    StatusViewerOverlay(QWidget *window, QImage backdrop, Request request, StatusViewerScreen::Deps deps, std::function<void()> closed);
    ~StatusViewerOverlay() override;

    [[nodiscard]] StatusViewerScreen *screen() const { return _screen; }
    [[nodiscard]] QWidget *previousPeek() const { return _previousPeek; }
    [[nodiscard]] QWidget *nextPeek() const { return _nextPeek; }
    [[nodiscard]] QRect cardRect() const;
    // How opaque the overlay is now: 0 to 1 while it fades, 1 once it has opened.
    [[nodiscard]] double opacity() const { return _opacity; }
    [[nodiscard]] bool isClosing() const { return _closing; }
    void dismiss();
    void openNeighbour(int position);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *makePeek(int position);
    void layoutChildren();
    // From the opacity now, towards shown, or towards gone once closing.
    void startFade();
    void stepFade();

    Request _request;
    StatusViewerScreen::Deps _deps;
    std::function<void()> _closed;
    QImage _grab; // the window as it was, handed on to a neighbour's overlay
    QImage _backdrop;
    StatusViewerScreen *_screen;
    QWidget *_previousPeek = nullptr;
    QWidget *_nextPeek = nullptr;
    bool _closing = false;
    std::unique_ptr<Clock::Timer> _fadeTimer;
    qint64 _fadeStartedAt = 0;
    double _fadeFrom = 0; // the opacity the current fade started from
    double _opacity = 0;
};

// Opens the overlay over the window of `context`; `index` is the summary's place in `all`
// (negative: the first summary of the same user, when any).
StatusViewerOverlay *showDesktopStatusViewer(QWidget *context, const StatusSummary &summary, QList<StatusSummary> all, int index, bool isOwnStatus,
                                             StatusViewerScreen::Deps deps, std::function<void()> closed = {});
