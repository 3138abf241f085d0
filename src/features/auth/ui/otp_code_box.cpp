/*
 * Routes key presses and input-method commits through typeText(), which filters them and decides
 * whether the text fits this box or must be handed to the screen.
 */
#include "features/auth/ui/otp_code_box.h"

#include "widgets/desktop_typography.h"

#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QRegularExpressionValidator>

OtpCodeBox::OtpCodeBox(QWidget *parent) : SignInField(2, QMargins(), parent)
{
    setObjectName(QStringLiteral("otpBox"));
    setFont(DesktopTypography::sansFont(600, 24));
    setFixedSize(48, 56);
    setAlignment(Qt::AlignCenter);
    setInputMethodHints(Qt::ImhDigitsOnly);
    setContextMenuPolicy(Qt::NoContextMenu);
    setAcceptDrops(false);
    setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d?")), this));
}

void OtpCodeBox::typeText(const QString &typed)
{
    QString digits;
    for (const QChar c : typed)
        if (c.isDigit() && c.unicode() < 128)
            digits.append(c);
    if (digits.isEmpty())
        return;
    QString next = text();
    const int at = hasSelectedText() ? selectionStart() : cursorPosition();
    // Works out the result before changing anything: 7 typed after a 4 gives 47, which goes out
    // through pasteTyped(); with the 4 selected it gives 7, which is inserted over it.
    next.replace(at, hasSelectedText() ? selectedText().size() : 0, digits);
    if (next.size() >= 2) {
        Q_EMIT pasteTyped(next);
        return;
    }
    insert(digits);
}

void OtpCodeBox::keyPressEvent(QKeyEvent *event)
{
    const bool pasteChord = event->key() == Qt::Key_V && (event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier));
    if (event->matches(QKeySequence::Paste) || pasteChord) {
        Q_EMIT clipboardPasteRequested();
        event->accept();
        return;
    }
    const QString typed = event->text();
    // The text of Backspace and similar keys is not printable, so they reach QLineEdit's own
    // editing below.
    if (!typed.isEmpty() && typed.at(0).isPrint() && !(event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier | Qt::AltModifier))) {
        typeText(typed);
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void OtpCodeBox::inputMethodEvent(QInputMethodEvent *event)
{
    // Only committed text counts; text still being composed is not shown, since QLineEdit never
    // gets the event.
    typeText(event->commitString());
    event->accept();
}

void OtpCodeBox::mousePressEvent(QMouseEvent *event)
{
    QLineEdit::mousePressEvent(event);
    Q_EMIT tapped();
}
