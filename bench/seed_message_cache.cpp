// Fills the signed-in account's message cache with an older history, through the program's own
// cache (the same providers, so the same file, schema and writes), for bench/signin_channels.py
// --cached-messages: it runs between a first sign-in, which cached the chat lists, and the start
// that is measured. Run it with the program's environment (HOME, XDG_*), the program stopped.
//
// The messages spread over the cached chats as real use does, a few long chats and many short
// ones: the k-th most recently active chat holds a share proportional to 1/k. They are older than
// anything the stand-in serves and take ids beyond its own, so a sync neither replaces nor
// repeats them.
#include "core/database/app_database.h"
#include "core/database/database_providers.h"
#include "core/database/local_storage_service.h"
#include "core/prefs/preferences.h"
#include "core/providers/provider_container.h"
#include "core/session/session_keys.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QCoroTask>
#include <QJsonObject>
#include <QSqlQuery>

#include <cstdio>

namespace {

constexpr qint64 kFirstId = 1'000'000'000;
constexpr int kBatch = 5000;

struct CachedChat {
    ChatRef chat;
    std::optional<qint64> peerId; // a conversation's other member
};

// The cached chats, the most recently active first.
QList<CachedChat> cachedChats(AppDatabase &db)
{
    QList<CachedChat> chats;
    QSqlQuery conversations = db.exec(QStringLiteral("SELECT id, other_user_id, updated_at FROM conversations"));
    QList<std::pair<qint64, CachedChat>> byTime;
    while (conversations.next())
        byTime.append({conversations.value(2).toLongLong(), {ChatRef::conversation(conversations.value(0).toLongLong()), conversations.value(1).toLongLong()}});
    QSqlQuery groups = db.exec(QStringLiteral("SELECT id, updated_at FROM groups"));
    while (groups.next())
        byTime.append({groups.value(1).toLongLong(), {ChatRef::group(groups.value(0).toLongLong()), std::nullopt}});
    std::stable_sort(byTime.begin(), byTime.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
    for (const auto &[updatedAt, chat] : std::as_const(byTime))
        chats.append(chat);
    return chats;
}

// How many of `total` messages each of `chats` chats holds: shares proportional to 1/k.
QList<int> sharesOf(int total, qsizetype chats)
{
    double harmonic = 0;
    for (qsizetype k = 1; k <= chats; ++k)
        harmonic += 1.0 / static_cast<double>(k);
    QList<int> shares;
    int given = 0;
    for (qsizetype k = 1; k <= chats; ++k) {
        shares.append(static_cast<int>(static_cast<double>(total) / (static_cast<double>(k) * harmonic)));
        given += shares.last();
    }
    if (!shares.isEmpty())
        shares.first() += total - given;
    return shares;
}

Message olderMessage(const CachedChat &chat, qint64 id, qint64 me, const QDateTime &at, int index)
{
    Message m;
    m.id = id;
    const bool mine = index % 3 == 0;
    m.senderId = mine ? me : chat.peerId.value_or(me + 1 + index % 5);
    if (chat.chat.isGroup())
        m.groupId = chat.chat.id;
    else
        m.conversationId = chat.chat.id;
    m.body = QStringLiteral("An older message, number %1, with a line or two of what people write to each other").arg(index)
                 .left(24 + (index * 37) % 60);
    m.createdAt = ChatDateTime(at);
    m.sendState = mine ? SendState::Read : SendState::Delivered;
    m.sender = MessageSender::fromJson(QJsonObject{{QStringLiteral("name"), mine ? QStringLiteral("Me") : QStringLiteral("Kofi Mensah")}});
    if (index % 10 == 0)
        m.reactions = {Reaction{me, QStringLiteral("👍")}};
    return m;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("corvessa"));
    QCoreApplication::setOrganizationName(QStringLiteral("corvessa"));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Writes an older history into the signed-in account's message cache."));
    parser.addHelpOption();
    const QCommandLineOption messages(QStringLiteral("messages"), QStringLiteral("How many messages in all."), QStringLiteral("count"), QStringLiteral("100000"));
    parser.addOption(messages);
    parser.process(app);

    ProviderContainer container;
    const Preferences &prefs = container.read(preferencesProvider);
    const std::optional<qint64> me = prefs.getInt(SessionKeys::userId);
    if (!me) {
        std::fprintf(stderr, "nobody is signed in: sign in once first\n");
        return 1;
    }
    AppDatabase &db = container.read(appDatabaseProvider);
    LocalStorageService &storage = container.read(localStorageServiceProvider);
    const QList<CachedChat> chats = cachedChats(db);
    if (chats.isEmpty()) {
        std::fprintf(stderr, "the cache holds no chats: let the first sign-in load its lists\n");
        return 1;
    }

    const QList<int> shares = sharesOf(parser.value(messages).toInt(), chats.size());
    // A message a minute, the newest of each chat two months back.
    const QDateTime newest = QDateTime::currentDateTimeUtc().addDays(-60);
    qint64 nextId = kFirstId;
    int written = 0;
    for (qsizetype c = 0; c < chats.size(); ++c) {
        for (int from = 0; from < shares.at(c); from += kBatch) {
            QList<Message> batch;
            for (int i = from; i < qMin(shares.at(c), from + kBatch); ++i)
                batch.append(olderMessage(chats.at(c), nextId++, *me, newest.addSecs(-60LL * (shares.at(c) - i)), i));
            QCoro::waitFor(storage.saveMessages(chats.at(c).chat, batch));
            written += static_cast<int>(batch.size());
        }
    }
    std::printf("%d messages in %lld chats (the largest %d) written to %s\n", written, static_cast<long long>(chats.size()),
                shares.isEmpty() ? 0 : shares.first(), qPrintable(db.openPath()));
    return 0;
}
