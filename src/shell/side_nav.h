#pragma once

#include "widgets/side_nav_buttons.h"

#include <QWidget>

class ProviderContainer;
class QVBoxLayout;

// The navigation rail at the left of the main screen. It reads the feature flags, the signed-in
// user's profile, the sidebar's unread total and the status dot from the container and rebuilds
// when any of them or the current section changes. A click on an entry sets the current section
// (also when it is selected already), reports the feature to the product analytics and announces
// it through sectionActivated.
class SideNav : public QWidget {
    Q_OBJECT
public:
    SideNav(ProviderContainer &container, const QColor &background, bool dark, QWidget *parent = nullptr);

    static constexpr int kWidth = kSideNavWidth;
    [[nodiscard]] QList<SideNavEntry> entries() const { return _entries; }
    [[nodiscard]] SideNavItemButton *button(const QString &route) const;
    [[nodiscard]] RailProfileButton *accountButton() const { return _account; }

Q_SIGNALS:
    // A section entry was clicked and the current section set to `route`.
    void sectionActivated(const QString &route);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void watch();
    void rebuild();
    void refreshAccount();
    void activate(const QString &route);
    void openAccountSwitcher();
    [[nodiscard]] SideNavInputs readInputs() const;

    ProviderContainer &_container;
    QColor _background;
    bool _dark;
    QList<SideNavEntry> _entries;
    QWidget *_list;
    QVBoxLayout *_listLayout;
    QList<SideNavItemButton *> _buttons;
    SideNavItemButton *_settings;
    RailProfileButton *_account;
};
