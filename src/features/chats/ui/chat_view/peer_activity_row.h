#pragma once

#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

#include <memory>

class TypingIndicatorBubble;

// The row under a chat's messages while the peer types or records: the pulsing dots, with a
// microphone in front while recording. Animates only while shown.
class PeerActivityRow : public QWidget {
    Q_OBJECT
public:
    explicit PeerActivityRow(bool dark, QWidget *parent = nullptr);
    ~PeerActivityRow() override;

    void setRecording(bool recording);
    [[nodiscard]] bool isRecording() const { return _recording; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void rebuildBubble();

    bool _dark;
    bool _recording = false;
    std::unique_ptr<TypingIndicatorBubble> _bubble;
    QTimer _frames;
    QElapsedTimer _clock;
};
