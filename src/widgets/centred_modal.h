#pragma once

#include "widgets/navigator_surface.h"

#include <QCoroSignal>
#include <QCoroTask>
#include <QImage>
#include <QPointer>
#include <QVariant>

#include <optional>

class QAbstractButton;

// A modal card laid over the whole window: it dims what is behind, centres its content and
// catches every click meant for the page below. A click on the dimmed area or Esc closes it
// with no answer, unless it was opened as not dismissible (then only finish() closes it). It is
// one surface of the window's navigator stack.
class CentredModal : public NavigatorSurface {
    Q_OBJECT
public:
    static constexpr int kNoAnswer = 0;

    // Opens `content` over the window of `context` and takes keyboard focus.
    static CentredModal *open(QWidget *context, QWidget *content, bool dismissible = true);
    // The modal opened last over `window` that is still open, or none.
    [[nodiscard]] static CentredModal *topOf(QWidget *window);

    // The modal that holds `content` (or one of its descendants), or none.
    [[nodiscard]] static CentredModal *enclosing(const QWidget *content);

    [[nodiscard]] bool isDismissible() const override { return _dismissible; }
    [[nodiscard]] QWidget *content() const { return _content; }

    // The dimmed colour around the card and the room kept from the window's edges.
    void setScrim(const QColor &color);
    void setWindowMargins(QSize margins);
    // Puts the content at the bottom edge instead of the centre (a bottom sheet).
    void setAnchoredToBottom(bool bottom);

    // Closes with `answer`; finished() is emitted once.
    void finish(int answer) { finishWith(answer); }
    // Closes with any result; an invalid one means no answer.
    void finishWith(const QVariant &result);
    void dismiss() override { finishWith({}); }

Q_SIGNALS:
    void finished(int answer);
    void answered(const QVariant &result);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    CentredModal(QWidget *window, QWidget *content, bool dismissible);
    void layoutContent();
    void makeShadow();

    QPointer<QWidget> _content;
    bool _dismissible;
    QColor _scrim;
    QSize _windowMargins;
    bool _bottom = false;
    // The card's soft shadow, drawn once per card size, and where it goes.
    QImage _shadow;
    QPoint _shadowAt;
};

class QLabel;

// A secondary screen in the centred modal: a header with the title, the caller's actions and a
// close button, a divider, then the screen, at most `maxWidth` wide and the window's height times
// `maxHeightFraction` high.
class DesktopCenterModalPanel : public QWidget {
    Q_OBJECT
public:
    DesktopCenterModalPanel(const QString &title, QWidget *screen, int maxWidth, double maxHeightFraction, const QList<QWidget *> &headerActions,
                            bool dark, QWidget *window);

    [[nodiscard]] QAbstractButton *closeButton() const { return _close; }
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void fitToWindow();

    QWidget *_screen;
    QAbstractButton *_close;
    int _maxWidth;
    double _maxHeightFraction;
    bool _dark;
    QPointer<QWidget> _window;
};

// Opens `screen` in the centred modal over the window of `context`.
CentredModal *openDesktopCenterModal(QWidget *context, const QString &title, QWidget *screen, int maxWidth, double maxHeightFraction,
                                     const QList<QWidget *> &headerActions = {});

// Opens `screen` in the centred modal and completes with the value the modal is closed with
// (CentredModal::enclosing(screen)->finishWith(value)); the close button and a click on the dimmed
// area give none.
template <typename T>
QCoro::Task<std::optional<T>> showDesktopCenterModal(QWidget *context, QString title, QWidget *screen, int maxWidth, double maxHeightFraction,
                                                     QList<QWidget *> headerActions = {})
{
    CentredModal *modal = openDesktopCenterModal(context, title, screen, maxWidth, maxHeightFraction, headerActions);
    const QVariant result = co_await qCoro(modal, &CentredModal::answered);
    if (!result.isValid())
        co_return std::nullopt;
    co_return result.template value<T>();
}

// The settings hub's sub-screens: the centred modal at `maxWidth`, 0.88 of the window's height.
QCoro::Task<std::optional<QVariant>> showSettingsDetailModal(QWidget *context, QWidget *screen, QString title, int maxWidth = 600);
