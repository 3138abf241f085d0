// Dispatching pushed events through the realtime listener table: frame decoding, the channel's
// bindings and the per-(channel, event) listener lists, and the inbox events read once for their
// listeners; 100 000 events per iteration. The table's figure is printed beside its ceiling, a bare
// loop calling the same listeners with data decoded beforehand, measured in the same iterations.
// The table runs four times (`reading`): 0, listeners that only need to know the event came
// (nothing is decoded); 1, listeners that read two members of the data, as the chat activity
// listeners read typing and recording events (read from the data's text); 2, listeners that take
// the whole decoded data (one QJsonDocument parse per event, shared by its listeners); 3, the open
// chat's live channel on each conversation, fed the typing, recording, receipt, edit and deletion
// events it reads member by member, with data of the shapes they come in (the read receipt's id
// list is decoded; the message and call events, which take the whole document, are left out).
#include "core/async/fake_clock.h"
#include "core/config/env_config.h"
#include "core/secure/in_memory_secure_store.h"
#include "data/chats/chat_live_channel.h"
#include "platform/connectivity/fake_connectivity_source.h"
#include "realtime/pusher_service.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>

#include <benchmark/benchmark.h>

namespace {

class BenchClient final : public PusherClient {
public:
    using PusherClient::PusherClient;
    void connectToServer() override {}
    void disconnectFromServer() override {}
    void feed(const QByteArray &frame) { handleFrame(frame); }

protected:
    void sendFrame(const QByteArray &) override {}
    void abortConnection(const QString &) override {}
};

QByteArray frame(const QString &event, const QString &channel, const QJsonObject &data)
{
    return QJsonDocument(QJsonObject{{"event", event},
                                     {"channel", channel},
                                     {"data", QString::fromUtf8(QJsonDocument(data).toJson(QJsonDocument::Compact))}})
        .toJson(QJsonDocument::Compact);
}

// Runs `body` with a service whose client is established, in virtual time with a stored token.
template <typename Body>
void withEstablishedService(Body body)
{
    static int argc = 1;
    static char name[] = "bench_pusher_dispatch";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});

    FakeClock clock;
    InMemorySecureStore secrets;
    FakeConnectivitySource network;
    EnvConfig env;
    env.loadFromText(QStringLiteral("PUSHER_APP_KEY=k\nREVERB_HOST=127.0.0.1\nREVERB_SCHEME=http"));
    QCoro::waitFor(secrets.write(QStringLiteral("auth_token"), QStringLiteral("t")));

    BenchClient *client = nullptr;
    {
        PusherService service(env, clock, secrets, network);
        service.setClientFactory([&client, &clock](PusherClientOptions o) { return client = new BenchClient(std::move(o), clock); });
        service.setAuthTransport([](PusherAuthRequest) -> QCoro::Task<PusherAuthResult> { co_return PusherAuthResult{QStringLiteral("k:s"), {}}; });
        QCoro::waitFor(service.connect());
        client->feed(frame(QStringLiteral("pusher:connection_established"), {}, QJsonObject{{"socket_id", "1.1"}, {"activity_timeout", 120}}));
        body(service, *client);
    }
}

// Events per second of the ceiling: the same listeners called with data decoded beforehand, from
// a bare loop over their vector (no frame, no lookup).
double bareLoopSeconds(const QList<QList<PusherCallback>> &listeners, const QList<PusherEventData> &data, int events)
{
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < events; ++i) {
        const qsizetype k = i % listeners.size();
        for (const PusherCallback &listener : listeners.at(k)) {
            if (listener->isAlive())
                (*listener)(data.at(k));
        }
    }
    return static_cast<double>(clock.nsecsElapsed()) / 1e9;
}

void reportBesideCeiling(benchmark::State &state, double oursSeconds, double ceilingSeconds, int eventsPerIteration)
{
    const double events = static_cast<double>(state.iterations()) * eventsPerIteration;
    state.SetItemsProcessed(state.iterations() * eventsPerIteration);
    state.counters["events_per_s"] = events / oursSeconds;
    state.counters["ceiling_events_per_s"] = events / ceilingSeconds;
    state.counters["ratio"] = ceilingSeconds / oursSeconds;
}

// What the peer's side sends about conversation `c` on the events the live channel reads by member.
QList<std::pair<QString, QJsonObject>> liveChannelEvents(int c)
{
    const QString at = QStringLiteral("2026-12-15T10:00:00.000000Z");
    return {
        {"UserTyping", {{"user_id", 7}, {"is_typing", true}, {"conversation_id", c}}},
        {"UserRecording", {{"user_id", 7}, {"is_recording", false}, {"conversation_id", c}}},
        {"MessageStatusUpdated", {{"message_id", 100 + c}, {"status", "read"}, {"read_at", at}, {"delivered_at", at}}},
        {"message.delivered", {{"message_id", 100 + c}, {"delivered_at", at}}},
        {"MessageDelivered", {{"message_id", 100 + c}, {"delivered_at", at}}},
        {"message.read", {{"message_ids", QJsonArray{100 + c}}, {"read_at", at}}},
        {"MessageEdited", {{"id", 100 + c}, {"body", "hello there, \"edited\""}, {"edited_at", at}}},
        {"MessageDeleted", {{"message_id", 100 + c}, {"deleted_for_everyone", true}}},
    };
}

