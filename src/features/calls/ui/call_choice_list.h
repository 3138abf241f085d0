#pragma once

#include "features/calls/ui/call_control_button.h"

#include <QWidget>

#include <functional>

// One row of a call screen's choice: its glyph, its label, what kind of thing it is (may be
// empty) and whether it is the current one.
struct CallChoice {
    CallControlButton::Glyph glyph = CallControlButton::Glyph::Speaker;
    QString label;
    QString detail;
    bool current = false;
};

// A short list to choose one thing from over the call screen (an audio output, a screen to
// share): one painted row per choice, its glyph green and a green check on the current one. It
// chooses nothing itself: a click on a row reports the row through `chosen`. UI thread only.
class CallChoiceList : public QWidget {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 52;

    CallChoiceList(QList<CallChoice> choices, bool dark, QWidget *parent = nullptr);

    [[nodiscard]] const QList<CallChoice> &choices() const { return _choices; }
    [[nodiscard]] QRect rowRect(int row) const;
    [[nodiscard]] QSize sizeHint() const override;

    // Opens `list` in a card titled `title` with "Cancel" over the window of `context`; a click on
    // a row closes it and hands the row to `chosen`. Cancelled or dismissed, nothing is called.
    // The card takes `list`.
    static void open(QWidget *context, const QString &title, CallChoiceList *list, std::function<void(int row)> chosen);

Q_SIGNALS:
    void chosen(int row);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    [[nodiscard]] int rowAt(const QPoint &point) const;

    QList<CallChoice> _choices;
    bool _dark;
    int _hovered = -1;
};
