#include "widgets/clamped_label.h"

#include "utils/text_cap.h"

#include <QPainter>

namespace {

// What a row wishes for when nothing limits it: about a line of a short message.
constexpr int kPreferredWidth = 360;

} // namespace

ClampedLabel::ClampedLabel(const QString &text, int maxLines, QWidget *parent) : QLabel(text, parent), _maxLines(std::max(1, maxLines))
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

QStringList ClampedLabel::linesAt(int width) const
{
    const QFontMetrics metrics(font());
    width = std::max(1, width);
    QStringList lines;
    // A few lines never hold more than the cap: a longer text is cut before it is measured.
    QString rest = capLineText(text(), _maxLines).simplified();
    while (!rest.isEmpty() && lines.size() < _maxLines) {
        if (lines.size() == _maxLines - 1 || metrics.horizontalAdvance(rest) <= width) {
            lines.append(metrics.elidedText(rest, Qt::ElideRight, width));
            break;
        }
        // The longest start of the rest that fits (found by halving: a long word would take a
        // measure per character), broken at a space where there is one.
        int fit = 1;
        int over = static_cast<int>(rest.size());
        while (over - fit > 1) {
            const int mid = fit + (over - fit) / 2;
            if (metrics.horizontalAdvance(rest.left(mid)) > width)
                over = mid;
            else
                fit = mid;
        }
        const int space = static_cast<int>(rest.left(fit + 1).lastIndexOf(u' '));
        const int cut = space > 0 ? space : fit;
        lines.append(rest.left(cut));
        rest = rest.mid(cut).trimmed();
    }
    return lines;
}

QSize ClampedLabel::sizeHint() const
{
    const int width = std::min(kPreferredWidth, QFontMetrics(font()).horizontalAdvance(capLineText(text(), _maxLines).simplified()) + 1);
    return {width, heightForWidth(width)};
}

QSize ClampedLabel::minimumSizeHint() const
{
    return {0, QFontMetrics(font()).lineSpacing()};
}

int ClampedLabel::heightForWidth(int width) const
{
    const auto shown = static_cast<int>(std::max<qsizetype>(1, linesAt(width).size()));
    return shown * QFontMetrics(font()).lineSpacing();
}

void ClampedLabel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setFont(font());
    p.setPen(palette().color(QPalette::WindowText));
    const int lineHeight = QFontMetrics(font()).lineSpacing();
    const QStringList lines = linesAt(width());
    // The label's vertical alignment places the block of lines, as QLabel would.
    const int block = static_cast<int>(lines.size()) * lineHeight;
    int y = alignment() & Qt::AlignBottom ? height() - block : alignment() & Qt::AlignVCenter ? (height() - block) / 2 : 0;
    for (const QString &line : lines) {
        p.drawText(QRect(0, y, width(), lineHeight), Qt::AlignLeft | Qt::AlignVCenter, line);
        y += lineHeight;
    }
}
