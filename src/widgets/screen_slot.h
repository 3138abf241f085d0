#pragma once

#include "core/providers/provider_container.h"

#include <QString>

#include <functional>

class QWidget;

// A screen of a higher layer that a shared control opens (the rail's account dialog shows the
// account switcher). The composition root installs the builder; until then build() gives none
// and the control opens nothing.
class ScreenSlot {
public:
    using Builder = std::function<QWidget *()>;

    explicit ScreenSlot(QString name) : _name(std::move(name)) {}

    void install(Builder builder) { _builder = std::move(builder); }
    [[nodiscard]] bool isInstalled() const { return static_cast<bool>(_builder); }
    [[nodiscard]] const QString &name() const { return _name; }
    // A fresh screen, or none (with one debug line) when nothing is installed.
    [[nodiscard]] QWidget *build() const;

private:
    QString _name;
    Builder _builder;
};

// The account switcher shown in the rail's account dialog.
extern const Provider<ScreenSlot> accountSwitcherSlotProvider;
