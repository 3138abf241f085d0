#pragma once

#include <QWidget>

#include <functional>
#include <optional>

class CentredModal;
class QPushButton;

// The offer of a second call while the user is in one: the caller's initial (or picture), name
// and kind of call, "You have another call waiting", and "Decline" or "End & Answer". It makes
// no choice itself: the buttons report through `decline` and `answer`. UI thread only.
class CallWaitingDialog : public QWidget {
    Q_OBJECT
public:
    struct Inputs {
        QString callerName; // "Unknown" when the invite named nobody
        std::optional<QString> avatarUrl;
        QString callType; // "video", else a voice call
    };

    CallWaitingDialog(Inputs inputs, bool dark, QWidget *parent = nullptr);

    // Opens the dialog over the window of `context` as a modal a click outside does not close;
    // a button closes it, then runs its action. Returns the modal, for its opener to close it.
    static CentredModal *open(QWidget *context, Inputs inputs, std::function<void()> decline, std::function<void()> answer);

    // The placeholder letter: the name's first whole character upper-cased, "?" for none.
    [[nodiscard]] static QString initial(const QString &name);
    [[nodiscard]] const Inputs &inputs() const { return _in; }
    [[nodiscard]] QString kindText() const;
    [[nodiscard]] QPushButton *declineButton() const { return _decline; }
    [[nodiscard]] QPushButton *answerButton() const { return _answer; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Inputs _in;
    bool _dark;
    QPushButton *_decline;
    QPushButton *_answer;
};
