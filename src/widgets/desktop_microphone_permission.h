#pragma once

#include "core/providers/provider_container.h"
#include "platform/microphone/microphone_permission.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

class QAbstractButton;

enum class DesktopMicrophoneDialogKind { allowAccess, notFound, denied };
enum class DesktopMicrophonePurpose { call, voiceNote };

// The small card that tells the user what to do about the microphone: a round microphone glyph,
// the title and the text for the kind and purpose, and "OK, got it".
class DesktopMicrophoneDialog : public QWidget {
    Q_OBJECT
public:
    DesktopMicrophoneDialog(DesktopMicrophoneDialogKind kind, DesktopMicrophonePurpose purpose, bool dark, QWidget *parent = nullptr);

    [[nodiscard]] static QString title(DesktopMicrophoneDialogKind kind);
    [[nodiscard]] static QString text(DesktopMicrophoneDialogKind kind, DesktopMicrophonePurpose purpose);
    [[nodiscard]] DesktopMicrophoneDialogKind kind() const { return _kind; }
    [[nodiscard]] QAbstractButton *okButton() const { return _ok; }
    [[nodiscard]] QSize sizeHint() const override;

Q_SIGNALS:
    void closeRequested();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    DesktopMicrophoneDialogKind _kind;
    bool _dark;
    QAbstractButton *_ok;
};

// Shows the dialog over the window of `context`; completes when it closes (its button, or a
// click on the dimmed area).
QCoro::Task<> showDesktopMicrophonePermissionDialog(QWidget *context, DesktopMicrophoneDialogKind kind, DesktopMicrophonePurpose purpose);
QCoro::Task<> showDesktopMicrophoneNotFoundDialog(QWidget *context, DesktopMicrophonePurpose purpose = DesktopMicrophonePurpose::voiceNote);

// Makes sure the microphone may be used before a call or a voice message: true at once when it
// may; otherwise explains, asks the system, and explains again when that did not help. False
// whenever the view closes on the way.
QCoro::Task<bool> ensureDesktopMicrophoneForCall(QPointer<QWidget> context, QPointer<MicrophonePermission> permission);
QCoro::Task<bool> ensureDesktopMicrophoneForRecording(QPointer<QWidget> context, QPointer<MicrophonePermission> permission);

// Whether an error from opening the microphone means there is none: its text speaks of "not
// found", "no device", "no microphone" or "input device", in any letter case.
[[nodiscard]] bool desktopMicrophoneNotFoundError(const QString &error);

// The system's microphone permission (the sound system on Linux).
extern const Provider<MicrophonePermission> microphonePermissionProvider;
