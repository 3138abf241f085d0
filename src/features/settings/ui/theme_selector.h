#pragma once

#include "core/theme/app_theme_mode.h"

#include <QAbstractButton>

class CentredModal;
class QWidget;
class ThemeModeNotifier;

// One colour family of the theme selector: the family's pictogram in a tinted circle over its
// label; the current family is tinted, outlined and checked.
class ThemeFamilyCell : public QAbstractButton {
    Q_OBJECT
public:
    ThemeFamilyCell(ThemeColor family, bool selected, QWidget *parent = nullptr);
    [[nodiscard]] ThemeColor family() const { return _family; }
    [[nodiscard]] bool isSelected() const { return _selected; }
    [[nodiscard]] QSize sizeHint() const override { return {120, 141}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ThemeColor _family;
    bool _selected;
};

// "Light" or "Dark": a pictogram, the label, and a check mark when it is the current brightness.
class ThemeBrightnessRow : public QAbstractButton {
    Q_OBJECT
public:
    ThemeBrightnessRow(bool dark, bool selected, QWidget *parent = nullptr);
    [[nodiscard]] bool isSelected() const { return _selected; }
    [[nodiscard]] QSize sizeHint() const override { return {420, 48}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool _dark;
    bool _selected;
};

// The family's label as the selector shows it ("Classic" … "AMOLED", "iOS").
[[nodiscard]] QString themeFamilyLabel(ThemeColor family);

// Opens "Theme Settings" over the window of `context`, showing the theme mode current now. A
// family or brightness choice goes to the theme state (which stores it) and closes the dialog at
// once; "Close" changes nothing.
CentredModal *openThemeSelector(QWidget *context, ThemeModeNotifier &themeMode);
