/*
 * Stands in for a real window: calls write plain fields, and those that act on the window also add
 * a word to one shared log, so a test can check both outcome and order. Minimized and visible are
 * independent flags, so show() leaves a minimized window minimized until restore() runs. Where
 * visibilityChanged() is emitted, it comes after the field and the log are updated, so a slot
 * reads the new state.
 */
#pragma once

#include "platform/window_control.h"

#include <QStringList>

// A window that keeps its state in fields and logs every call in order.
class FakeWindowControl final : public WindowControl {
    Q_OBJECT
public:
    bool skipTaskbar = false;
    bool minimized = false;
    bool visible = false;
    bool preventClose = false;
    bool destroyed = false;
    // Empty until setBrightness() is called, which tells "never set" from "set to light".
    std::optional<bool> dark;
    QColor background;
    QStringList calls;

    void setSkipTaskbar(bool skip) override
    {
        skipTaskbar = skip;
        calls << (skip ? QStringLiteral("skipTaskbar") : QStringLiteral("onTaskbar"));
    }
    bool isSkipTaskbar() const override { return skipTaskbar; }
    bool isMinimized() const override { return minimized; }
    bool isVisible() const override { return visible; }
    void restore() override
    {
        minimized = false;
        calls << QStringLiteral("restore");
        Q_EMIT visibilityChanged();
    }
    void show() override
    {
        visible = true;
        calls << QStringLiteral("show");
        Q_EMIT visibilityChanged();
    }
    void focus() override { calls << QStringLiteral("focus"); }
    void hide() override
    {
        visible = false;
        calls << QStringLiteral("hide");
        Q_EMIT visibilityChanged();
    }
    void minimize() override
    {
        minimized = true;
        calls << QStringLiteral("minimize");
        Q_EMIT visibilityChanged();
    }
    void destroy() override
    {
        // Unlike hide(), this emits no visibilityChanged() although visible turns false.
        destroyed = true;
        visible = false;
        calls << QStringLiteral("destroy");
    }
    void setPreventClose(bool prevent) override { preventClose = prevent; }
    void setBrightness(bool isDark) override { dark = isDark; }
    void setBackgroundColor(const QColor &colour) override { background = colour; }

    // The state hideToTray() leaves: off the taskbar and hidden.
    void hideToTrayState()
    {
        // Writes the fields directly, so this set-up adds nothing to calls and emits no signal.
        skipTaskbar = true;
        visible = false;
    }

    // What the window system does when the user clicks the close button.
    void userClose()
    {
        if (preventClose)
            Q_EMIT closeRequested();
        else
            destroy();
    }
};
