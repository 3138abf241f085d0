/*
 * Builds the notice as one row: a stack of faces or a cake, a column with title and subtitle, and
 * a dismiss button. The constructor lays out the fixed parts and hides the widget; setSummary()
 * then fills the texts, rebuilds the stack and decides visibility last. The labels and the stack
 * let mouse events through, so a click on them lands on the banner itself, while the button
 * handles its own. The panel behind the row is painted by hand, and its inset is shared with the
 * row's margins.
 */
#include "features/birthdays/ui/birthday_chat_banner.h"

#include "widgets/colored_avatar.h"
#include "widgets/desktop_typography.h"
#include "widgets/shell_glyphs.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The gap between the widget's sides and the painted panel. The row's margins add to it (24 on the
// left, 18 on the right), so the contents stay inside the panel.
constexpr int kBannerInset = 12;

// Either field may be empty: a preview avatar comes without a name, and a celebrant may have no
// picture.
struct BannerPerson {
    QString name;
    QString avatarUrl;
};

// A ring over a face's edge, so that overlapping faces stay apart.
class BannerFaceRing : public QWidget {
public:
    BannerFaceRing(QColor color, QWidget *parent) : QWidget(parent), _color(std::move(color))
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setGeometry(0, 0, BirthdayChatBanner::kFace, BirthdayChatBanner::kFace);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(_color, 2));
        p.setBrush(Qt::NoBrush);
        // Inset by half the pen's width, so the stroke isn't cut off: on a 36 px face the path
        // runs from 1 to 35 and the 2 px line fills 0 to 36.
        p.drawEllipse(QRectF(1, 1, width() - 2, height() - 2));
    }

private:
    QColor _color;
};

// The accent circle with a cake, for a banner without faces.
class BannerCake : public QWidget {
public:
    BannerCake() { setFixedSize(44, 44); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor fill = QColor::fromRgba(BirthdayChatBanner::kAccent);
        fill.setAlphaF(0.15F);
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawEllipse(rect());
        // A 22 px glyph centred in the 44 px circle: (44 - 22) / 2 = 11.
        ShellGlyphs::paint(p, ShellGlyph::cake, QRectF(11, 11, 22, 22), QColor::fromRgba(BirthdayChatBanner::kAccent));
    }
};

} // namespace

BirthdayChatBanner::BirthdayChatBanner(bool dark, QWidget *parent)
    : QWidget(parent), _dark(dark), _row(new QHBoxLayout(this)), _title(new QLabel), _subtitle(new QLabel)
{
    setObjectName(QStringLiteral("BirthdayChatBanner"));
    setCursor(Qt::PointingHandCursor);
    const QColor ink = dark ? QColor(0xE9, 0xED, 0xEF) : QColor(0x11, 0x1B, 0x21);
    _row->setContentsMargins(kBannerInset + 12, 10, kBannerInset + 6, 10);
    _row->setSpacing(12);
    auto *column = new QVBoxLayout;
    column->setSpacing(2);
    _title->setObjectName(QStringLiteral("birthdayBannerTitle"));
    _title->setTextFormat(Qt::RichText);
    _title->setWordWrap(true);
    _subtitle->setObjectName(QStringLiteral("birthdayBannerSubtitle"));
    _subtitle->setWordWrap(true);
    const TextStyle titleStyle = DesktopTypography::_sans(ink, 600, 14);
    const TextStyle subtitleStyle = DesktopTypography::_sans(dark ? QColor(0x8696A0) : QColor(0x667781), 400, 13);
    for (auto [label, style] : {std::pair{_title, titleStyle}, std::pair{_subtitle, subtitleStyle}}) {
        label->setFont(style.font);
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, style.color);
        label->setPalette(palette);
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        column->addWidget(label);
    }
    // The labels have no parent until here; adding the column to the banner's row makes them the
    // banner's children.
    _row->addLayout(column, 1);
    auto *close = new QToolButton;
    close->setObjectName(QStringLiteral("birthdayDismiss"));
    close->setAutoRaise(true);
    close->setToolTip(QStringLiteral("Dismiss"));
    close->setIcon(QIcon(ShellGlyphs::pixmap(ShellGlyph::close, 18, ink, 2.0)));
    _row->addWidget(close, 0, Qt::AlignVCenter);
    connect(close, &QToolButton::clicked, this, &BirthdayChatBanner::dismissed);
    // Nothing to show until a summary arrives. The explicit hide also keeps the banner from
    // appearing along with its parent.
    hide();
}

std::optional<qsizetype> BirthdayChatBanner::emphasisAt(const QString &title)
{
    const qsizetype at = title.indexOf(QLatin1String("birthday"), 0, Qt::CaseInsensitive);
    return at < 0 ? std::nullopt : std::optional<qsizetype>(at);
}

