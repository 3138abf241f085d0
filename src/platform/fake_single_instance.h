#pragma once

#include "platform/single_instance.h"

// In-process stand-in: `running` says whether another copy already holds the instance.
class FakeSingleInstance final : public SingleInstance {
    Q_OBJECT
public:
    bool running = false;
    QList<QStringList> handedOver;

    bool claim() override { return !running; }
    bool handOver(const QStringList &arguments) override
    {
        handedOver << arguments;
        return running;
    }
};
