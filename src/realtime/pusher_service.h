#pragma once

#include <QObject>

// The one realtime connection of the program (Pusher protocol 7 over a websocket).
class PusherService : public QObject {
    Q_OBJECT
public:
    explicit PusherService(QObject *parent = nullptr) : QObject(parent) {}
};
