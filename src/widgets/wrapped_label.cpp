/*
 * Answers height queries from a per-width cache, which a changed setting empties at the next query
 * and a font, style or contents-rect event empties at once.
 */
#include "widgets/wrapped_label.h"

#include <QEvent>

WrappedLabel::WrappedLabel(QWidget *parent) : WrappedLabel(QString(), parent) {}

WrappedLabel::WrappedLabel(const QString &text, QWidget *parent) : QLabel(text, parent)
{
    setWordWrap(true);
}

WrappedLabel::Setting WrappedLabel::setting() const
{
    return {text(), textFormat(), alignment(), wordWrap(), margin(), indent()};
}

int WrappedLabel::heightForWidth(int width) const
{
    // QLabel's setters are not virtual, so changes are found by comparing here; setText() alone
    // leaves old heights stored until this runs.
    if (Setting now = setting(); !(now == _measured)) {
        _heights.clear();
        _measured = std::move(now);
    }
    if (const auto known = _heights.constFind(width); known != _heights.cend())
        return *known;
    const int height = QLabel::heightForWidth(width);
    _heights.insert(width, height);
    return height;
}

bool WrappedLabel::event(QEvent *event)
{
    // Font, style and contents rect are not part of Setting, so the comparison would miss them.
    switch (event->type()) {
    case QEvent::FontChange:
    case QEvent::StyleChange:
    case QEvent::ContentsRectChange:
        _heights.clear();
        break;
    default:
        break;
    }
    return QLabel::event(event);
}
