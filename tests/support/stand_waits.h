#pragma once

#include "realtime_server.h"
#include "test_support.h"

#include <QTest>

// Every frame the stand-in pushed before this call has reached the program's realtime link and
// been handed to its listeners: the link answers a ping only after the frames sent ahead of it.
// Proves that a pushed event changed nothing without waiting for a time. Returns at once when no
// socket is open (a push then reaches nobody).
inline void realtimeFence(StandRealtime &realtime)
{
    if (realtime.connectionCount() == 0)
        return;
    const qsizetype pongs = realtime.receivedEvents(QStringLiteral("pusher:pong")).size();
    realtime.pingAll();
    QTRY_VERIFY_WITH_TIMEOUT(realtime.receivedEvents(QStringLiteral("pusher:pong")).size() >= pongs + realtime.connectionCount(), kSettleMs);
}
