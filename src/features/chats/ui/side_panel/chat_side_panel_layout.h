#pragma once

#include <QPointer>
#include <QWidget>

class SidePanelScrim;

// The root of a chat view: the chat column alone, or the chat with a side panel. At 840 px or
// wider the panel sits beside the chat at 360 px; narrower, the chat keeps the whole area and the
// panel is laid over it at the right, at most 360 px and at most 92 % of the width, over a scrim
// that closes it when tapped. The layout owns the chat column and the panel it is given.
class ChatSidePanelLayout : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWideFrom = 840;
    static constexpr double kPanelWidth = 360;
    static constexpr double kNarrowFraction = 0.92;

    explicit ChatSidePanelLayout(QWidget *child, QWidget *parent = nullptr);

    // Replaces the panel (the previous one is deleted); none takes it away.
    void setSidePanel(QWidget *panel);
    void setShowSidePanel(bool show);

    [[nodiscard]] QWidget *child() const { return _child; }
    [[nodiscard]] QWidget *sidePanel() const { return _panel; }
    [[nodiscard]] bool showsSidePanel() const;
    // The panel lies over the chat (narrow) instead of beside it.
    [[nodiscard]] bool overlaysChat() const;
    [[nodiscard]] QWidget *scrim() const;
    // The panel's width for the layout's width.
    [[nodiscard]] static double panelWidthFor(int width);

Q_SIGNALS:
    // The scrim was tapped: the owner decides whether the panel goes.
    void closeRequested();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void relayout();

    QWidget *_child;
    QPointer<QWidget> _panel;
    SidePanelScrim *_scrim;
    bool _show = false;
};
