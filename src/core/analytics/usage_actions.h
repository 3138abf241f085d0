#pragma once

#include "core/providers/provider_container.h"

#include <QJsonObject>
#include <QString>

#include <functional>

// Where the program's key actions go (a message sent, a call started…): the action, the feature
// it belongs to and its properties. The composition root installs the recorder that reports
// them (the product analytics service); until one is installed, actions are dropped. UI thread
// only; never throws.
class UsageActions {
public:
    using Recorder = std::function<void(const QString &action, const QString &feature, const QJsonObject &properties)>;

    void install(Recorder recorder) { _recorder = std::move(recorder); }
    [[nodiscard]] bool isInstalled() const { return static_cast<bool>(_recorder); }
    void record(const QString &action, const QString &feature, const QJsonObject &properties = {}) const;

private:
    Recorder _recorder;
};

extern const Provider<UsageActions> usageActionsProvider;
