#pragma once

#include <QWidget>

class QLabel;
class QPushButton;
class QHBoxLayout;
class QVBoxLayout;

// The card of a short dialog: a title, a text, optional extra lines, and buttons at the bottom
// right. Dark themes get the 0xFF202C33 surface, light ones white. Open it with CentredModal.
class DesktopAlertCard : public QWidget {
    Q_OBJECT
public:
    explicit DesktopAlertCard(const QString &title, QWidget *parent = nullptr);

    // Adds a paragraph of plain text below the title, cut to the display cap (utils/text_cap.h).
    QLabel *addText(const QString &text);
    // Adds any widget below the title and the texts.
    void addWidget(QWidget *widget, int spacingBefore = 0);
    // A flat text button, or a filled one in the accent colour.
    QPushButton *addButton(const QString &text, bool filled);

    // Colours of the card's texts in the current theme.
    [[nodiscard]] static QColor titleColor();
    [[nodiscard]] static QColor secondaryColor();

private:
    QVBoxLayout *_body;
    QHBoxLayout *_buttons;
};
