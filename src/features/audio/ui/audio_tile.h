#pragma once

#include "features/audio/audio_entry.h"

#include <QFrame>

class QLabel;
class QToolButton;

// One sound's card in the sound search: a round badge (a stop square while the sound previews,
// else a music note), the name on one line, "by <author> • <length>", the licence badge ("CC0"
// in green, else "CC BY" in orange) with an orange information mark when credit is required,
// then the preview button (stop while previewing, else play) and the pick button.
class AudioTile : public QFrame {
    Q_OBJECT
public:
    // Green for CC0, orange for CC BY and the credit mark; lighter shades on a dark page.
    [[nodiscard]] static QColor licenceColour(bool cc0, bool dark);

    AudioTile(const AudioEntry &entry, bool dark, QWidget *parent = nullptr);

    void setPreviewing(bool previewing);
    [[nodiscard]] bool isPreviewing() const { return _previewing; }

Q_SIGNALS:
    void previewClicked();
    void pickClicked();

private:
    bool _dark;
    bool _previewing = false;
    QLabel *_badge;
    QToolButton *_preview;
};
