#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

// The bar at the foot of a channel the user does not follow: one wide "Join Channel" button that
// turns into a busy ring, and stops taking taps, while the follow request runs.
class JoinChannelBar : public QWidget {
    Q_OBJECT
public:
    explicit JoinChannelBar(bool dark, QWidget *parent = nullptr);

    void setFollowing(bool following);
    [[nodiscard]] bool isFollowing() const { return _following; }
    [[nodiscard]] QPushButton *button() const { return _button; }

Q_SIGNALS:
    void joinRequested();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool _dark;
    bool _following = false;
    QPushButton *_button;
};

// The strip at the foot of a locked group for a user who is neither owner nor admin.
class AdminOnlyNotice : public QWidget {
    Q_OBJECT
public:
    static inline const QString kText = QStringLiteral("Only Admins can send messages to group.");
    explicit AdminOnlyNotice(bool dark, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool _dark;
};
