// The client side of the outbox crash test: a signed-in account that sends numbered texts to a
// few chats through the chat session's sender, with no screen. It is killed with SIGKILL at random
// points and started again over the same database file, so it never keeps anything in memory
// that a restart would need: which numbers it already handed to the sender is read back from the
// messages table (send() writes the message and its inputs in one transaction, so a number is
// there exactly when the sender owns it). A run hands out the numbers not yet there, waits until
// the sender has nothing left on its way and exits 0.
//
//   outbox_crash_client --api <base url> --token <bearer> --phone <phone> --user <id> --dir <folder>
//                       --chats conversation:11,group:31 --count <per chat> [--interval-ms 10]
//                       [--deadline-s 120]
#include "headless_account.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QSqlQuery>
#include <QTextStream>
#include <QTimer>

namespace {

// The text of a chat's k-th message; the driver reads the number back at the stand-in.
const QString kTextPrefix = QStringLiteral("crash-test ");

struct CrashChat {
    ChatRef ref;
    int handed = 0; // numbers 1..handed are in the store (and so the sender's)
};

std::optional<ChatRef> chatNamed(const QString &word)
{
    const QStringList parts = word.split(u':');
    bool number = false;
    const qint64 id = parts.value(1).toLongLong(&number);
    if (parts.size() != 2 || !number)
        return std::nullopt;
    if (parts.first() == u"conversation")
        return ChatRef::conversation(id);
    if (parts.first() == u"group")
        return ChatRef::group(id);
    return std::nullopt;
}

// The highest number of the chat's crash-test texts in the store: every lower one is there too,
// since they are handed in order.
int highestHanded(AppDatabase &database, ChatRef chat)
{
    QSqlQuery rows = database.exec(QStringLiteral("SELECT body FROM messages WHERE %1 = ? AND body LIKE ?")
                                       .arg(chat.isGroup() ? QStringLiteral("group_id") : QStringLiteral("conversation_id")),
                                   {chat.id, kTextPrefix + u'%'});
    int highest = 0;
    while (rows.next())
        highest = qMax(highest, rows.value(0).toString().mid(kTextPrefix.size()).toInt());
    return highest;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    const QCommandLineOption apiOption(QStringLiteral("api"), QStringLiteral("API base URL."), QStringLiteral("url"));
    const QCommandLineOption tokenOption(QStringLiteral("token"), QStringLiteral("Bearer token of the account."), QStringLiteral("token"));
    const QCommandLineOption phoneOption(QStringLiteral("phone"), QStringLiteral("Phone of the account (names its database file)."), QStringLiteral("phone"));
    const QCommandLineOption userOption(QStringLiteral("user"), QStringLiteral("User id of the account."), QStringLiteral("id"));
    const QCommandLineOption dirOption(QStringLiteral("dir"), QStringLiteral("Folder of the database file."), QStringLiteral("folder"));
    const QCommandLineOption chatsOption(QStringLiteral("chats"), QStringLiteral("Chats, comma-separated: conversation:<id> or group:<id>."),
                                         QStringLiteral("chats"));
    const QCommandLineOption countOption(QStringLiteral("count"), QStringLiteral("Messages per chat."), QStringLiteral("n"));
    const QCommandLineOption intervalOption(QStringLiteral("interval-ms"), QStringLiteral("Pause between two handed messages."), QStringLiteral("ms"),
                                            QStringLiteral("10"));
    const QCommandLineOption deadlineOption(QStringLiteral("deadline-s"), QStringLiteral("Give up (exit 1) after this long."), QStringLiteral("s"),
                                            QStringLiteral("120"));
    parser.addOptions({apiOption, tokenOption, phoneOption, userOption, dirOption, chatsOption, countOption, intervalOption, deadlineOption});
    parser.process(app);
    QTextStream err(stderr);

    QList<CrashChat> chats;
    for (const QString &word : parser.value(chatsOption).split(u',', Qt::SkipEmptyParts)) {
        const std::optional<ChatRef> chat = chatNamed(word);
        if (!chat) {
            err << "outbox_crash_client: not a chat: " << word << Qt::endl;
            return 2;
        }
        chats.append({*chat});
    }
    const int count = parser.value(countOption).toInt();
    if (chats.isEmpty() || count < 1 || !parser.isSet(apiOption) || !parser.isSet(tokenOption) || !parser.isSet(dirOption)) {
        err << "outbox_crash_client: --api, --token, --dir, --chats and --count are needed" << Qt::endl;
        return 2;
    }

    HeadlessAccount account({.apiBaseUrl = parser.value(apiOption),
                             .token = parser.value(tokenOption),
                             .phone = parser.value(phoneOption),
                             .userId = parser.value(userOption).toLongLong(),
                             .directory = parser.value(dirOption)});
    ChatSender &sender = account.sender();
    sender.start();

    for (CrashChat &chat : chats)
        chat.handed = highestHanded(*account.database, chat.ref);

    const auto allHanded = [&chats, count] {
        return std::all_of(chats.cbegin(), chats.cend(), [count](const CrashChat &c) { return c.handed >= count; });
    };
    const auto finishWhenDone = [&] {
        if (allHanded() && sender.pendingCount() == 0)
            QCoreApplication::exit(0);
    };

    // One message at a time, the chats in turn, so the kills land among sends as well as posts.
    QTimer handing;
    handing.setInterval(parser.value(intervalOption).toInt());
    qsizetype turn = 0;
    QObject::connect(&handing, &QTimer::timeout, &app, [&] {
        for (qsizetype tried = 0; tried < chats.size(); ++tried) {
            CrashChat &chat = chats[turn++ % chats.size()];
            if (chat.handed >= count)
                continue;
            sender.send(chat.ref, TextDraft{kTextPrefix + QString::number(chat.handed + 1)});
            ++chat.handed;
            return;
        }
        handing.stop();
        finishWhenDone();
    });
    QObject::connect(&sender, &ChatSender::delivered, &app, finishWhenDone);
    handing.start();

    QTimer::singleShot(parser.value(deadlineOption).toInt() * 1000, &app, [&] {
        err << "outbox_crash_client: still " << sender.pendingCount() << " message(s) on their way at the deadline" << Qt::endl;
        QCoreApplication::exit(1);
    });
    return QCoreApplication::exec();
}
