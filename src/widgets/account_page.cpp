/*
 * Builds the frame of an account page, a title bar with a back button above a body that holds one
 * content widget at a time, along with its common pieces and two modal questions. One style sheet
 * set on the page gives the look and finds its children by object name, so the names set here are
 * keys into it and must change together with it. The questions build a card, open it in a modal
 * and wait as coroutines for its finished signal, where 1 means confirmed.
 */
#include "widgets/account_page.h"

#include "widgets/centred_modal.h"
#include "widgets/css_color.h"
#include "widgets/desktop_alert_card.h"
#include "widgets/desktop_shell_colors.h"
#include "widgets/desktop_theme.h"
#include "widgets/desktop_typography.h"
#include "widgets/shell_glyphs.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr QRgb kDanger = 0xFFE53935;

QPixmap backArrow(const QColor &colour)
{
    QPixmap pixmap(QSize(48, 48));
    // The 48 pixels now count as 24 units, so the points below lie in a 24 by 24 square, the icon
    // size of the back button, and the lines stay sharp on a dense screen. It has to be set before
    // the painter starts.
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(colour, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawLine(QPointF(5, 12), QPointF(19, 12));
    p.drawPolyline(QPolygonF({QPointF(11, 6), QPointF(5, 12), QPointF(11, 18)}));
    return pixmap;
}

// Fills the card's buttons: Cancel answers 0, the action 1.
QPushButton *addActions(DesktopAlertCard *card, const QString &action, bool destructive)
{
    QPushButton *cancel = card->addButton(QStringLiteral("Cancel"), false);
    QPushButton *confirm = card->addButton(action, false);
    confirm->setObjectName(QStringLiteral("confirmButton"));
    if (destructive)
        confirm->setStyleSheet(QStringLiteral("color: %1;").arg(cssColor(QColor::fromRgba(kDanger))));
    // The modal is looked up at the click, because the card is put into one after its buttons are
    // made. With the card as context the connection ends when the card does.
    QObject::connect(cancel, &QPushButton::clicked, card, [card] {
        if (CentredModal *modal = CentredModal::enclosing(card))
            modal->finish(0);
    });
    QObject::connect(confirm, &QPushButton::clicked, card, [card] {
        if (CentredModal *modal = CentredModal::enclosing(card))
            modal->finish(1);
    });
    return confirm;
}

// A three-quarter arc in the accent colour on a faint track, drawn still.
class ProgressArc : public QWidget {
public:
    explicit ProgressArc(QWidget *parent) : QWidget(parent) { setFixedSize(36, 36); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor accent = QColor::fromRgba(DesktopShellColors::accent);
        // The pen is 4 wide and centred on the outline, so 2 lie outside it; the inset of 3 keeps
        // the ring from being clipped at the widget's edge.
        const QRectF box = QRectF(rect()).adjusted(3, 3, -3, -3);
        p.setPen(QPen(QColor(accent.red(), accent.green(), accent.blue(), 40), 4));
        p.drawEllipse(box);
        p.setPen(QPen(accent, 4, Qt::SolidLine, Qt::RoundCap));
        // Qt counts arcs in sixteenths of a degree. The arc starts at the top (90 degrees) and the
        // negative span runs 270 degrees clockwise, ending at the left.
        p.drawArc(box, 90 * 16, -270 * 16);
    }
};

} // namespace

QWidget *AccountPage::scrolling(QWidget *column, QWidget *parent)
{
    auto *scroll = new QScrollArea(parent);
    // The column follows the width of the view, so long labels wrap instead of running out
    // sideways, where no scroll bar is offered.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // This replaces any name the column had: the style sheet paints its background by this one.
    column->setObjectName(QStringLiteral("scrollColumn"));
    // The scroll area owns the column from here on.
    scroll->setWidget(column);
    return scroll;
}

QWidget *AccountPage::progressIndicator(QWidget *parent)
{
    auto *box = new QWidget(parent);
    box->setObjectName(QStringLiteral("progressIndicator"));
    auto *row = new QHBoxLayout(box);
    row->addStretch(1);
    row->addWidget(new ProgressArc(box));
    row->addStretch(1);
    return box;
}

QLabel *AccountPage::icon(ShellGlyph glyph, int size, const QColor &colour, QWidget *parent)
{
    auto *picture = new QLabel(parent);
    picture->setPixmap(ShellGlyphs::pixmap(glyph, size, colour, 2.0));
    picture->setFixedSize(size, size);
    return picture;
}

