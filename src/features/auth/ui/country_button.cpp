#include "features/auth/ui/country_button.h"

#include "features/auth/ui/flag_pictures.h"

#include <QFontInfo>
#include <QStyleOptionToolButton>
#include <QStylePainter>

namespace {

struct CountryButtonLook {
    // The style sheet pads the button's content by this much; the flag starts there.
    int flagInset = 8;
    // With the flag's box, where the code stood after the flag and two spaces drawn as text.
    int gapAfterFlag = 2;
};

constexpr CountryButtonLook kLook;

} // namespace

CountryButton::CountryButton(FlagPictures &flags, QWidget *parent) : QToolButton(parent), _flags(flags)
{
    connect(&_flags, &FlagPictures::pictureReady, this, qOverload<>(&QWidget::update));
}

void CountryButton::setCountry(const LoginCountry &country)
{
    _flag = country.flag;
    setText(country.dialCode);
    setAccessibleName(country.flag + QStringLiteral("  ") + country.dialCode);
    update();
}

// QToolButton's minimum size is its size hint, this one.
QSize CountryButton::sizeHint() const
{
    return QToolButton::sizeHint() + QSize(flagSpace(), 0);
}

QSize CountryButton::flagBox() const
{
    return FlagPictures::boxFor(QFontInfo(font()).pixelSize(), fontMetrics().height());
}

int CountryButton::flagSpace() const
{
    return flagBox().width() + kLook.gapAfterFlag;
}

void CountryButton::paintEvent(QPaintEvent *)
{
    QStylePainter painter(this);
    QStyleOptionToolButton option;
    initStyleOption(&option);
    // The code and the arrow where they stand once the flag is there.
    option.rect.setLeft(option.rect.left() + flagSpace());
    painter.drawComplexControl(QStyle::CC_ToolButton, option);
    const QSize box = flagBox();
    const QImage flag = _flags.picture(_flag, QFontInfo(font()).pixelSize(), box.height(), devicePixelRatioF());
    if (flag.isNull())
        return; // asked for: pictureReady() repaints
    // Its line centred as the style centres the code's.
    painter.drawImage(QPointF(kLook.flagInset, (height() - box.height()) / 2.0), flag);
}
