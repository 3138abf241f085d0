#pragma once

#include <QColor>
#include <QWidget>

#include <functional>
#include <optional>

class QVariantAnimation;

// A tappable label at the end of a toast.
struct ToastAction {
    QString label;
    std::optional<QColor> color;
    std::function<void()> onPressed;
};

enum class ToastIcon { checkCircle, infoOutline, warningTriangle, errorOutline };

// One toast: a dark rounded pill with a coloured icon, a wrapping message and an optional
// action, placed in the bottom middle of the window it lives in. It follows the window's size.
// The pill paints itself (opacity and slide of the exit) so no graphics effect is needed.
class ToastPill : public QWidget {
    Q_OBJECT
public:
    ToastPill(QWidget *host, QString message, ToastIcon icon, QColor accent, std::optional<ToastAction> action,
              std::function<void()> dismiss);

    [[nodiscard]] const QString &message() const { return _message; }
    [[nodiscard]] ToastIcon icon() const { return _icon; }
    [[nodiscard]] QColor accent() const { return _accent; }
    [[nodiscard]] QString actionLabel() const { return _action ? _action->label : QString(); }
    [[nodiscard]] bool isDismissing() const { return !_visible; }
    // Where the action label lies, in the pill's coordinates (empty without an action).
    [[nodiscard]] QRect actionRect() const;
    // The rounded body of the pill without its shadow margin.
    [[nodiscard]] QRect pillRect() const;

    // Starts the exit: fades to transparent and slides down by 35 % of the height over 180 ms.
    void hideAnimated();

    static constexpr int kShadowMargin = 18;
    static constexpr int kExitMs = 180;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void relayout();
    [[nodiscard]] QColor surface() const;

    QString _message;
    ToastIcon _icon;
    QColor _accent;
    std::optional<ToastAction> _action;
    std::function<void()> _dismiss;
    bool _visible = true;
    double _exit = 0; // 0 shown, 1 gone
    QVariantAnimation *_exitAnimation = nullptr;
    // Computed by relayout(): the text block and the action label, relative to the pill body.
    QRect _textRect;
    QRect _actionRect;
};
