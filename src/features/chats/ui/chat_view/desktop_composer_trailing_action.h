#pragma once

#include <QWidget>

class QVariantAnimation;

// The button at the right end of the composer: send while there is something to send, else the
// microphone ("Record voice message"); the two cross-fade over 150 ms. While a voice note
// records it is only a 4-px gap (the recording bar has its own buttons). Keeps no state beyond
// what the view last told it.
class DesktopComposerTrailingAction : public QWidget {
    Q_OBJECT
public:
    static constexpr int kCellWidth = 44;
    static constexpr int kCellHeight = 52;
    static constexpr int kRecordingWidth = 4;
    static constexpr int kSendDiameter = 40;
    static constexpr int kFadeMs = 150;

    explicit DesktopComposerTrailingAction(bool dark, QWidget *parent = nullptr);

    void setShowSend(bool showSend);
    void setRecording(bool recording);
    [[nodiscard]] bool showsSend() const { return _showSend; }
    [[nodiscard]] bool isRecording() const { return _recording; }
    // "send", "mic", or empty while recording.
    [[nodiscard]] QString currentKey() const;
    [[nodiscard]] QSize sizeHint() const override;

Q_SIGNALS:
    void sendPressed();
    void recordPressed();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void paintButton(QPainter &painter, bool send, double opacity) const;

    bool _dark;
    bool _showSend = false;
    bool _recording = false;
    bool _hovered = false;
    double _fade = 1.0; // 0 → 1 from the previous button to the current one
    QVariantAnimation *_animation;
};
