#pragma once

#include "features/auth/ui/sign_in_parts.h"

// One box of the six-digit code, in 24 px semi-bold: holds at most one digit. Typed text is filtered to digits; new
// text of two or more digits (a second digit typed into a filled box) is handed to
// pasteTyped() and leaves the box unchanged. Ctrl+V or Meta+V asks for a clipboard paste; a
// mouse press reports tapped(). The context menu and drops are off, so every paste goes through
// the screen's paste handling.
class OtpCodeBox : public SignInField {
    Q_OBJECT
public:
    explicit OtpCodeBox(QWidget *parent = nullptr);

Q_SIGNALS:
    void pasteTyped(const QString &text);
    void clipboardPasteRequested();
    void tapped();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;

private:
    // Filters `typed` to digits and inserts it as the keyboard would.
    void typeText(const QString &typed);
};
