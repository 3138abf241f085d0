#pragma once

#include <functional>

class QLabel;
class QPushButton;
class QWidget;

// The page a screen shows when what it shows could not be loaded: the error text in the middle
// ("errorText") and a "Retry" button ("retryButton") under it. The screen's style sheet dresses
// both by those names.
struct FailurePage {
    QWidget *page;
    QLabel *error;
    QPushButton *retry;
};

// `onRetry` runs on every press of Retry while the page lives.
[[nodiscard]] FailurePage makeFailurePage(QWidget *parent, std::function<void()> onRetry);
