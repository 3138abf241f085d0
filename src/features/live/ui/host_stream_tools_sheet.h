#pragma once

#include <QCoroTask>
#include <QWidget>

#include <functional>
#include <optional>

class LiveBroadcastRepository;
class QLineEdit;
class QPushButton;
class QVBoxLayout;
class LiveToolsRow;

// The encoder ingress a host holds: where an encoder sends to, and its stream key (a secret:
// kept in memory, shown masked, never logged).
struct LiveIngress {
    std::optional<QString> rtmpUrl;
    std::optional<QString> streamKey;
    std::optional<QString> whipUrl;
};

// The host's "Stream tools", always dark, rising from the bottom of the host's page: server
// recording on and off, an encoder ingress (RTMP address, stream key, WHIP address, each
// copyable) and a restream to an RTMP address the host types. One request runs at a time. It
// keeps nothing between openings: the host hands in what it holds and is told of each change
// while the sheet is open; what a request answers after the sheet closed is dropped. UI thread;
// the repository outlives it.
class HostStreamToolsSheet : public QWidget {
    Q_OBJECT
public:
    struct Inputs {
        qint64 broadcastId = 0;
        bool recording = false;
        LiveIngress ingress;
        std::function<void(bool recording)> onRecording;
        std::function<void(const LiveIngress &ingress)> onIngress;
    };

    HostStreamToolsSheet(LiveBroadcastRepository &repository, Inputs inputs, QWidget *parent = nullptr);

    // A stream key as shown: longer than 8 characters, its first and last 4 around "…".
    [[nodiscard]] static QString masked(const QString &value);

    [[nodiscard]] bool isBusy() const { return _busy; }
    [[nodiscard]] bool recording() const { return _recording; }
    [[nodiscard]] const LiveIngress &ingress() const { return _ingress; }
    [[nodiscard]] QWidget *recordRow() const;
    [[nodiscard]] QString recordTitle() const;
    [[nodiscard]] QWidget *encoderRow() const;
    [[nodiscard]] QLineEdit *restreamField() const { return _restream; }
    [[nodiscard]] QPushButton *restreamButton() const { return _restreamButton; }
    // The copy rows now shown, by label, with the text each shows.
    [[nodiscard]] QList<QPair<QString, QString>> copyRows() const;
    // Copies the row labelled `label` as its button does.
    void copy(const QString &label);

    void toggleRecord();
    void setupIngress();
    void startRtmpOut();

private:
    [[nodiscard]] bool isOpen() const;
    QCoro::Task<> runToggleRecord();
    QCoro::Task<> runSetupIngress();
    QCoro::Task<> runRtmpOut(QString address);
    void rebuildCopyRows();
    void refresh();
    void tell(const QString &message, bool failure);
    [[nodiscard]] std::optional<QString> valueOf(const QString &label) const;

    LiveBroadcastRepository &_repository;
    Inputs _inputs;
    bool _recording;
    LiveIngress _ingress;
    bool _busy = false;
    LiveToolsRow *_record;
    LiveToolsRow *_encoder;
    QWidget *_copyRows;
    QVBoxLayout *_copyColumn;
    QLineEdit *_restream;
    QPushButton *_restreamButton;
};

// Opens the sheet over `context` (the host's page) in a modal anchored to the window's bottom;
// it closes by dragging it down or a click beside it. Returns the sheet's content.
HostStreamToolsSheet *showLiveBroadcastHostToolsSheet(QWidget *context, LiveBroadcastRepository &repository, HostStreamToolsSheet::Inputs inputs);
