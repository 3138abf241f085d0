#pragma once

#include <QObject>

class ProviderContainer;

// Keeps the container's DesktopTheme in step with its theme mode (the root view creates one).
class ThemeBinding : public QObject {
    Q_OBJECT
public:
    explicit ThemeBinding(ProviderContainer &container, QObject *parent = nullptr);

private:
    void refresh();
    ProviderContainer &_container;
};
