#pragma once

#include <QWidget>

class QAbstractButton;

// The bar above the composer while a reply is pending: a green strip, who wrote the message
// ("You" or the chat's title) and the start of its text, and a close button.
class ChatReplyBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPreviewChars = 50;

    explicit ChatReplyBar(bool dark, QWidget *parent = nullptr);

    void setTarget(const QString &name, const QString &preview);
    [[nodiscard]] const QString &name() const { return _name; }
    [[nodiscard]] const QString &preview() const { return _preview; }
    [[nodiscard]] QAbstractButton *closeButton() const { return _close; }

    // The body cut to 50 characters and "...", or "Attachment" / "Message" for an empty body.
    [[nodiscard]] static QString previewOf(const QString &body, bool hasAttachments);

Q_SIGNALS:
    void closeRequested();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    bool _dark;
    QString _name;
    QString _preview;
    QAbstractButton *_close;
};
