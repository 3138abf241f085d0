#pragma once

#include <QColor>
#include <QList>
#include <QPixmap>
#include <QString>

class QLabel;
class QPushButton;
class QWidget;

// A side section's centred state (unavailable, locked, failed…): a 64 px icon, a title (weight
// 600), an optional line of text (14) and widgets under them (a button, a box), all centred.
struct SectionStateParts {
    QPixmap icon;
    QString title;
    QString text;
    QList<QWidget *> extras;
    int titleSize = 18;
};

class SectionStatePage {
public:
    static constexpr int kIconSize = 64;

    // The page; the title and text labels are named "sectionStateTitle" and "sectionStateText".
    [[nodiscard]] static QWidget *make(const SectionStateParts &parts, bool dark);
    // A button on the shell's accent colour with white text.
    [[nodiscard]] static QPushButton *accentButton(const QString &text, int weight = 500);
    // An "i" in a ring, `size` pixels square, at a pixel ratio of 2.
    [[nodiscard]] static QPixmap infoIcon(int size, const QColor &color);
    // The muted colour of the icons and texts of these pages.
    [[nodiscard]] static QColor mutedColor(bool dark);
    // A centred label in a style.
    [[nodiscard]] static QLabel *label(const QString &text, const QFont &font, const QColor &color);
};