AccountPage::AccountPage(DesktopTheme &theme, const QString &name, const QString &title, QWidget *parent) : QWidget(parent)
{
    setObjectName(name);
    // A plain QWidget subclass does not paint a style sheet background without this attribute.
    setAttribute(Qt::WA_StyledBackground);
    // The object name differs from page to page, so the sheet finds the page by this property. It
    // is set before the sheet, since Qt does not restyle a widget when a property changes later.
    setProperty("accountPage", true);
    setStyleSheet(styleSheet());
    // The theme passed in serves just as the signal's source; the colours are read from
    // DesktopTheme::current() whenever the sheet is built.
    connect(&theme, &DesktopTheme::changed, this, [this] { setStyleSheet(styleSheet()); });

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("titleBar"));
    bar->setAttribute(Qt::WA_StyledBackground);
    auto *barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(8, 8, 16, 8);
    auto *back = new QToolButton(bar);
    back->setObjectName(QStringLiteral("backButton"));
    back->setToolTip(QStringLiteral("Back"));
    back->setIcon(backArrow(DesktopTheme::current().colors.appBarText));
    back->setIconSize(QSize(24, 24));
    back->setCursor(Qt::PointingHandCursor);
    connect(back, &QToolButton::clicked, this, &AccountPage::goBack);
    barRow->addWidget(back);
    auto *heading = new QLabel(title, bar);
    heading->setObjectName(QStringLiteral("pageTitle"));
    barRow->addWidget(heading, 1);
    column->addWidget(bar);
    _body = new QVBoxLayout;
    _body->setContentsMargins(0, 0, 0, 0);
    // The stretch gives the body all the height the title bar leaves.
    column->addLayout(_body, 1);
}

// Takes over a new, non-null widget. Passing the current content again would show it and then
// delete it.
void AccountPage::setContent(QWidget *content)
{
    if (_content) {
        // Out of the layout at once, so the new content takes the whole body now.
        _body->removeWidget(_content);
        _content->hide();
        // Deletion waits for the event loop, so a button inside the old content may call this from
        // its own click handler.
        _content->deleteLater();
    }
    _content = content;
    content->setParent(this);
    _body->addWidget(content);
    // Setting a parent hides a widget, so it must be shown explicitly when the page is already
    // visible.
    content->show();
}

// Inside a modal, going back dismisses the modal and emits nothing; elsewhere the owner of the
// page has to answer backRequested.
void AccountPage::goBack()
{
    if (CentredModal *modal = CentredModal::enclosing(this)) {
        modal->dismiss();
        return;
    }
    Q_EMIT backRequested();
}

QFrame *AccountPage::card(QWidget *parent)
{
    auto *frame = new QFrame(parent);
    frame->setObjectName(QStringLiteral("accountCard"));
    return frame;
}

// The role is both the key into the style sheet and the choice of wrapping: "body", "secondary"
// and "heading" wrap, while others such as "mono" or "pill" stay on one line.
QLabel *AccountPage::label(const QString &text, const char *role, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    l->setObjectName(QString::fromLatin1(role));
    // Text that looks like markup is shown literally.
    l->setTextFormat(Qt::PlainText);
    // QByteArray compares the characters; comparing the bare pointers would compare addresses.
    l->setWordWrap(QByteArray(role) == "body" || QByteArray(role) == "secondary" || QByteArray(role) == "heading");
    return l;
}

// Equal stretches above and below centre the block vertically. A null icon leaves out both the
// picture and the gap under it, and an empty list adds no lines.
QWidget *AccountPage::centredMessage(const QPixmap &icon, const QStringList &texts, QWidget *parent)
{
    auto *box = new QWidget(parent);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(24, 24, 24, 24);
    column->addStretch(1);
    if (!icon.isNull()) {
        auto *picture = new QLabel(box);
        picture->setPixmap(icon);
        picture->setAlignment(Qt::AlignCenter);
        column->addWidget(picture);
        column->addSpacing(16);
    }
    for (qsizetype i = 0; i < texts.size(); ++i) {
        // The first text is the heading and those after it are secondary lines.
        QLabel *line = label(texts.at(i), i == 0 ? "heading" : "secondary", box);
        line->setAlignment(Qt::AlignCenter);
        column->addWidget(line);
    }
    column->addStretch(1);
    return box;
}

