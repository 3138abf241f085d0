#pragma once

#include <QWidget>

#include <functional>
#include <optional>

class CentredModal;
class ImageLoader;
class QLabel;
class QPushButton;

// The offer of a second call while the user is in one: the caller's picture (the initial until it
// is decoded, off the UI thread by `images`, and when there is none or it fails), name and kind
// of call, "You have another call waiting", and "Decline" or "End & Answer". It makes no choice
// itself: the buttons report through `decline` and `answer`. UI thread only; `images` may be
// null (initial only) and must outlive the dialog.
class CallWaitingDialog : public QWidget {
    Q_OBJECT
public:
    struct Inputs {
        QString callerName; // "Unknown" when the invite named nobody
        std::optional<QString> avatarUrl; // absolute
        QString callType; // "video", else a voice call
    };

    CallWaitingDialog(Inputs inputs, bool dark, ImageLoader *images = nullptr, QWidget *parent = nullptr);

    // Opens the dialog over the window of `context` as a modal a click outside does not close;
    // a button closes it, then runs its action. Returns the modal, for its opener to close it.
    static CentredModal *open(QWidget *context, Inputs inputs, ImageLoader *images, std::function<void()> decline, std::function<void()> answer);

    // The placeholder letter: the name's first whole character upper-cased, "?" for none.
    [[nodiscard]] static QString initial(const QString &name);
    [[nodiscard]] const Inputs &inputs() const { return _in; }
    [[nodiscard]] QString kindText() const;
    [[nodiscard]] QPushButton *declineButton() const { return _decline; }
    [[nodiscard]] QPushButton *answerButton() const { return _answer; }
    // Whether the caller's picture replaced the initial.
    [[nodiscard]] bool showsPicture() const { return _showsPicture; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void showPicture(const QImage &picture);

    Inputs _in;
    bool _dark;
    QPushButton *_decline;
    QPushButton *_answer;
    QLabel *_avatar;
    bool _showsPicture = false;
};
