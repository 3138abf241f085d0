#include "features/groups/ui/group_info_screen.h"

#include "widgets/desktop_typography.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

QLabel *groupInfoLabel(const TextStyle &style, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setFont(style.font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, style.color);
    label->setPalette(palette);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

QColor groupInfoInk(bool dark)
{
    return dark ? QColor(0xE9, 0xED, 0xEF) : QColor(0x11, 0x1B, 0x21);
}

QColor groupInfoGrey(bool dark)
{
    return dark ? QColor(0x8D, 0x99, 0xA0) : QColor(0x66, 0x77, 0x81);
}

} // namespace

GroupInfoScreen::GroupInfoScreen(bool dark, QWidget *parent)
    : QWidget(parent), _dark(dark), _name(groupInfoLabel(DesktopTypography::_sans(groupInfoInk(dark), 600, 18), this)),
      _description(groupInfoLabel(DesktopTypography::_sans(groupInfoInk(dark), 400, 14), this)),
      _count(groupInfoLabel(DesktopTypography::_sans(groupInfoGrey(dark), 500, 13), this)),
      _state(groupInfoLabel(DesktopTypography::_sans(groupInfoGrey(dark), 400, 14), this)), _retry(new QPushButton(QStringLiteral("Retry"), this)),
      _members(new QListWidget(this))
{
    setObjectName(QStringLiteral("GroupInfoScreen"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 14, 20, 14);
    column->setSpacing(8);
    auto *top = new QHBoxLayout;
    auto *title = groupInfoLabel(DesktopTypography::_sans(groupInfoInk(dark), 600, 16), this);
    title->setText(QStringLiteral("Group info"));
    auto *close = new QToolButton(this);
    close->setText(QStringLiteral("✕"));
    close->setToolTip(QStringLiteral("Close"));
    close->setAutoRaise(true);
    top->addWidget(title, 1);
    top->addWidget(close);
    column->addLayout(top);
    column->addSpacing(8);
    _name->setAlignment(Qt::AlignHCenter);
    column->addWidget(_name);
    column->addWidget(_description);
    column->addWidget(_count);
    column->addWidget(_state);
    column->addWidget(_retry, 0, Qt::AlignHCenter);
    _members->setFrameShape(QFrame::NoFrame);
    _members->setFont(DesktopTypography::_sans(groupInfoInk(dark), 400, 14).font);
    _members->setStyleSheet(QStringLiteral("QListWidget { background: transparent; color: %1; }").arg(groupInfoInk(dark).name()));
    column->addWidget(_members, 1);
    connect(close, &QToolButton::clicked, this, &GroupInfoScreen::closeRequested);
    connect(_retry, &QPushButton::clicked, this, &GroupInfoScreen::retryRequested);
    setInfo(std::nullopt, false);
}

void GroupInfoScreen::setInfo(const std::optional<GroupInfo> &info, bool failed)
{
    _state->setText(info ? QString() : failed ? QStringLiteral("Could not load group info") : QStringLiteral("Loading…"));
    _state->setVisible(!info);
    _retry->setVisible(!info && failed);
    _name->setVisible(info.has_value());
    _count->setVisible(info.has_value());
    _members->setVisible(info.has_value());
    _description->setVisible(info && info->description && !info->description->isEmpty());
    _members->clear();
    if (!info)
        return;
    _name->setText(info->name);
    _description->setText(info->description.value_or(QString()));
    const qsizetype n = info->members.size();
    _count->setText(QString::number(n) + (info->isChannel ? QStringLiteral(" follower") : QStringLiteral(" member")) + (n == 1 ? QString() : QStringLiteral("s")));
    const QSet<qint64> admins = info->adminIds();
    for (const User &member : info->members) {
        QString line = member.name.trimmed().isEmpty() ? QStringLiteral("Unknown") : member.name.trimmed();
        if (info->ownerId == member.id)
            line += QStringLiteral("  ·  Owner");
        else if (admins.contains(member.id))
            line += QStringLiteral("  ·  Admin");
        _members->addItem(line);
    }
}

QString GroupInfoScreen::stateText() const
{
    return _state->isVisibleTo(this) ? _state->text() : QString();
}

void GroupInfoScreen::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), _dark ? QColor(0x11, 0x1B, 0x21) : QColor(0xFF, 0xFF, 0xFF));
    painter.fillRect(QRect(0, 0, 1, height()), _dark ? QColor(0x2A, 0x39, 0x42) : QColor(0xE9, 0xED, 0xEF));
}
