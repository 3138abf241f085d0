#pragma once

#include "../account_security/account_fixture.h"
#include "app/composition/broadcast_lists_providers.h"
#include "features/broadcast_lists/broadcast_repository.h"
#include "features/chats/ui/chat_view/media_send_preview.h"
#include "platform/files/fake_file_picker.h"
#include "shell/broadcast_lists_deps.h"

#include <QJsonArray>

// The broadcast screens over the stand-in, signed in as user 1, whose contact directory holds
// more than 50 registered contacts (the stand seeds extra conversations with new people, and the
// directory offers every user the world knows at its first look). Files picked come from
// `picker`.
struct BroadcastUiFixture : AccountFixture {
    explicit BroadcastUiFixture(bool dark = false) : AccountFixture(dark)
    {
        server.world().setSeedChats(60);
        (void)server.world().chats();
        signIn(1);
        container.overrideWithValue(filePickerProvider, picker);
        window.resize(900, 760);
    }

    BroadcastScreensDeps deps() { return broadcastScreensDeps(container); }
    BroadcastRepository &repository() { return container.read(broadcastRepositoryProvider); }

    // A list kept on the stand-in, made through the client.
    BroadcastList makeList(const QString &name, const QList<qint64> &recipients, std::optional<QString> description = std::nullopt)
    {
        const auto list = await(repository().createBroadcastList(name, std::move(description), recipients));
        return *list;
    }
    [[nodiscard]] QList<StandRequest> sent(const QString &method, const QString &path) const { return server.requestsTo(method, path); }
    [[nodiscard]] QJsonObject lastBody(const QString &method, const QString &path) const
    {
        const QList<StandRequest> requests = sent(method, path);
        return requests.isEmpty() ? QJsonObject() : requests.last().json();
    }
    // A small file in the sandbox.
    QString file(const QString &name)
    {
        const QString path = sandbox.path(name);
        QFile out(path);
        if (out.open(QIODevice::WriteOnly))
            out.write("\x89PNG\r\n\x1a\n broadcast test bytes");
        return path;
    }

    FakeFilePicker picker;
};

inline QList<qint64> idsOf(const QJsonValue &array)
{
    QList<qint64> ids;
    for (const QJsonValue &v : array.toArray())
        ids.append(v.toInteger());
    return ids;
}
