#pragma once

#include <QWidget>

class QLabel;

// A short note in a softly tinted rounded box: an "i" in a ring before the wrapped text.
class InfoNote : public QWidget {
    Q_OBJECT
public:
    InfoNote(const QString &text, bool dark, QWidget *parent = nullptr);

    [[nodiscard]] QString text() const;
    // Fixes the note at `width` and at the height its wrapped text needs there (for a centred
    // column, whose layout would ask the height for its own, wider width).
    void fitToWidth(int width);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QLabel *_text;
    bool _dark;
};
