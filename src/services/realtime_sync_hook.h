#pragma once

#include <QCoroTask>

#include <functional>

// How a realtime sync reaches the realtime link: connect, wait for the connection and bind its
// channel's events. Installed by the realtime layer; throws when the link cannot be reached.
template <typename... Args>
using RealtimeSubscribe = std::function<QCoro::Task<>(Args...)>;
