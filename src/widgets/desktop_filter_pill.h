#pragma once

#include <QAbstractButton>

#include <optional>

class InkRipple;
class QVariantAnimation;

// A filter pill of the chat list: a 32 px stadium with a label and, above zero, a count badge
// ("99+" from 100). Not selected, it is slightly faded and shrunk; changes of selection ease
// over 150 ms. A click emits clicked().
class DesktopFilterPill : public QAbstractButton {
    Q_OBJECT
public:
    DesktopFilterPill(QString label, bool selected, bool dark, std::optional<int> count = std::nullopt, QWidget *parent = nullptr);

    void setSelected(bool selected);
    [[nodiscard]] bool isSelected() const { return _selected; }
    // The badge text, empty when no badge is shown.
    [[nodiscard]] QString badgeText() const;
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    QString _label;
    bool _selected;
    bool _dark;
    std::optional<int> _count;
    double _opacity;
    double _scale;
    QVariantAnimation *_animation;
    InkRipple *_ripple;
};
