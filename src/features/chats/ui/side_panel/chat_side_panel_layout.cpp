/*
 * Places a chat column and an optional side panel inside one widget, either next to each other or
 * with the panel over a scrim. A new panel, a new show flag and a resize all end in `relayout`,
 * which works out geometry, visibility and stacking again from the current state. The scrim keeps
 * just the panel's left edge for its shadow, and reports a press through the layout's signal
 * without hiding anything itself.
 */
#include "features/chats/ui/side_panel/chat_side_panel_layout.h"

#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>

// Black at 35 % over the chat; every press on it asks to close the panel. It also draws the
// raised panel's shadow on its left edge, so the panel itself stays a plain widget.
class SidePanelScrim final : public QWidget {
public:
    explicit SidePanelScrim(ChatSidePanelLayout *layout) : QWidget(layout), _layout(layout)
    {
        setObjectName(QStringLiteral("SidePanelScrim"));
    }

    // `x` is in the scrim's own coordinates; they equal the layout's because the scrim is laid
    // over its whole area.
    void setPanelLeft(int x)
    {
        _panelLeft = x;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), QColor(0, 0, 0, qRound(255 * 0.35)));
        constexpr int kShadow = 12; // elevation 8
        // Runs from transparent to dark over the 12 px left of the panel, so the shadow is deepest
        // at the panel's edge.
        QLinearGradient shade(_panelLeft - kShadow, 0, _panelLeft, 0);
        shade.setColorAt(0, QColor(0, 0, 0, 0));
        shade.setColorAt(1, QColor(0, 0, 0, 70));
        p.fillRect(QRect(_panelLeft - kShadow, 0, kShadow, height()), shade);
    }

    void mousePressEvent(QMouseEvent *event) override
    {
        // An accepted press stops here instead of travelling on to the parent widget.
        event->accept();
        Q_EMIT _layout->closeRequested();
    }

private:
    ChatSidePanelLayout *_layout;
    int _panelLeft = 0;
};

ChatSidePanelLayout::ChatSidePanelLayout(QWidget *child, QWidget *parent) : QWidget(parent), _child(child), _scrim(new SidePanelScrim(this))
{
    setObjectName(QStringLiteral("ChatSidePanelLayout"));
    _child->setParent(this);
    _scrim->hide();
    relayout();
}

void ChatSidePanelLayout::setSidePanel(QWidget *panel)
{
    // Without this return, setting the same panel again would schedule the panel in use for
    // deletion.
    if (panel == _panel)
        return;
    // Later: the panel may be asking for its own removal from one of its handlers.
    if (_panel) {
        _panel->hide();
        _panel->deleteLater();
    }
    _panel = panel;
    // Changing the parent hides a widget; `relayout` shows the panel again if it is wanted.
    if (_panel)
        _panel->setParent(this);
    relayout();
}

void ChatSidePanelLayout::setShowSidePanel(bool show)
{
    _show = show;
    relayout();
}

bool ChatSidePanelLayout::showsSidePanel() const
{
    // `_panel` is a QPointer, so a panel destroyed elsewhere counts as none.
    return _show && _panel;
}

bool ChatSidePanelLayout::overlaysChat() const
{
    return showsSidePanel() && width() < kWideFrom;
}

QWidget *ChatSidePanelLayout::scrim() const
{
    return _scrim;
}

double ChatSidePanelLayout::panelWidthFor(int width)
{
    // A width of 300 gives 276, while 800 gives 360, since 92 % would be 736.
    return width >= kWideFrom ? kPanelWidth : qMin(kNarrowFraction * width, kPanelWidth);
}

void ChatSidePanelLayout::resizeEvent(QResizeEvent *)
{
    relayout();
}

void ChatSidePanelLayout::relayout()
{
    const QRect area = rect();
    if (!showsSidePanel()) {
        _child->setGeometry(area);
        _scrim->hide();
        if (_panel)
            _panel->hide();
        return;
    }
    const int panelWidth = qRound(panelWidthFor(area.width()));
    // QRect's right() is one less than its left plus width, hence the + 1: in a 1000 px area it is
    // 999, and a 360 px panel starts at 640.
    const QRect panel(area.right() + 1 - panelWidth, 0, panelWidth, area.height());
    if (overlaysChat()) {
        _child->setGeometry(area);
        _scrim->setGeometry(area);
        _scrim->setPanelLeft(panel.left());
        _scrim->show();
        _scrim->raise();
    } else {
        _child->setGeometry(QRect(0, 0, area.width() - panelWidth, area.height()));
        _scrim->hide();
    }
    _panel->setGeometry(panel);
    _panel->show();
    // Raised after the scrim, so the panel stays on top and takes its own presses.
    _panel->raise();
}