// The live channel's signals, counted as they are heard.
void countSignals(ChatLiveChannel &channel, qint64 &heard)
{
    QObject::connect(&channel, &ChatLiveChannel::typing, &channel, [&heard] { ++heard; });
    QObject::connect(&channel, &ChatLiveChannel::recording, &channel, [&heard] { ++heard; });
    QObject::connect(&channel, &ChatLiveChannel::receipt, &channel, [&heard] { ++heard; });
    QObject::connect(&channel, &ChatLiveChannel::edited, &channel, [&heard] { ++heard; });
    QObject::connect(&channel, &ChatLiveChannel::deletedForEveryone, &channel, [&heard] { ++heard; });
}

void dispatchThroughListenerTable(benchmark::State &state)
{
    const auto reading = state.range(0);
    withEstablishedService([&state, reading](PusherService &service, BenchClient &client) {
        // 20 conversations with the ten events a chat view listens to, three listeners each, or
        // with the live channel of each.
        QObject owner;
        qint64 delivered = 0;
        const QStringList events{"UserTyping", "UserRecording", "MessageSent", "MessageStatusUpdated", "message.delivered",
                                 "MessageDelivered", "message.read", "MessageEdited", "MessageDeleted", "CallSignal"};
        QList<QByteArray> frames;
        QList<QList<PusherCallback>> listeners;
        QList<PusherEventData> data;
        for (int c = 0; c < 20; ++c) {
            const QString channelName = QStringLiteral("private-conversation.%1").arg(c);
            if (reading == 3) {
                auto *channel = new ChatLiveChannel(StorageUrlResolver(), &owner);
                countSignals(*channel, delivered);
                channel->bind(&service, ChatRef::conversation(c));
                for (const auto &[event, payload] : liveChannelEvents(c)) {
                    QList<PusherCallback> forEvent;
                    for (const PusherListenerRegistry::Entry &entry : channel->registry().entries())
                        if (entry.event == event)
                            forEvent.append(entry.callback);
                    frames.append(frame(event, channelName, payload));
                    listeners.append(forEvent);
                    data.append(PusherEventData(payload));
                }
                continue;
            }
            for (const QString &event : events) {
                QList<PusherCallback> forEvent;
                for (int l = 0; l < 3; ++l) {
                    if (reading == 1)
                        forEvent.append(pusherCallback(&owner, [&delivered](const PusherEventData &data) {
                            delivered += data.member(u"id").isDouble() && data.member(u"sender_id").isDouble() ? 1 : 0;
                        }));
                    else if (reading == 2)
                        forEvent.append(pusherCallback(&owner, [&delivered](const QJsonValue &data) { delivered += data.isObject() ? 1 : 0; }));
                    else
                        forEvent.append(pusherCallback(&owner, [&delivered](const PusherEventData &) { ++delivered; }));
                    service.listen(QStringLiteral("conversation.%1").arg(c), event, forEvent.last());
                }
                const QJsonObject payload{{"id", c}, {"body", "hello there"}, {"sender_id", 7}};
                frames.append(frame(event, channelName, payload));
                listeners.append(forEvent);
                data.append(PusherEventData(payload));
            }
        }
        constexpr int kEvents = 100000;
        double oursSeconds = 0;
        double ceilingSeconds = 0;
        for (auto _ : state) {
            QElapsedTimer ours;
            ours.start();
            for (int i = 0; i < kEvents; ++i)
                client.feed(frames.at(i % frames.size()));
            oursSeconds += static_cast<double>(ours.nsecsElapsed()) / 1e9;
            state.PauseTiming();
            ceilingSeconds += bareLoopSeconds(listeners, data, kEvents);
            state.ResumeTiming();
        }
        reportBesideCeiling(state, oursSeconds, ceilingSeconds, kEvents);
        state.counters["listener_calls"] = static_cast<double>(delivered);
    });
}

// The inbox road: message broadcasts on the user's channel, read into one InboxEvent for the
// inbox sync and the toasts.
void dispatchInboxEvents(benchmark::State &state)
{
    withEstablishedService([&state](PusherService &service, BenchClient &client) {
        QObject owner;
        qint64 delivered = 0;
        for (int l = 0; l < 2; ++l)
            service.listenInbox(1, inboxCallback(&owner, [&delivered](const InboxEvent &) { ++delivered; }));
        QList<QByteArray> frames;
        for (int m = 0; m < 20; ++m) {
            const QJsonObject message{{"id", m}, {"conversation_id", 12}, {"body", "hello there"}, {"sender_id", 7}};
            frames.append(frame(QStringLiteral("UserInboxMessage"), QStringLiteral("private-user.1"),
                                QJsonObject{{"message", message}, {"sender", QJsonObject{{"id", 7}, {"name", "Ada"}}}}));
        }
        for (auto _ : state) {
            for (int i = 0; i < 100000; ++i)
                client.feed(frames.at(i % frames.size()));
        }
        state.SetItemsProcessed(state.iterations() * 100000);
        state.counters["listener_calls"] = static_cast<double>(delivered);
    });
}

} // namespace

BENCHMARK(dispatchThroughListenerTable)->ArgName("reading")->Arg(1)->Arg(2)->Arg(0)->Arg(3)->Unit(benchmark::kMillisecond);
BENCHMARK(dispatchInboxEvents)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
