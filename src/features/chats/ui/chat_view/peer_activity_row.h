#pragma once

#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

#include <memory>

class TypingIndicatorBubble;

// The row under a chat's messages while the peer types or records: the pulsing dots, with a
// microphone in front while recording, and in a group the line of who it is. Animates only while
// shown.
class PeerActivityRow : public QWidget {
    Q_OBJECT
public:
    explicit PeerActivityRow(bool dark, QWidget *parent = nullptr);
    ~PeerActivityRow() override;

    void setRecording(bool recording);
    [[nodiscard]] bool isRecording() const { return _recording; }
    // The text after the dots ("Ama is typing…"); empty shows the dots alone.
    void setText(const QString &text);
    [[nodiscard]] QString text() const { return _text; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void rebuildBubble();

    bool _dark;
    bool _recording = false;
    QString _text;
    std::unique_ptr<TypingIndicatorBubble> _bubble;
    QTimer _frames;
    QElapsedTimer _clock;
};
