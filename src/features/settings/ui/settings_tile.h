#pragma once

#include "widgets/shell_glyphs.h"

#include <QWidget>

#include <functional>

class QLabel;

// One row of a settings card: the pictogram, the title with its subtitle under it, and at the end
// the trailing control when there is one, else a chevron when the row has an action, else
// nothing. A click on the row runs the action; a row with a trailing control has none.
class SettingsTile : public QWidget {
    Q_OBJECT
public:
    SettingsTile(ShellGlyph glyph, const QString &title, const QString &subtitle, std::function<void()> action, QWidget *trailing = nullptr,
                 QWidget *parent = nullptr);

    [[nodiscard]] QString title() const;
    [[nodiscard]] QString subtitle() const;
    void setSubtitle(const QString &subtitle);
    [[nodiscard]] bool hasAction() const { return static_cast<bool>(_action); }
    [[nodiscard]] bool showsChevron() const;
    // Recolours the pictogram and the chevron for the current theme.
    void applyLook(const QColor &icon, const QColor &muted);

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    ShellGlyph _glyph;
    std::function<void()> _action;
    QLabel *_icon;
    QLabel *_title;
    QLabel *_subtitle;
    QLabel *_chevron = nullptr;
};
