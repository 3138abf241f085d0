#pragma once

#include "widgets/wrapped_label.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>

class QVBoxLayout;

#include <optional>

class DesktopTheme;

struct ThemeData;

// Pieces shared by the sign-in screens: their look, the logo, the error box, the fields, the
// buttons and the painted icons. Colours come from the theme in force (DesktopTheme).
//
// The screens are the program's first frame, so they are drawn without a style sheet: the
// labels and the divider take fonts and palette colours by object name, and the card, the
// fields and the buttons paint themselves in the theme's colours.
namespace SignInStyle {
// Gives the named parts among `root`'s children their fonts and colours: "title", "subtitle",
// "sessionNotice", "fieldError", "smallPrint", "dialogTitle", "expiredTitle", "errorBox", "qrError"
// and "phoneDivider"; the colours again whenever the theme changes. Call it once the children
// are made.
void follow(DesktopTheme &theme, QWidget *root);
// Makes `page` a whole sign-in page (a screen): named `name` (the router and the tests find
// pages by name), filled with the page background, its children following the theme.
void makePage(DesktopTheme &theme, QWidget *page, const QString &name);
// Adds to `page` a card of at most 500 px width holding `content`, centred both ways, which
// scrolls rather than shrinks when the page is shorter than the card.
void addCentredCard(QVBoxLayout *page, QWidget *owner, QWidget *content);
// Makes `field` a bare field in 15 px text, `textMargins` around its text: no frame and no fill
// of its own, its box painted under it (by itself, or by the row that holds it).
void makeBareField(QLineEdit *field, const QMargins &textMargins);
} // namespace SignInStyle

enum class SignInIcon { chatBubble, sms, qrScanner, edit, backArrow, search, timerOff, dropDown };

// The icon drawn in `color` at `size` px.
[[nodiscard]] QPixmap signInIcon(SignInIcon icon, int size, const QColor &color);

// The app logo from the packaged icon, or when it cannot be loaded the fallback icon in the
// primary colour.
class AppLogo : public QWidget {
    Q_OBJECT
public:
    AppLogo(int size, SignInIcon fallback, int fallbackSize, QWidget *parent = nullptr);
    [[nodiscard]] bool usesFallback() const { return _image.isNull(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QImage _image;
    SignInIcon _fallback;
    int _fallbackSize;
};

// The red-toned box of a screen's error text; hidden when there is none.
class ErrorBox : public WrappedLabel {
    Q_OBJECT
public:
    explicit ErrorBox(QWidget *parent = nullptr);
    void setError(const std::optional<QString> &error);

protected:
    void paintEvent(QPaintEvent *event) override;
};

// Where a field of one line of 15 px text keeps its text inside its box.
inline constexpr QMargins kSignInFieldPadding{10, 8, 10, 8};

// A text field in 15 px text in a rounded box: the input fill inside a border of `restingBorder`
// px in the input border colour, 2 px in the primary colour while it has focus. `textMargins`
// pads the text inside the box.
class SignInField : public QLineEdit {
    Q_OBJECT
public:
    SignInField(int restingBorder, const QMargins &textMargins, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int _restingBorder;
};

// The rounded box of the phone row, drawn like a resting field around the controls in it.
class SignInFieldFrame : public QFrame {
    Q_OBJECT
public:
    using QFrame::QFrame;

protected:
    void paintEvent(QPaintEvent *event) override;
};

// A button of the sign-in screens: filled in the primary colour, outlined, or its label alone
// in the primary colour. An icon, when it has one, stands before the label.
class SignInButton : public QPushButton {
    Q_OBJECT
public:
    enum class Kind { filled, outline, text };
    SignInButton(Kind kind, const QString &label, QWidget *parent = nullptr);

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    // Paints the label and icon; a busy button paints its ring instead.
    virtual void paintContent(QPainter &painter, const QColor &ink);

private:
    Kind _kind;
};

// A full-width filled button that, while busy, is disabled and shows a progress ring instead of
// its label.
class BusyButton : public SignInButton {
    Q_OBJECT
public:
    explicit BusyButton(const QString &label, QWidget *parent = nullptr);
    void setBusy(bool busy);
    [[nodiscard]] bool isBusy() const { return _busy; }

protected:
    void paintContent(QPainter &painter, const QColor &ink) override;

private:
    bool _busy = false;
};
