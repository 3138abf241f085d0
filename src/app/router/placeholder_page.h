#pragma once

#include <QWidget>

// A titled page standing in for a screen whose feature is not part of the program yet, and the
// page shown for a location without a route.
class PlaceholderPage : public QWidget {
    Q_OBJECT
public:
    PlaceholderPage(const QString &title, const QString &detail, QWidget *parent = nullptr);

    [[nodiscard]] QString title() const;
};
