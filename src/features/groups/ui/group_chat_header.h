#pragma once

#include <QWidget>

class ColoredAvatar;
class QHBoxLayout;
class QLabel;
class QToolButton;

// The header of a group or channel: the picture, the name and the subtitle (the member count, or
// who types or records, in the accent colour), the voice and video call buttons of a group, and
// the menu. A tap on the picture or the texts asks for the information panel. Shows what it is
// told; keeps nothing else.
class GroupChatHeader : public QWidget {
    Q_OBJECT
public:
    static constexpr int kAvatarSize = 40;
    // The menu's labels and the values they choose, in order.
    static const QList<std::pair<QString, QString>> kMenuEntries;

    explicit GroupChatHeader(bool dark, QWidget *parent = nullptr);

    void setGroup(const QString &name, const QString &avatarUrl);
    // `accent` draws the activity line green; the member count stays grey.
    void setSubtitle(const QString &text, bool accent);
    void setCallsShown(bool shown);

    [[nodiscard]] QString title() const;
    [[nodiscard]] QString subtitleText() const;
    [[nodiscard]] bool subtitleIsAccent() const { return _accent; }
    [[nodiscard]] bool showsCalls() const;
    [[nodiscard]] QToolButton *menuButton() const { return _menu; }

Q_SIGNALS:
    void infoRequested();
    void callRequested(const QString &kind); // "voice" or "video"
    void menuChosen(const QString &value);

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool _dark;
    bool _accent = false;
    QWidget *_groupArea;
    QHBoxLayout *_groupRow;
    ColoredAvatar *_avatar = nullptr;
    QString _avatarKey;
    QLabel *_title;
    QLabel *_subtitle;
    QToolButton *_voice;
    QToolButton *_video;
    QToolButton *_menu;
};
