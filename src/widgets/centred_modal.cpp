#include "widgets/centred_modal.h"

#include <QKeyEvent>
#include <QPainter>

namespace {

// Room kept between the card and the window's edges.
constexpr int kWindowMargin = 24;
constexpr QRgb kScrim = 0x8A000000;

} // namespace

CentredModal *CentredModal::open(QWidget *context, QWidget *content, bool dismissible)
{
    auto *modal = new CentredModal(context->window(), content, dismissible);
    modal->show();
    modal->raise();
    content->setFocus(Qt::PopupFocusReason);
    if (!content->hasFocus())
        modal->setFocus(Qt::PopupFocusReason);
    return modal;
}

CentredModal *CentredModal::topOf(QWidget *window)
{
    if (!window)
        return nullptr;
    const QList<CentredModal *> open = window->findChildren<CentredModal *>(Qt::FindDirectChildrenOnly);
    for (auto it = open.crbegin(); it != open.crend(); ++it)
        if (!(*it)->_finished)
            return *it;
    return nullptr;
}

CentredModal::CentredModal(QWidget *window, QWidget *content, bool dismissible)
    : QWidget(window), _content(content), _dismissible(dismissible)
{
    setFocusPolicy(Qt::StrongFocus);
    content->setParent(this);
    window->installEventFilter(this);
    content->installEventFilter(this);
    layoutContent();
}

void CentredModal::finish(int answer)
{
    if (_finished)
        return;
    _finished = true;
    hide();
    Q_EMIT finished(answer);
    deleteLater();
}

void CentredModal::layoutContent()
{
    setGeometry(parentWidget()->rect());
    if (!_content)
        return;
    const QSize room = size() - QSize(2 * kWindowMargin, 2 * kWindowMargin);
    const QSize wanted = _content->sizeHint().expandedTo(_content->minimumSizeHint());
    const QSize fitted = wanted.boundedTo(_content->maximumSize()).boundedTo(room).expandedTo(QSize(0, 0));
    _content->setGeometry(QRect(QPoint(0, 0), fitted).translated((width() - fitted.width()) / 2, (height() - fitted.height()) / 2));
}

bool CentredModal::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        layoutContent();
    if (event->type() == QEvent::LayoutRequest && watched == _content)
        layoutContent();
    return QWidget::eventFilter(watched, event);
}

void CentredModal::paintEvent(QPaintEvent *)
{
    QPainter(this).fillRect(rect(), QColor::fromRgba(kScrim));
}

void CentredModal::mousePressEvent(QMouseEvent *event)
{
    event->accept();
    if (_dismissible && _content && !_content->geometry().contains(event->position().toPoint()))
        finish(kNoAnswer);
}

void CentredModal::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && _dismissible) {
        finish(kNoAnswer);
        return;
    }
    event->ignore();
}
