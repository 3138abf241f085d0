#pragma once

#include "widgets/shell_glyphs.h"

#include <QCoroTask>
#include <QFrame>
#include <QWidget>

class DesktopTheme;

class QLabel;
class QLineEdit;
class QVBoxLayout;

// The frame of the account screens (two-step verification, linked devices, accounts): a title
// bar with a back button over a body whose content the screen swaps as its state changes. The
// same page works as a route of its own and inside a centred modal. Colours follow the theme.
class AccountPage : public QWidget {
    Q_OBJECT
public:
    AccountPage(DesktopTheme &theme, const QString &name, const QString &title, QWidget *parent = nullptr);

    // Replaces what the body shows; the previous content is deleted.
    void setContent(QWidget *content);
    [[nodiscard]] QWidget *content() const { return _content; }

    // Back: closes the centred modal the page sits in, else asks its host to leave.
    void goBack();

    // A rounded card in the surface colour; the object names below style its children.
    [[nodiscard]] static QFrame *card(QWidget *parent);
    // Texts and buttons by role: "heading", "body", "secondary", "mono", "primaryButton",
    // "outlineButton", "dangerText", "pill".
    [[nodiscard]] static QLabel *label(const QString &text, const char *role, QWidget *parent);
    // A centred column: an icon, then the texts (the first as a heading, the rest secondary).
    [[nodiscard]] static QWidget *centredMessage(const QPixmap &icon, const QStringList &texts, QWidget *parent);

    // `column` in a frameless vertical scroll area in the page colour.
    [[nodiscard]] static QWidget *scrolling(QWidget *column, QWidget *parent);
    // A progress ring centred in the space it is given.
    [[nodiscard]] static QWidget *progressIndicator(QWidget *parent);
    // A glyph of the shell in `colour`, `size` px square.
    [[nodiscard]] static QLabel *icon(ShellGlyph glyph, int size, const QColor &colour, QWidget *parent);

    // The style sheet of the page in the current theme.
    [[nodiscard]] static QString styleSheet();

Q_SIGNALS:
    // The back button was pressed outside a modal; the host decides where to go.
    void backRequested();

private:
    QVBoxLayout *_body;
    QWidget *_content = nullptr;
};

// Asks a yes-or-no question in a centred modal card; the action button is red when
// `destructive`. Dismissing counts as no.
[[nodiscard]] QCoro::Task<bool> confirmInModal(QWidget *context, QString title, QString text, QString action, bool destructive);

// Asks for the account's password in a centred modal card with `text` and an obscured field;
// none when cancelled. The field is emptied when the card closes.
[[nodiscard]] QCoro::Task<std::optional<QString>> askPasswordInModal(QWidget *context, QString title, QString text, QString action, bool destructive);
