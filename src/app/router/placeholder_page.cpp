/*
 * Builds a plain page with a centred title and a smaller line of detail below it, and reads the
 * title back from its label, so the text is kept in the label alone.
 */
#include "app/router/placeholder_page.h"

#include <QLabel>
#include <QVBoxLayout>

PlaceholderPage::PlaceholderPage(const QString &title, const QString &detail, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("placeholderPage"));
    auto *layout = new QVBoxLayout(this);
    layout->addStretch(1);
    auto *heading = new QLabel(title, this);
    heading->setObjectName(QStringLiteral("placeholderTitle"));
    heading->setAlignment(Qt::AlignCenter);
    QFont font(QStringLiteral("Open Sans"));
    font.setPixelSize(28);
    font.setWeight(QFont::DemiBold);
    heading->setFont(font);
    layout->addWidget(heading);
    auto *sub = new QLabel(detail, this);
    sub->setObjectName(QStringLiteral("placeholderDetail"));
    sub->setAlignment(Qt::AlignCenter);
    QFont small(QStringLiteral("Open Sans"));
    small.setPixelSize(15);
    sub->setFont(small);
    QPalette pal = sub->palette();
    pal.setColor(QPalette::WindowText, QColor(0xFF667781));
    sub->setPalette(pal);
    layout->addWidget(sub);
    layout->addStretch(1);
}

QString PlaceholderPage::title() const
{
    // Finds the label by the object name the constructor gave it; the two literals must stay the
    // same, or findChild has nothing to return.
    return findChild<QLabel *>(QStringLiteral("placeholderTitle"))->text();
}
