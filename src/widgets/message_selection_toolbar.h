#pragma once

#include <QAbstractButton>
#include <QWidget>

#include <functional>

// One pill of the selection bar: a label and, above zero, a count chip; without a callback it is
// disabled and drawn at 45 %.
class SelectionActionPill : public QAbstractButton {
    Q_OBJECT
public:
    SelectionActionPill(QString label, int count, bool enabled, QWidget *parent = nullptr);
    void setCount(int count, bool enabled);
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] bool showsCount() const { return _count > 0; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    QString _label;
    int _count;
    class InkRipple *_ripple;
};

// The bar that replaces a chat view's header while messages are selected: "FORWARD" (only when
// forwarding is offered), "DELETE", then "CANCEL" at the right. The two pills act only while the
// count is above zero.
class MessageSelectionToolbar : public QWidget {
    Q_OBJECT
public:
    MessageSelectionToolbar(int selectedCount, std::function<void()> onCancel, std::function<void()> onForward, std::function<void()> onDelete,
                            QWidget *parent = nullptr);

    // The chat view passes its manager's count on every change.
    void setSelectedCount(int count);

    [[nodiscard]] SelectionActionPill *forwardPill() const { return _forward; }
    [[nodiscard]] SelectionActionPill *deletePill() const { return _delete; }
    [[nodiscard]] QAbstractButton *cancelButton() const { return _cancel; }

private:
    SelectionActionPill *_forward = nullptr;
    SelectionActionPill *_delete;
    QAbstractButton *_cancel;
    bool _canDelete;
};
