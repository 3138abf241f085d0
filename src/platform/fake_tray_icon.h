#pragma once

#include "platform/tray_icon.h"

#include <QStringList>

// A tray that records what was asked of it; `available` decides what create() answers.
class FakeTrayIcon final : public TrayIcon {
    Q_OBJECT
public:
    bool available = true;
    int createCalls = 0;
    QString iconPath;
    QString title;
    QString toolTip;
    QList<TrayMenuItem> menu;
    int menuPopUps = 0;
    bool created = false;
    bool removed = false;

    bool create(const QString &path) override
    {
        ++createCalls;
        iconPath = path;
        created = available;
        return available;
    }
    void setMenu(QList<TrayMenuItem> items) override { menu = std::move(items); }
    void popUpMenu() override { ++menuPopUps; }
    void setTitle(const QString &text) override { title = text; }
    int toolTipUpdates = 0;
    void setToolTip(const QString &text) override
    {
        toolTip = text;
        ++toolTipUpdates;
    }
    void remove() override { removed = true; }
    bool isShown() const override { return created && !removed; }

    [[nodiscard]] QStringList menuLabels() const
    {
        QStringList labels;
        for (const TrayMenuItem &item : menu)
            labels << (item.isSeparator() ? QStringLiteral("-") : item.label);
        return labels;
    }
    // Runs the menu entry with that label; false when there is none.
    bool trigger(const QString &label)
    {
        for (const TrayMenuItem &item : menu)
            if (item.label == label && item.action) {
                // A copy: the entry may replace the menu it came from.
                const std::function<void()> action = item.action;
                action();
                return true;
            }
        return false;
    }
};
