#pragma once

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class CallManager;
class CallRepository;
class CallScreenNavigator;
class LiveKitCallService;
struct LiveKitCallInfo;
class ProviderContainer;

// The floating bar of a minimised call, laid over every page of its window: the peer's picture
// and name, the call's length and head count (or its connection state), and three actions: a
// click on the bar opens the call again, the message button jumps to the call's chat, the red
// button ends it. It follows the held call (`LiveKitCallService`): shown only while a call is
// held and minimised, gone when the call ends here or elsewhere (the other side hanging up
// included, which also asks for the call's rating). The bar can be dragged anywhere within the
// window, never beyond its edges; its place lasts while the program runs. UI thread only; what
// `Deps` refers to outlives it.
class LiveKitCallOverlay : public QWidget {
    Q_OBJECT
public:
    struct Deps {
        LiveKitCallService &activeCall;
        CallManager &calls;
        CallRepository &repository; // the rating of a call ended while minimised
        CallScreenNavigator &screens;
        // Shows the call's chat: its conversation, else its group, in the chats section.
        std::function<void(std::optional<qint64> conversationId, std::optional<qint64> groupId)> openChat;
    };
    static Deps depsFrom(ProviderContainer &container);

    static constexpr QPoint kStart{16, 72};
    static constexpr int kHeight = 56;
    static constexpr int kNameWidth = 160;
    static constexpr int kButton = 32;

    LiveKitCallOverlay(Deps deps, QWidget *window);

    // The bar's texts: the name ("Call" without one) and the status line.
    [[nodiscard]] QString nameText() const;
    [[nodiscard]] QString statusText() const;
    [[nodiscard]] bool showsChatButton() const;
    // Where the buttons are, in the bar's coordinates.
    [[nodiscard]] QRect chatButtonRect() const;
    [[nodiscard]] QRect endButtonRect() const;
    // The bar's offset from the window's top left.
    [[nodiscard]] QPoint position() const { return _position; }

    // The bar's actions.
    void maximizeCall();
    void openChat();
    void endCall();

    // The status line of a held call.
    [[nodiscard]] static QString statusOf(const LiveKitCallInfo &call);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void follow();
    void onCallStateChanged();
    void placeAt(QPoint position);
    QCoro::Task<> runEnd();

    Deps _deps;
    QPoint _position = kStart;
    std::optional<QPoint> _pressedAt; // the pointer in the window when the button went down
    QPoint _pressedPosition;
    bool _dragging = false;
};
