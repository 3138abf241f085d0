#pragma once

#include "core/providers/provider_container.h"

#include <QString>

class QWidget;

// Makes the screen of a side section for the main pane: "/settings" (and every settings
// sub-section), "/world", "/mail", "/ai", "/calls", "/live-broadcast" and "/status". Other
// sections have no screen of their own. UI thread only; the caller owns what it gets.
class SectionScreens {
public:
    virtual ~SectionScreens() = default;
    // The section's screen, or nullptr for a section without one.
    [[nodiscard]] virtual QWidget *create(const QString &section, bool dark) = 0;
    // The key of the section's screen ("/settings" for a settings sub-section), empty when it has none.
    [[nodiscard]] static QString screenKey(const QString &section);
};

// Until the sections are built: each section's title over the doodle.
class TitledSectionScreens final : public SectionScreens {
public:
    QWidget *create(const QString &section, bool dark) override;
};

// The sections built so far ("/ai", "/mail", "/settings", "/status") with their own screens; the others titled.
// `container` must outlive what it makes.
class LiveSectionScreens final : public SectionScreens {
public:
    explicit LiveSectionScreens(ProviderContainer &container) : _container(container) {}
    QWidget *create(const QString &section, bool dark) override;

private:
    ProviderContainer &_container;
    TitledSectionScreens _titled;
};

extern const Provider<SectionScreens> sectionScreensProvider;
