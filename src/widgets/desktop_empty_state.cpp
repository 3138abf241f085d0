/*
 * Builds a centred column of badge, message and optional button for a place with no content. The
 * badge reads the theme whenever it paints, while the message is recoloured by applyColors, which
 * runs once at the end of construction and again on each theme change.
 */
#include "widgets/desktop_empty_state.h"

#include "widgets/desktop_theme.h"
#include "widgets/desktop_typography.h"

#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// The 64 px circle with its 32 px glyph.
class EmptyStateBadge : public QWidget {
public:
    EmptyStateBadge(QString glyph, QWidget *parent) : QWidget(parent), _glyph(std::move(glyph)) { setFixedSize(64, 64); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const bool dark = DesktopTheme::isDark();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        // fromRgba keeps the alpha byte, which the plain QRgb constructor of QColor ignores: 0x0F
        // is 15 of 255, about 6% white.
        p.setBrush(QColor::fromRgba(dark ? 0x0FFFFFFF : 0xFFF0F2F5));
        p.drawEllipse(rect());
        QFont font = p.font();
        font.setPixelSize(32);
        p.setFont(font);
        p.setPen(QColor::fromRgba(dark ? 0x8AFFFFFF : 0xFF667781));
        p.drawText(rect(), Qt::AlignCenter, _glyph);
    }

private:
    QString _glyph;
};
} // namespace

DesktopEmptyState::DesktopEmptyState(DesktopTheme &theme, QString message, QString glyph, QString actionLabel, std::function<void()> onAction,
                                     QWidget *parent)
    : QWidget(parent), _badge(new EmptyStateBadge(std::move(glyph), this)), _message(new QLabel(std::move(message), this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 32, 24, 32);
    layout->setSpacing(0);
    // This stretch and the equal one at the end share the spare height, which centres the block
    // vertically.
    layout->addStretch(1);
    layout->addWidget(_badge, 0, Qt::AlignHCenter);
    layout->addSpacing(16);
    _message->setAlignment(Qt::AlignCenter);
    _message->setWordWrap(true);
    layout->addWidget(_message);
    // An empty std::function tests false, and calling one would throw. Without both parts _button
    // stays null, so callers of actionButton() must check it.
    if (!actionLabel.isEmpty() && onAction) {
        layout->addSpacing(20);
        _button = new QPushButton(QStringLiteral("+  ") + actionLabel, this);
        _button->setCursor(Qt::PointingHandCursor);
        _button->setFont(DesktopTypography::_sans(Qt::white, 600, 14).font);
        // A stock button, so its look is a style sheet: green fill, white text, radius 10.
        _button->setStyleSheet(QStringLiteral("QPushButton { background: #008069; color: white; border: none; border-radius: 10px;"
                                              " padding: 12px 20px; }"));
        // The lambda owns the callback and drops the checked flag that clicked carries.
        connect(_button, &QPushButton::clicked, this, [onAction = std::move(onAction)] { onAction(); });
        layout->addWidget(_button, 0, Qt::AlignHCenter);
    }
    layout->addStretch(1);
    // With this widget as the receiver, Qt drops the connection when the widget is destroyed, even
    // if the theme lives on.
    connect(&theme, &DesktopTheme::changed, this, &DesktopEmptyState::applyColors);
    applyColors();
}

QRect DesktopEmptyState::badgeRect() const
{
    return _badge->geometry();
}

void DesktopEmptyState::applyColors()
{
    const bool dark = DesktopTheme::isDark();
    TextStyle style = DesktopTypography::sectionTitle(dark, QColor::fromRgba(dark ? 0xFF8696A0 : 0xFF707579));
    // Only the size and weight of the section title are replaced; its other font settings stay.
    style.font.setPixelSize(15);
    style.font.setWeight(QFont::Medium);
    _message->setFont(style.font);
    QPalette pal = _message->palette();
    // QLabel draws its text in the WindowText role. The palette is copied, changed and set back,
    // so its other roles are kept.
    pal.setColor(QPalette::WindowText, style.color);
    _message->setPalette(pal);
}
