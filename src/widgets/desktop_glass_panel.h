#pragma once

#include <QImage>
#include <QPointer>
#include <QWidget>

// The rounded surface the glass menus, the popup and the reaction bar are drawn on. Solid: an
// opaque fill with the content clipped inside the 1 px border. Frosted: a see-through fill over
// the backdrop blurred with sigma 28, grabbed once when it opens (never per frame). Its shadows
// are painted by a companion widget beneath it in the same parent, which lets the pointer through.
class DesktopGlassPanel : public QWidget {
    Q_OBJECT
public:
    DesktopGlassPanel(bool dark, double radius, bool elevated, bool solid, QWidget *parent = nullptr);

    ~DesktopGlassPanel() override;

    // How far the shadows reach beyond the panel.
    static constexpr int kShadowMargin = 40;

    // Grabs and blurs what lies under the body in the window, for the frosted look; does nothing
    // for a solid panel. Call once, after placing the panel and before showing it; the panel is
    // left as visible as it was, so one grabbed before its first show() must be shown again.
    void captureBackdrop();
    [[nodiscard]] bool hasBackdrop() const { return !_backdrop.isNull(); }

    [[nodiscard]] QColor fillColor() const;
    [[nodiscard]] QColor borderColor() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;
    void mousePressEvent(class QMouseEvent *event) override;

private:
    void placeShadow();

    bool _dark;
    double _radius;
    bool _elevated;
    bool _solid;
    QPointer<QWidget> _shadow;
    QImage _backdrop;
};

// Blurs `image` in place with three box passes that together approach a Gaussian of `sigma`.
void blurImage(QImage &image, double sigma);
