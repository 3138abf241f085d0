#pragma once

#include <QCoroTask>
#include <QVariant>

#include <optional>

class ProviderContainer;
class QWidget;

// The settings hub's entries that open a management screen in the centred settings modal.
enum class SettingsDetail { quickReplies, autoReplies, labels };

// The modal's title of `detail`: "Quick replies", "Auto replies" or "Labels".
[[nodiscard]] QString settingsDetailTitle(SettingsDetail detail);

// Opens the screen of `detail` in the centred settings modal over the window of `context`; the
// screen keeps its own title bar. Completes when the modal closes. `container` must outlive it.
[[nodiscard]] QCoro::Task<std::optional<QVariant>> showSettingsDetail(QWidget *context, ProviderContainer &container, SettingsDetail detail);
