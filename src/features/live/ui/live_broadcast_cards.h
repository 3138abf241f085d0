#pragma once

#include "features/live/ui/live_lobby_style.h"

#include <QJsonObject>
#include <QList>
#include <QWidget>

#include <optional>

// One broadcast of the lobby as its card shows it, prepared once from the listed map: the title
// ("Untitled Broadcast" without one), the host ("Unknown"), the viewers (0 when absent) and the id
// to watch (none when "id" is not an integer: such a card cannot be watched).
struct LiveBroadcastCard {
    QJsonObject broadcast;
    QString title;
    QString hostName;
    QString viewersText;
    std::optional<qint64> broadcastId;

    [[nodiscard]] static LiveBroadcastCard of(const QJsonObject &broadcast);
};

// The lobby's cards, painted: no widget per card. Its height follows its cards; a press on a
// card's "Watch" button emits watchClicked with the card's position. `showWatch` false paints
// the cards without the button (nothing to watch them with).
class LiveBroadcastCards : public QWidget {
    Q_OBJECT
public:
    explicit LiveBroadcastCards(bool dark, QWidget *parent = nullptr);

    void setCards(QList<LiveBroadcastCard> cards, bool showWatch);
    [[nodiscard]] const QList<LiveBroadcastCard> &cards() const { return _cards; }
    [[nodiscard]] QRectF cardRect(int position) const;
    [[nodiscard]] QRectF watchRect(int position) const;
    [[nodiscard]] QSize sizeHint() const override;

Q_SIGNALS:
    void watchClicked(int position);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    void paintCard(QPainter &painter, int position) const;

    LiveLobbyStyle _style;
    QList<LiveBroadcastCard> _cards;
    bool _showWatch = true;
};
