#pragma once

#include <QWidget>

class QAbstractButton;

// A bar above the composer while the next message answers something, with a close button:
// a message (a green strip, who wrote it, "You" or the chat's title, and the start of its
// text), a status ("Replying to status") or, privately, a group message (the group's name and
// the start of the message).
class ChatReplyBar : public QWidget {
    Q_OBJECT
public:
    enum class Kind { message, status, groupMessage };
    static constexpr int kPreviewChars = 50;

    explicit ChatReplyBar(bool dark, Kind kind = Kind::message, QWidget *parent = nullptr);

    // `preview` may be empty: a status shows no second line, a group message without text only
    // its group.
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
    void fitHeight();

    bool _dark;
    Kind _kind;
    QString _name;
    QString _preview;
    QAbstractButton *_close;
};
