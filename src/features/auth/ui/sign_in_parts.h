#pragma once

#include "widgets/wrapped_label.h"

#include <QLabel>
#include <QPushButton>
#include <QWidget>

class QVBoxLayout;

#include <optional>

class DesktopTheme;

struct ThemeData;

// Pieces shared by the sign-in screens: their style sheet, the logo, the error box, the busy
// button and the painted icons. Colours come from the theme in force (DesktopTheme).
namespace SignInStyle {
// Style sheet for the stock controls of a sign-in page, keyed by object name: "signInCard", "signInScroll", "title", "subtitle", "errorBox", "fieldError", "primaryButton",
// "outlineButton", "textButton", "phoneRow", "otpBox".
[[nodiscard]] QString styleSheet(const ThemeData &theme);
// Applies the style sheet to `page` now and again whenever the theme changes.
void follow(DesktopTheme &theme, QWidget *page);
// A whole sign-in page (a screen or a dialog): named `name` (the router and the tests find
// pages by name), painted in the page background and following the theme.
void makePage(DesktopTheme &theme, QWidget *page, const QString &name);
// Adds to `page` a card of at most 500 px width holding `content`, centred both ways, which
// scrolls rather than shrinks when the page is shorter than the card.
void addCentredCard(QVBoxLayout *page, QWidget *owner, QWidget *content);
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
};

// A full-width filled button that, while busy, is disabled and shows a progress ring instead of
// its label.
class BusyButton : public QPushButton {
    Q_OBJECT
public:
    explicit BusyButton(const QString &label, QWidget *parent = nullptr);
    void setBusy(bool busy);
    [[nodiscard]] bool isBusy() const { return _busy; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString _label;
    bool _busy = false;
};
