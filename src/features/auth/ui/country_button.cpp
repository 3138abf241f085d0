#include "features/auth/ui/country_button.h"

#include "features/auth/ui/flag_pictures.h"
#include "widgets/desktop_typography.h"

#include <QFontInfo>
#include <QPainter>

namespace {

struct CountryButtonLook {
    int padding = 8;      // before the flag
    int gapAfterFlag = 2; // with the flag's box, where the code stood after the flag and two spaces drawn as text
    int gapBeforeArrow = 12;
    int arrow = 16;
    int paddingAfterArrow = 10;
};

constexpr CountryButtonLook kLook;

} // namespace

CountryButton::CountryButton(FlagPictures &flags, QWidget *parent) : QToolButton(parent), _flags(flags)
{
    setFont(DesktopTypography::sansFont(400, 15));
    connect(&_flags, &FlagPictures::pictureReady, this, qOverload<>(&QWidget::update));
}

void CountryButton::setCountry(const LoginCountry &country)
{
    _flag = country.flag;
    setText(country.dialCode);
    setAccessibleName(country.flag + QStringLiteral("  ") + country.dialCode);
    updateGeometry();
    update();
}

// QToolButton's minimum size is its size hint, this one.
QSize CountryButton::sizeHint() const
{
    const int width = kLook.padding + flagSpace() + fontMetrics().horizontalAdvance(text()) + kLook.gapBeforeArrow + kLook.arrow + kLook.paddingAfterArrow;
    return {width, std::max(fontMetrics().height(), kLook.arrow)};
}

QSize CountryButton::flagBox() const
{
    return FlagPictures::boxFor(QFontInfo(font()).pixelSize(), fontMetrics().height());
}

int CountryButton::flagSpace() const
{
    return flagBox().width() + kLook.gapAfterFlag;
}

// Flat: the phone row's box is the button's background.
void CountryButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QSize box = flagBox();
    const int codeLeft = kLook.padding + flagSpace();
    const int codeWidth = fontMetrics().horizontalAdvance(text());
    painter.setPen(palette().color(QPalette::ButtonText));
    painter.drawText(QRect(codeLeft, 0, codeWidth + 1, height()), Qt::AlignLeft | Qt::AlignVCenter, text());
    icon().paint(&painter, QRect(codeLeft + codeWidth + kLook.gapBeforeArrow, (height() - kLook.arrow) / 2, kLook.arrow, kLook.arrow));
    const QImage flag = _flags.picture(_flag, QFontInfo(font()).pixelSize(), box.height(), devicePixelRatioF());
    if (flag.isNull())
        return; // asked for: pictureReady() repaints
    // Its line centred as the code's.
    painter.drawImage(QPointF(kLook.padding, (height() - box.height()) / 2.0), flag);
}
