#pragma once

#include "features/status/status_player.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class ImageLoader;
class QLineEdit;
class QToolButton;

// Reads a status colour text: its first "#" becomes "0xFF" and the rest is read as a hexadecimal
// ARGB value, so "#rrggbb" is opaque; none when it does not parse.
[[nodiscard]] std::optional<QColor> statusColourFrom(const std::optional<QString> &text);

// The player's screen: the item on a black card, the header (one segment per item, the avatar,
// the name, the actions), the two side chevrons and the bottom bar (the reply box for another
// person's statuses; comments, viewers and pause for one's own). A press on the content moves
// to the next item right of the middle and to the previous one left of it. It paints what the
// StatusPlayer holds; the overlay that shows it sizes it. UI thread only.
class StatusViewerScreen : public QWidget {
    Q_OBJECT
public:
    struct Deps {
        StatusPlayer::Deps player;
        ImageLoader *images = nullptr;
        // The comments and viewers of an own item (StatusRepository's); may be empty.
        std::function<QCoro::Task<QList<StatusComment>>(qint64 statusId)> loadComments;
        std::function<QCoro::Task<StatusComment>(qint64 statusId, QString text)> addComment;
        std::function<QCoro::Task<QList<StatusViewer>>(qint64 statusId)> loadViewers;
        bool dark = false; // the sheets' theme
    };

    StatusViewerScreen(StatusSummary summary, bool isOwnStatus, Deps deps, QWidget *parent = nullptr);
    ~StatusViewerScreen() override;

    [[nodiscard]] StatusPlayer &player() { return *_player; }
    [[nodiscard]] QLineEdit *replyBox() const { return _reply; }
    [[nodiscard]] QToolButton *button(const QString &objectName) const;
    // The comments or viewers over the player: the player's time stands still meanwhile.
    void openComments();
    void openViewers();

Q_SIGNALS:
    // The player is done: the host closes the overlay that holds it.
    void closeRequested();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void syncControls();
    void layoutControls();
    void paintContent(QPainter &painter, const QRectF &area);
    void paintHeader(QPainter &painter);
    QCoro::Task<> runComments(qint64 statusId);
    QCoro::Task<> runViewers(qint64 statusId);

    Deps _deps;
    std::unique_ptr<StatusPlayer> _player;
    QToolButton *_close;
    QToolButton *_stealth = nullptr;
    QToolButton *_download = nullptr;
    QToolButton *_viewPill = nullptr;
    QToolButton *_previous;
    QToolButton *_next;
    QToolButton *_pause;
    QToolButton *_send = nullptr;
    QToolButton *_comments = nullptr;
    QLineEdit *_reply = nullptr;
    QWidget *_bottomBar;
};
