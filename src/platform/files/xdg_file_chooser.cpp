#include "platform/files/xdg_file_chooser.h"

#include "core/logging/log_categories.h"

#include <QCoroDBus>
#include <QCoroSignal>
#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingReply>
#include <QFile>
#include <QUrl>

#include <optional>

// One pattern of a portal filter: (0, glob) or (1, MIME type).
struct FileChooserFilterRule {
    uint kind = 0;
    QString pattern;
};
// A named filter of the portal's dialog, D-Bus type (sa(us)).
struct FileChooserFilter {
    QString name;
    QList<FileChooserFilterRule> rules;
};
Q_DECLARE_METATYPE(FileChooserFilterRule)
Q_DECLARE_METATYPE(FileChooserFilter)

QDBusArgument &operator<<(QDBusArgument &out, const FileChooserFilterRule &rule)
{
    out.beginStructure();
    out << rule.kind << rule.pattern;
    out.endStructure();
    return out;
}

const QDBusArgument &operator>>(const QDBusArgument &in, FileChooserFilterRule &rule)
{
    in.beginStructure();
    in >> rule.kind >> rule.pattern;
    in.endStructure();
    return in;
}

QDBusArgument &operator<<(QDBusArgument &out, const FileChooserFilter &filter)
{
    out.beginStructure();
    out << filter.name << filter.rules;
    out.endStructure();
    return out;
}

const QDBusArgument &operator>>(const QDBusArgument &in, FileChooserFilter &filter)
{
    in.beginStructure();
    in >> filter.name >> filter.rules;
    in.endStructure();
    return in;
}

namespace {

const QString kChooserService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kChooserPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kRequestInterface = QStringLiteral("org.freedesktop.portal.Request");

// Receives the Response signal of one portal request.
class FileChooserResponse : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    bool hasAnswered = false;
    uint code = 2;
    QStringList uris;

public Q_SLOTS:
    void take(uint response, const QVariantMap &results)
    {
        hasAnswered = true;
        code = response;
        uris = results.value(QStringLiteral("uris")).toStringList();
        Q_EMIT answered();
    }

Q_SIGNALS:
    void answered();
};

// Where the portal puts the request of `token` for this connection: its unique name without
// the leading ':' and with '_' for '.'.
QString predictedRequestPath(const QDBusConnection &bus, const QString &token)
{
    QString sender = bus.baseService();
    sender.remove(0, 1).replace(u'.', u'_');
    return kChooserPath + QStringLiteral("/request/") + sender + u'/' + token;
}

bool listenForResponse(QDBusConnection &bus, const QString &path, FileChooserResponse *receiver)
{
    return bus.connect(kChooserService, path, kRequestInterface, QStringLiteral("Response"), receiver, SLOT(take(uint, QVariantMap)));
}

void stopListeningForResponse(QDBusConnection &bus, const QString &path, FileChooserResponse *receiver)
{
    bus.disconnect(kChooserService, path, kRequestInterface, QStringLiteral("Response"), receiver, SLOT(take(uint, QVariantMap)));
}

QVariantMap openOptions(const QString &token, const QString &title, const QStringList &extensions, const QString &folder)
{
    QVariantMap options{{QStringLiteral("handle_token"), token}, {QStringLiteral("multiple"), true}};
    if (!folder.isEmpty())
        options.insert(QStringLiteral("current_folder"), QFile::encodeName(folder) + '\0'); // a NUL-terminated byte string
    if (!extensions.isEmpty()) {
        FileChooserFilter filter{title, {}};
        for (const QString &extension : extensions)
            filter.rules.append({0, QStringLiteral("*.") + extension});
        const QList<FileChooserFilter> filters{filter};
        options.insert(QStringLiteral("filters"), QVariant::fromValue(filters));
        options.insert(QStringLiteral("current_filter"), QVariant::fromValue(filter));
    }
    return options;
}

// Local files of the answer's URIs; the portal hands out "file://" URIs only.
QStringList localFiles(const QStringList &uris)
{
    QStringList files;
    for (const QString &uri : uris) {
        const QUrl url(uri);
        if (url.isLocalFile())
            files.append(url.toLocalFile());
    }
    return files;
}

} // namespace

XdgFileChooser::XdgFileChooser(std::unique_ptr<FilePicker> fallback, QDBusConnection bus) : _fallback(std::move(fallback)), _bus(std::move(bus))
{
    qDBusRegisterMetaType<FileChooserFilterRule>();
    qDBusRegisterMetaType<QList<FileChooserFilterRule>>();
    qDBusRegisterMetaType<FileChooserFilter>();
    qDBusRegisterMetaType<QList<FileChooserFilter>>();
}

XdgFileChooser::~XdgFileChooser() = default;

QCoro::Task<QStringList> XdgFileChooser::pickFiles(QWidget *parent, QString title, QStringList extensions, QString folder)
{
    std::optional<QStringList> chosen;
    if (_bus.isConnected()) {
        const QString token = QStringLiteral("corvessa%1_%2").arg(QCoreApplication::applicationPid()).arg(++_requests);
        // Listening starts before the call, on the path the portal will use, so an answer that
        // comes at once is not missed; a portal that names another path is followed there.
        auto receiver = std::make_unique<FileChooserResponse>();
        QString path = predictedRequestPath(_bus, token);
        listenForResponse(_bus, path, receiver.get());
        QDBusMessage call = QDBusMessage::createMethodCall(kChooserService, kChooserPath, QStringLiteral("org.freedesktop.portal.FileChooser"),
                                                           QStringLiteral("OpenFile"));
        call << QString() << title << openOptions(token, title, extensions, folder);
        const QDBusPendingReply<QDBusObjectPath> reply = co_await _bus.asyncCall(call);
        if (reply.isError()) {
            qCDebug(lcMedia).noquote() << QStringLiteral("File chooser portal refused: ") + reply.error().message();
        } else {
            const QString handle = reply.value().path();
            if (!receiver->hasAnswered && handle != path) {
                stopListeningForResponse(_bus, path, receiver.get());
                path = handle;
                listenForResponse(_bus, path, receiver.get());
            }
            if (!receiver->hasAnswered)
                co_await qCoro(receiver.get(), &FileChooserResponse::answered);
            // 0: chosen, 1: cancelled by the user; anything else is the portal's own failure.
            if (receiver->code == 0)
                chosen = localFiles(receiver->uris);
            else if (receiver->code == 1)
                chosen = QStringList();
        }
        // No explicit disconnect here: the bus removes a receiver's connections when it is
        // destroyed, in this thread, whereas a disconnect is carried out later on the bus's own
        // thread, which would then touch the receiver freed at the end of this block.
    }
    if (chosen)
        co_return *chosen;
    QCoro::Task<QStringList> fallback = _fallback->pickFiles(parent, title, extensions, folder);
    const QStringList files = co_await std::move(fallback);
    co_return files;
}

#include "xdg_file_chooser.moc"
