#pragma once

#include "features/calls/chat_call_gateway.h"

#include <QWidget>

class ProviderContainer;
class QAbstractButton;

// A thin bar for the call started here, in place of the in-call screen that is still to come: a
// phone or camera, the peer's name over "Voice call" / "Video call", and a red "End" button that
// ends the call through the call gateway. It shows while a started call is published and hides
// when it ends, in every chat that holds one. UI thread only.
class StartedCallBar : public QWidget {
    Q_OBJECT
public:
    // Both outlive the bar. Without a gateway (a screen without the REST client) "End" does nothing.
    struct Deps {
        const StartedCall &startedCall;
        ChatCallGateway *gateway = nullptr;
    };
    // The program's started call and gateway (composed in src/app).
    [[nodiscard]] static Deps depsFrom(ProviderContainer &container);

    StartedCallBar(Deps deps, bool dark, QWidget *parent = nullptr);
    StartedCallBar(ProviderContainer &container, bool dark, QWidget *parent = nullptr) : StartedCallBar(depsFrom(container), dark, parent) {}

    [[nodiscard]] const QString &peerName() const { return _peer; }
    [[nodiscard]] QString subtitle() const;
    [[nodiscard]] QAbstractButton *endButton() const { return _end; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void render();
    void endCall();

    Deps _deps;
    bool _dark;
    bool _video = false;
    QString _peer;
    QAbstractButton *_end;
};
