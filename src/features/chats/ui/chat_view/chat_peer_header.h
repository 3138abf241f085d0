#pragma once

#include "features/chats/peer_presence.h"

#include <QWidget>

class ColoredAvatar;
class QHBoxLayout;
class QLabel;
class QToolButton;

// The header of a one-to-one chat: the peer's avatar, name, online dot and subtitle (a tap on
// them asks for the info panel), the voice and video call buttons unless the chat is the saved
// messages or a bot, and the overflow menu. Shows what the view tells it; keeps nothing else.
class ChatPeerHeader : public QWidget {
    Q_OBJECT
public:
    static constexpr int kAvatarSize = 40;
    static inline const QStringList kMenuEntries{QStringLiteral("Search"), QStringLiteral("Media"), QStringLiteral("Clear chat"),
                                                 QStringLiteral("Export chat"), QStringLiteral("Delete chat")};

    explicit ChatPeerHeader(bool dark, QWidget *parent = nullptr);

    // The avatar is rebuilt only when the name or the URL changes.
    void setPeer(const QString &title, const QString &avatarUrl, bool online);
    void setSubtitle(const PeerPresence::Subtitle &subtitle);
    void setCallsShown(bool shown);

    [[nodiscard]] QString title() const;
    [[nodiscard]] QString subtitleText() const;
    [[nodiscard]] bool showsOnlineDot() const;
    [[nodiscard]] bool showsCalls() const;
    [[nodiscard]] QToolButton *menuButton() const { return _menu; }

Q_SIGNALS:
    void peerAreaClicked();
    void callRequested(const QString &kind); // "voice" or "video"
    void menuEntryChosen(const QString &entry);

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool _dark;
    QWidget *_peerArea;
    QHBoxLayout *_peerRow;
    ColoredAvatar *_avatar = nullptr;
    QString _avatarKey;
    QLabel *_title;
    QWidget *_dot;
    QLabel *_subtitleIcon;
    QLabel *_subtitle;
    QToolButton *_voice;
    QToolButton *_video;
    QToolButton *_menu;
};
