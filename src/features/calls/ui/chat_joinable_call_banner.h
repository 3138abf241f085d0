#pragma once

#include "core/models/message.h"

#include <QCoroTask>
#include <QList>
#include <QWidget>

#include <optional>

class ChatCallGateway;
class DismissedDeadCalls;
class ProviderContainer;

// The strip that offers to join a call still going on: a glowing dot, a phone or camera, "Ongoing
// voice call" / "Ongoing video call" over "Tap to join", and a "Join" button. A click anywhere on
// it asks to join.
class OngoingCallJoinBanner : public QWidget {
    Q_OBJECT
public:
    explicit OngoingCallJoinBanner(bool dark, QWidget *parent = nullptr);

    void setVideo(bool video);
    [[nodiscard]] bool isVideo() const { return _video; }
    [[nodiscard]] QString title() const;
    [[nodiscard]] QRect joinButtonRect() const;
    [[nodiscard]] QSize sizeHint() const override;

Q_SIGNALS:
    void joinRequested();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    bool _dark;
    bool _video = false;
};

// Between a chat's header and its messages: the join strip for the newest call message of the
// chat that announces a call still going on, shown only once the service confirmed that its
// session can be joined. Nothing while the user is busy in a call, for a call of another chat
// (a group call in a one-to-one chat), without a session id, or while the check runs. A session
// the service reports over is remembered as a dismissed dead call, so it stays hidden after a
// restart; a failed check hides the strip without remembering anything. Each session is checked
// once. UI thread only.
class ChatJoinableCallBanner : public QWidget {
    Q_OBJECT
public:
    // Both outlive the banner; either may be none (a screen without the service), and the banner
    // then stays hidden, or forgets nothing.
    struct Deps {
        ChatCallGateway *gateway = nullptr;
        DismissedDeadCalls *dismissed = nullptr;
    };
    // The program's gateway and dismissed calls, none where they cannot be made (composed in src/app).
    [[nodiscard]] static Deps depsFrom(ProviderContainer &container);

    ChatJoinableCallBanner(Deps deps, std::optional<qint64> groupId, bool dark, QWidget *parent = nullptr);
    ChatJoinableCallBanner(ProviderContainer &container, std::optional<qint64> groupId, bool dark, QWidget *parent = nullptr)
        : ChatJoinableCallBanner(depsFrom(container), groupId, dark, parent)
    {
    }

    // The chat's loaded messages, on every change; the banner decides again.
    void setMessages(const QList<Message> &messages);

    // "join-banner-<session id>" while a call message is being verified or offered, else empty.
    [[nodiscard]] QString bannerKey() const;
    [[nodiscard]] bool isVerifying() const { return _verifying; }
    [[nodiscard]] bool showsStrip() const;
    [[nodiscard]] OngoingCallJoinBanner *strip() const { return _strip; }

private:
    [[nodiscard]] ChatCallGateway *gateway() const { return _deps.gateway; }
    [[nodiscard]] DismissedDeadCalls *dismissed() const { return _deps.dismissed; }
    void evaluate();
    void render();
    QCoro::Task<> verify(qint64 sessionId, QString callLink, CallCard call);
    QCoro::Task<> join();

    Deps _deps;
    std::optional<qint64> _groupId;
    OngoingCallJoinBanner *_strip;
    QList<Message> _callMessages; // the call messages of the chat's loaded ones
    std::optional<qint64> _sessionId;
    QString _callLink;
    CallCard _call;
    bool _verifying = false;
    bool _joinable = false;
};
