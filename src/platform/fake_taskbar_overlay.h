/*
 * Keeps the last overlay count and icon path in fields and tallies the calls, so a test can read
 * back what the taskbar was asked to show.
 */
#pragma once

#include "platform/taskbar_overlay.h"

#include <optional>

class FakeTaskbarOverlay final : public TaskbarOverlay {
    Q_OBJECT
public:
    std::optional<int> count; // none while no overlay is shown
    QString iconPath;
    int sets = 0;
    int clears = 0;

    void setOverlay(int shown, const QString &path) override
    {
        count = shown;
        iconPath = path;
        ++sets;
    }
    void clearOverlay() override
    {
        count.reset();
        iconPath.clear();
        ++clears;
    }
};
