#include "app/root_window.h"

#include <QLabel>
#include <QScreen>
#include <QStackedWidget>
#include <QVBoxLayout>

RootWindow::RootWindow(QWidget *parent) : QWidget(parent), _pages(new QStackedWidget(this))
{
    setWindowTitle(QStringLiteral("Corvessa"));
    resize(1280, 720);
    setMinimumSize(800, 600);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(0xFFECE5DD));
    setPalette(pal);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(_pages);

    auto *placeholder = new QLabel(QStringLiteral("Corvessa"), _pages);
    placeholder->setObjectName(QStringLiteral("placeholderPage"));
    placeholder->setAlignment(Qt::AlignCenter);
    QFont font(QStringLiteral("Open Sans"), 28);
    font.setWeight(QFont::DemiBold);
    placeholder->setFont(font);
    _pages->addWidget(placeholder);
}

void RootWindow::centreOnScreen()
{
    if (const QScreen *s = screen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(s->availableGeometry().center());
        move(frame.topLeft());
    }
}
