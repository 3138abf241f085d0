#pragma once

#include "core/models/user.h"

#include <QDateTime>
#include <QPointer>
#include <QWidget>

class ImageLoader;
class QToolButton;

// The measures of the header card, compact under 400 px of width.
struct ContactInfoHeaderMetrics {
    double avatarRadius;
    double padding;
    double avatarGap;
    double namePx;
    double detailPx; // phone and presence

    static constexpr int kCompactBelow = 400;
    [[nodiscard]] static ContactInfoHeaderMetrics forWidth(int width);
};

// The header card of the contact information screen: the avatar (bookmark for saved messages,
// picture, or initial), the name, and unless saved messages the phone, the presence ("Online",
// or "Last seen …" told at `now`) and the quick actions Message, Audio and Video. Painted; the
// actions are buttons. Long and right-to-left names are cut at the card's width.
class ContactInfoHeader : public QWidget {
    Q_OBJECT
public:
    ContactInfoHeader(bool dark, ImageLoader *images, QWidget *parent = nullptr);

    void setPerson(const User &user, bool savedMessages, const QDateTime &now);
    [[nodiscard]] ContactInfoHeaderMetrics metrics() const { return ContactInfoHeaderMetrics::forWidth(width()); }
    // The presence line as shown ("Online", "Last seen …" or "").
    [[nodiscard]] QString presenceText() const;
    [[nodiscard]] QToolButton *messageButton() const { return _message; }
    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    [[nodiscard]] int heightForWidth(int width) const override;
    [[nodiscard]] QSize sizeHint() const override { return {400, heightForWidth(400)}; }

Q_SIGNALS:
    void messageRequested();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    [[nodiscard]] bool showsDetails() const { return !_savedMessages; }
    [[nodiscard]] bool hasPhone() const { return _user.phone.has_value(); }
    void placeActions();

    bool _dark;
    QPointer<ImageLoader> _images;
    User _user;
    bool _savedMessages = false;
    QDateTime _now;
    QWidget *_actions;
    QToolButton *_message;
};
