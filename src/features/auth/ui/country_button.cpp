#include "features/auth/ui/country_button.h"

#include "features/auth/ui/flag_pictures.h"

#include <QFontInfo>
#include <QStyleOptionToolButton>
#include <QStylePainter>

namespace {

struct CountryButtonLook {
    // The style sheet pads the button's content by this much; the flag starts there.
    int flagInset = 8;
    int gapAfterFlag = 4;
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

QSize CountryButton::sizeHint() const
{
    return QToolButton::sizeHint() + QSize(flagSpace(), 0);
}

QSize CountryButton::minimumSizeHint() const
{
    return QToolButton::minimumSizeHint() + QSize(flagSpace(), 0);
}

int CountryButton::flagPixelSize() const
{
    return QFontInfo(font()).pixelSize();
}

int CountryButton::flagSpace() const
{
    return FlagPictures::boxFor(flagPixelSize()).width() + kLook.gapAfterFlag;
}

void CountryButton::paintEvent(QPaintEvent *)
{
    QStylePainter painter(this);
    QStyleOptionToolButton option;
    initStyleOption(&option);
    // The code and the arrow where they stand once the flag is there.
    option.rect.setLeft(option.rect.left() + flagSpace());
    painter.drawComplexControl(QStyle::CC_ToolButton, option);
    const int pixelSize = flagPixelSize();
    const QImage flag = _flags.picture(_flag, pixelSize, devicePixelRatioF());
    if (flag.isNull())
        return; // asked for: pictureReady() repaints
    const QSize box = FlagPictures::boxFor(pixelSize);
    painter.drawImage(QPoint(kLook.flagInset, (height() - box.height()) / 2), flag);
}