QString AccountPage::styleSheet()
{
    const ThemeData &t = DesktopTheme::current();
    const QColor accent = QColor::fromRgba(DesktopShellColors::accent);
    // The values fill the markers by rank: the first call takes %1 to %8 and the second the four
    // left, %9 to %12. A new colour must therefore keep the numbers and the order of the arguments
    // in step. The pill's background is the accent at alpha 51, a fifth of 255.
    return QStringLiteral(R"(
QWidget[accountPage="true"] { background: %1; }
QWidget#titleBar { background: %2; border-bottom: 1px solid %3; }
QLabel { color: %4; background: transparent; font-family: '%5'; font-size: 14px; }
QLabel#pageTitle { color: %6; font-size: 20px; font-weight: 600; }
QLabel#heading { font-size: 20px; font-weight: 600; }
QLabel#subheading { font-size: 16px; font-weight: 600; }
QLabel#secondary { color: %7; }
QLabel#small { color: %7; font-size: 12px; }
QLabel#mono { font-family: monospace; font-size: 14px; }
QLabel#pill { color: %8; background: %9; border-radius: 12px; font-size: 12px; font-weight: 600; padding: 2px 8px; }
QFrame#accountCard { background: %10; border-radius: 12px; border: 1px solid %3; }
QFrame#rowDivider { background: %3; max-height: 1px; min-height: 1px; }
QToolButton#backButton { border: none; background: transparent; padding: 4px; }
QPushButton#primaryButton { background: %8; color: white; border: none; border-radius: 8px; min-height: 44px; font-size: 15px; font-weight: 600; }
QPushButton#outlineButton { background: transparent; color: %8; border: 1px solid %8; border-radius: 8px; min-height: 44px; font-size: 15px; font-weight: 600; }
QPushButton#textButton { background: transparent; color: %8; border: none; font-size: 14px; font-weight: 600; padding: 6px 8px; }
QLineEdit { background: %11; border: 1px solid %12; border-radius: 8px; padding: 8px 10px; color: %4; font-size: 15px; }
QLineEdit:focus { border: 2px solid %8; }
QScrollArea { background: %1; border: none; }
QWidget#scrollColumn { background: %1; }
)")
        .arg(cssColor(t.colors.scaffold), cssColor(t.colors.appBar), cssColor(t.colors.divider), cssColor(t.scheme.onSurface), DesktopTypography::fontFamily(),
             cssColor(t.colors.appBarText), cssColor(t.colors.secondaryText), cssColor(accent))
        .arg(cssColor(QColor(accent.red(), accent.green(), accent.blue(), 51)), cssColor(t.colors.card), cssColor(t.colors.inputFill), cssColor(t.colors.inputBorder));
}

// The strings come by value because the coroutine keeps its own copies while it waits; references
// could dangle by then.
QCoro::Task<bool> confirmInModal(QWidget *context, QString title, QString text, QString action, bool destructive)
{
    auto *card = new DesktopAlertCard(title);
    card->addText(text);
    addActions(card, action, destructive);
    CentredModal *modal = CentredModal::open(context, card);
    const int answer = co_await qCoro(modal, &CentredModal::finished);
    // Cancel finishes with 0, and whatever is not 1 counts as a refusal.
    co_return answer == 1;
}

// Gives the entered text on confirmation, which may be an empty string, and no value for another
// answer, so callers can tell an empty password from a cancelled question.
QCoro::Task<std::optional<QString>> askPasswordInModal(QWidget *context, QString title, QString text, QString action, bool destructive)
{
    auto *card = new DesktopAlertCard(title);
    card->addText(text);
    auto *field = new QLineEdit(card);
    field->setObjectName(QStringLiteral("passwordField"));
    field->setPlaceholderText(QStringLiteral("Password"));
    field->setAccessibleName(QStringLiteral("Password"));
    field->setEchoMode(QLineEdit::Password);
    card->addWidget(field, 16);
    addActions(card, action, destructive);
    CentredModal *modal = CentredModal::open(context, card);
    field->setFocus();
    // The text is taken when the card answers, before the modal deletes it.
    auto entered = std::make_shared<std::optional<QString>>();
    // Connected before the wait below, so this runs first when the modal finishes and the result
    // is filled in by the time the coroutine resumes. The handler and the coroutine share
    // ownership of the result, which therefore does not depend on the card's lifetime.
    QObject::connect(modal, &CentredModal::finished, card, [field, entered](int answer) {
        if (answer == 1)
            *entered = field->text();
        // The field is emptied whatever the answer, so the password does not stay in the widget
        // until it is deleted.
        field->clear();
    });
    co_await qCoro(modal, &CentredModal::finished);
    co_return *entered;
}