QString BirthdayChatBanner::titleHtml(const QString &title)
{
    const std::optional<qsizetype> at = emphasisAt(title);
    // Escaped even without a match, because the label reads its text as rich text.
    if (!at)
        return title.toHtmlEscaped();
    // The length of "birthday". In "Ana's birthday!" the match is at 6, so the pieces are 0 to 5,
    // 6 to 13, and the rest from 14.
    constexpr qsizetype kWord = 8;
    // The raw title is cut first and each piece escaped afterwards; escaping first would shift the
    // offset, as "&" grows to "&amp;". The colour is filled into the span alone, so a "%1" in the
    // title stays as written.
    return title.left(*at).toHtmlEscaped()
         + QStringLiteral("<span style=\"color:%1; font-weight:700;\">").arg(QColor::fromRgba(kAccent).name()) + title.mid(*at, kWord).toHtmlEscaped()
         + QStringLiteral("</span>") + title.mid(*at + kWord).toHtmlEscaped();
}

int BirthdayChatBanner::stackWidth(int people)
{
    if (people <= 0)
        return 44;
    return (std::min(people, 3) - 1) * kFaceStep + kFace;
}

void BirthdayChatBanner::showFaces(const BirthdaySummary &summary)
{
    // Deleting the old stack also takes it out of the row and destroys its faces, so a pointer
    // from avatarStack() is valid only until the next setSummary(). On the first call it is null
    // and nothing happens.
    delete _stack;
    QList<BannerPerson> people;
    for (const BirthdayCelebrant &celebrant : summary.today.mid(0, 3))
        people.append({celebrant.name, celebrant.avatarUrl.value_or(QString())});
    // The preview pictures are a fallback for a day without celebrants; the two lists are never
    // mixed.
    if (people.isEmpty())
        for (const QString &url : summary.previewAvatars.mid(0, 3))
            people.append({QString(), url});
    if (people.isEmpty()) {
        _stack = new BannerCake;
    } else {
        _stack = new QWidget;
        _stack->setFixedSize(stackWidth(static_cast<int>(people.size())), kFace);
        const QColor ring = _dark ? QColor(0x11, 0x1B, 0x21) : QColor(Qt::white);
        for (int i = 0; i < people.size(); ++i) {
            auto *face = new QWidget(_stack);
            // Each 36 px face starts 22 px after the previous one, so neighbours overlap by 14 px.
            face->setGeometry(i * kFaceStep, 0, kFace, kFace);
            const BannerPerson &person = people.at(i);
            auto *avatar = new ColoredAvatar(person.name.isEmpty() ? QStringLiteral("?") : person.name, kFace / 2.0, QUrl(person.avatarUrl), face);
            avatar->move(0, 0);
            // Created after the avatar, so it is stacked above it; the face owns both.
            new BannerFaceRing(ring, face);
            face->raise();
        }
    }
    _stack->setObjectName(QStringLiteral("birthdayAvatarStack"));
    _stack->setAttribute(Qt::WA_TransparentForMouseEvents);
    _row->insertWidget(0, _stack, 0, Qt::AlignVCenter);
}

void BirthdayChatBanner::setSummary(const BirthdaySummary &summary)
{
    _title->setText(titleHtml(summary.bannerTitle));
    _subtitle->setText(summary.bannerSubtitle);
    // A hidden label takes no room in the column, so an empty subtitle leaves no gap under the
    // title.
    _subtitle->setVisible(!summary.bannerSubtitle.isEmpty());
    showFaces(summary);
    setVisible(summary.showBanner && !summary.bannerTitle.isEmpty());
}

void BirthdayChatBanner::mouseReleaseEvent(QMouseEvent *event)
{
    // The widget that took the press also gets the release, even when the pointer has left it;
    // dragging off the banner therefore cancels the click.
    if (rect().contains(event->position().toPoint()))
        Q_EMIT opened();
    QWidget::mouseReleaseEvent(event);
}

void BirthdayChatBanner::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half pixels put the 1 px outline on pixel centres, which keeps its straight sides sharp.
    const QRectF panel = QRectF(rect()).adjusted(kBannerInset + 0.5, 4.5, -kBannerInset - 0.5, -4.5);
    painter.setPen(QPen(_dark ? QColor(0x2A, 0x39, 0x42) : QColor(0xE0, 0xE4, 0xE7), 1));
    painter.setBrush(_dark ? QColor(0x1A, 0x26, 0x2D) : QColor(0xF7, 0xFB, 0xF9));
    painter.drawRoundedRect(panel, 12, 12);
}
