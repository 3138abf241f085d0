#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QRectF>

class QPainter;

// A round control of the in-call screen: a white glyph on a coloured disc (56 × 56 unless sized
// otherwise), with an optional caption under the disc (the ring screen's Accept and Decline).
class CallControlButton : public QAbstractButton {
    Q_OBJECT
public:
    enum class Glyph { Microphone, MicrophoneOff, Speaker, Camera, CameraOff, Hourglass, Share, StopShare, EndCall, Phone, Minimize };

    static inline const QColor kGrey{0x3B, 0x4A, 0x54};
    static inline const QColor kRed{0xE5, 0x39, 0x35};
    static inline const QColor kGreen{0x2E, 0xB8, 0x5C};
    static inline const QColor kBlue{0x1E, 0x88, 0xE5};

    explicit CallControlButton(QWidget *parent = nullptr, int discSize = 56);

    void setLook(Glyph glyph, const QColor &disc);
    void setCaption(const QString &caption);
    [[nodiscard]] Glyph glyph() const { return _glyph; }
    [[nodiscard]] QColor discColour() const { return _disc; }

    [[nodiscard]] QSize sizeHint() const override;
    // The glyph's line drawing in `box`, in `ink` (the pickers draw the same icons on light rows).
    static void paintGlyph(QPainter &p, Glyph glyph, const QRectF &box, const QColor &ink);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Glyph _glyph = Glyph::Microphone;
    QColor _disc = kGrey;
    QString _caption;
    int _discSize;
};
