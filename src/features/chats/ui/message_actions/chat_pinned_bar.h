#pragma once

#include <QWidget>

class QAbstractButton;

// The bar over the history while the chat has a pinned message: a pin in the accent green,
// "Pinned message" and the start of the message's text ("Attachment" or "Message" when it has
// none). A click anywhere but the close button asks to bring the message into view; the close
// button asks to unpin it.
class ChatPinnedBar : public QWidget {
    Q_OBJECT
public:
    explicit ChatPinnedBar(bool dark, QWidget *parent = nullptr);

    void setPreview(const QString &preview);
    [[nodiscard]] const QString &preview() const { return _preview; }
    [[nodiscard]] QAbstractButton *unpinButton() const { return _unpin; }

Q_SIGNALS:
    void jumpRequested();
    void unpinRequested();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    bool _dark;
    QString _preview;
    QAbstractButton *_unpin;
};
