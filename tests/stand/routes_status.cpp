// Statuses: everybody's list and one's own, views (stealth ones hidden from the owner), comments
// and viewers, downloads with Range, posting as JSON or a multipart form (pushing
// "status.created" on "status.updates"), and the audience preset. "post-status" posts for a user.
#include "realtime_server.h"
#include "stand_chat_access.h"
#include "stand_control.h"
#include "stand_json.h"
#include "stand_media.h"
#include "stand_server.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMutex>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>

namespace {

using namespace StandJson;
using Status = StandStatuses::Status;

// Keeps short-lived statuses in one list and serves listing, posting, viewing, commenting and
// downloading over it. Routes that act on one status for a caller go through withVisibleStatus(),
// which hands over the status only if visibleTo() allows it. The paths that read the list call
// seedStatuses() first, so the demo statuses appear on first use. The post route and the
// "post-status" command both store through StandStatuses::add() and then push "status.created"
// with ids alone. Expiry is applied by the two list routes, not by the lookup by id.
constexpr int kLongestStatusText = 700;

QString isoOf(const QDateTime &time)
{
    // One fixed UTC form of equal width, so comparing two of these texts also compares the times.
    // The sorting of "/statuses" relies on that.
    return time.toUTC().toString(Qt::ISODateWithMs);
}

// A portrait photo in two colours, as a phone would post.
QByteArray statusPhoto(const QColor &top, const QColor &bottom)
{
    QImage image(360, 640, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, 0, image.height());
    gradient.setColorAt(0, top);
    gradient.setColorAt(1, bottom);
    painter.fillRect(image.rect(), gradient);
    painter.setBrush(QColor(255, 255, 255, 180));
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QPoint(180, 260), 70, 70);
    // The painter has to let go of the image before it is saved.
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A three-second portrait H.264 clip made by ffmpeg; empty without ffmpeg. Any thread.
QByteArray statusClip()
{
    static QMutex lock;
    // Held for the whole making: a second request arriving meanwhile waits here, then finds the
    // finished clip instead of starting another ffmpeg.
    const QMutexLocker locked(&lock);
    // Filled only on success, so a failed attempt is not remembered and the next request tries
    // again.
    static QByteArray made;
    if (!made.isEmpty())
        return made;
    // Static, so the folder lasts until the process ends and is then removed with its content.
    static QTemporaryDir folder;
    const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    if (ffmpeg.isEmpty() || !folder.isValid())
        return {};
    const QString target = folder.filePath(QStringLiteral("status.mp4"));
    QProcess process;
    // "-y" lets a new attempt overwrite what a failed one left behind. "+faststart" moves the
    // index to the front of the file, so a player can begin before it has everything.
    process.start(ffmpeg, {"-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=240x426:rate=15:duration=3", "-c:v",
                           "libx264", "-profile:v", "baseline", "-pix_fmt", "yuv420p", "-movflags", "+faststart", target});
    // Also false when ffmpeg could not be started or is still running after 30 seconds; leaving
    // the function then destroys the process object, which kills it.
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return {};
    QFile file(target);
    if (file.open(QIODevice::ReadOnly))
        made = file.readAll();
    return made;
}

void seedStatuses(StandStatuses &all)
{
    // exchange() sets the flag and returns its old value: the first call gets false and goes on to
    // seed, later calls return at once.
    if (std::exchange(all.seeded, true))
        return;
    const QDateTime now = all.now();
    // add() returns a reference into the list, and the next add() may move the elements. Each demo
    // status is therefore finished before the next one is added.
    Status &card = all.add(2, QStringLiteral("text"), QStringLiteral("Good morning from Accra"));
    card.backgroundColor = QStringLiteral("#6c5ce7");
    card.createdAt = now.addSecs(-3 * 3600);
    // add() has set the expiry from the present time, so it is worked out again from the earlier
    // creation: posted 3 hours ago, this one has 21 hours left.
    card.expiresAt = card.createdAt.addSecs(24 * 3600);
    Status &photo = all.add(2, QStringLiteral("image"), QStringLiteral("Sunrise"));
    photo.media = statusPhoto(QColor(0xff, 0x76, 0x75), QColor(0xfd, 0xcb, 0x6e));
    photo.mediaType = "image/png";
    photo.createdAt = now.addSecs(-2 * 3600);
    photo.expiresAt = photo.createdAt.addSecs(24 * 3600);
    Status &clip = all.add(3, QStringLiteral("video"), QStringLiteral("Test pattern"));
    clip.mediaType = "video/mp4"; // made on first request: ffmpeg is not started for a list
    clip.createdAt = now.addSecs(-40 * 60);
    clip.expiresAt = clip.createdAt.addSecs(24 * 3600);
}

QString mediaUrlOf(StandServer &s, const Status &status)
{
    // The address holds the status id, which the "/storage/statuses/{id}" route below looks up
    // again. A text status has no media and gets an empty address.
    return status.type == u"text" ? QString() : s.origin() + QStringLiteral("/storage/statuses/%1").arg(status.id);
}

QJsonObject updateJson(StandServer &s, const Status &status, qint64 viewer)
{
    // Stealth views are left out of the count but still mark the status as viewed for the person
    // who made them. With one open and one stealth view, "view_count" is 1 and both viewers get
    // "viewed" true.
    const auto shown = std::count_if(status.views.cbegin(), status.views.cend(), [](const StandStatuses::View &v) { return !v.stealth; });
    const bool viewed = std::any_of(status.views.cbegin(), status.views.cend(), [viewer](const StandStatuses::View &v) { return v.userId == viewer; });
    QJsonObject json{{"id", status.id},
                     {"user_id", status.userId},
                     {"type", status.type},
                     {"text", status.text.isEmpty() ? QJsonValue() : QJsonValue(status.text)},
                     {"media_url", status.type == u"text" ? QJsonValue() : QJsonValue(mediaUrlOf(s, status))},
                     {"thumbnail_url", QJsonValue()},
                     {"created_at", isoOf(status.createdAt)},
                     {"expires_at", isoOf(status.expiresAt)},
                     {"view_count", static_cast<qint64>(shown)},
                     {"viewed", viewed}};
    // The three optional settings are left out when unset, unlike the empty text or media address,
    // which are sent as null.
    if (status.backgroundColor)
        json.insert("background_color", *status.backgroundColor);
    if (status.fontSize)
        json.insert("font_size", *status.fontSize);
    if (status.allowDownload)
        json.insert("allow_download", *status.allowDownload);
    return json;
}

QJsonObject userJson(StandServer &s, qint64 userId)
{
    // A status or comment can name a user the world does not know, for whom a placeholder name is
    // sent.
    const auto user = s.world().userById(userId);
    return {{"id", userId}, {"name", user ? user->name : QStringLiteral("Unknown")}, {"avatar_url", QJsonValue()}};
}

// "[3,7]" as the posts send it, or a JSON list; positive ids only.
QList<qint64> idsFrom(const QJsonValue &value)
{
    // Text that does not parse as a JSON list gives an empty array, and so no ids.
    const QJsonArray list = value.isArray() ? value.toArray() : QJsonDocument::fromJson(value.toString().toUtf8()).array();
    QList<qint64> ids;
    // Ids may be numbers or text inside the list; whatever does not read as a number becomes 0 and
    // is dropped. [3, "7", 0, -2] gives 3 and 7.
    for (const QJsonValue &entry : list)
        if (const qint64 id = entry.toVariant().toLongLong(); id > 0)
            ids.append(id);
    return ids;
}

// A new status from a JSON body or a multipart form; 422 for what the service refuses.
StandResponse postStatus(StandServer &s, const StandRequest &r, qint64 user)
{
    // Both body kinds end up in one table, so the checks below are written once. Form values
    // arrive as text and JSON ones keep their type, which is why numbers are read through
    // toVariant() further down.
    QHash<QString, QJsonValue> fields;
    StandChatAccess::FormData::File media;
    if (r.header("content-type").startsWith("multipart/form-data")) {
        const StandChatAccess::FormData form = StandChatAccess::parseForm(r);
        for (const auto &[name, value] : form.fields)
            fields.insert(name, value);
        media = form.files.value(QStringLiteral("media"));
    } else {
        const QJsonObject body = r.json();
        for (auto it = body.begin(); it != body.end(); ++it)
            fields.insert(it.key(), it.value());
    }
    // A missing type, or one that is not a string, counts as "text".
    const QString type = fields.value("type").toString(QStringLiteral("text"));
    if (type != u"text" && type != u"image" && type != u"video" && type != u"audio")
        return StandResponse::error(422, QStringLiteral("The selected type is invalid."));
    // Media statuses take their words from "caption", which may be empty; only a text status must
    // say something.
    const QString text = fields.value(type == u"text" ? "text" : "caption").toString();
    if (type == u"text" && text.trimmed().isEmpty())
        return StandResponse::error(422, QStringLiteral("The text field is required."));
    // Exactly 700 characters still pass. The number is also spelled out in this message and in the
    // command's refusal, so a new limit has to be changed there too.
    if (type == u"text" && text.size() > kLongestStatusText)
        return StandResponse::error(422, QStringLiteral("The text may not be greater than 700 characters."));
    // Media comes only from the "media" part of a form, so a JSON body can post nothing but a text
    // status.
    if (type != u"text" && media.bytes.isEmpty())
        return StandResponse::error(422, QStringLiteral("The media field is required."));
    // Nothing is added until every check has passed. The reference points into the list and is
    // good until the next add().
    Status &status = s.world().statuses.add(user, type, text);
    status.media = media.bytes;
    status.mediaType = media.contentType.toUtf8();
    if (fields.contains("background_color"))
        status.backgroundColor = fields.value("background_color").toString();
    if (fields.contains("font_size"))
        status.fontSize = fields.value("font_size").toVariant().toInt();
    // With the default "contacts", visibleTo() shows the status to everyone; the two id lists
    // matter only for the narrower audiences.
    status.privacy = fields.value("privacy").toString(QStringLiteral("contacts"));
    status.excluded = idsFrom(fields.value("excluded_user_ids"));
    status.included = idsFrom(fields.value("included_user_ids"));
    const QJsonObject created = updateJson(s, status, user);
    // Sent after the status is complete, so a client that answers the push by fetching the list
    // finds all its fields set.
    StandRealtime::of(s).push(QStringLiteral("status.updates"), QStringLiteral("status.created"),
                              QJsonObject{{"status_id", status.id}, {"user_id", user}});
    return StandResponse::json(QJsonObject{{"message", "Status created"}, {"status", created}}, 201);
}

StandResponse withVisibleStatus(StandServer &s, const StandRequest &r, const std::function<StandResponse(qint64 user, Status &status)> &act)
{
    return StandChatAccess::withCaller(s, r, [&](qint64 user) {
        seedStatuses(s.world().statuses);
        // A missing status and one hidden from this caller get the same 404, so the answer does
        // not tell them apart.
        Status *status = s.world().statuses.byId(id(r));
        if (!status || !StandStatuses::visibleTo(*status, user))
            return StandResponse::error(404, QStringLiteral("Status not found"));
        return act(user, *status);
    });
}

// The handler given to later() copies the request and the type and leaves `status` alone, since it
// runs on another thread after this call has returned, when the list may have changed.
StandResponse mediaOf(const StandRequest &r, Status &status)
{
    if (status.type == u"text")
        return StandResponse::error(404, QStringLiteral("This status has no media"));
    // The clip is made on a worker (ffmpeg takes seconds on a busy machine), and kept by statusClip().
    if (status.media.isEmpty() && status.type == u"video")
        return StandResponse::later([r, type = status.mediaType] { return StandMedia::fileResponse(r, statusClip(), type); });
    // An uploaded part that named no content type is served as plain bytes.
    return StandMedia::fileResponse(r, status.media, status.mediaType.isEmpty() ? QByteArray("application/octet-stream") : status.mediaType);
}

void installStatusRoutes(StandServer &s)
{
    const QString get = QStringLiteral("GET"), post = QStringLiteral("POST");

    s.api(get, "/statuses", [&s](const StandRequest &r) {
        return StandChatAccess::withCaller(s, r, [&](qint64 viewer) {
            StandStatuses &all = s.world().statuses;
            seedStatuses(all);
            // `people` remembers the order in which posters were met, and `entries` holds their
            // JSON by id, because a hash has no order of its own.
            QList<qint64> people;
            QHash<qint64, QJsonObject> entries;
            for (const Status &status : all.statuses) {
                // One's own statuses belong to "/statuses/mine"; expired ones and those whose
                // audience leaves out the viewer are passed over, so a person with nothing else
                // gets no entry.
                if (status.userId == viewer || !all.isActive(status) || !StandStatuses::visibleTo(status, viewer))
                    continue;
                if (!entries.contains(status.userId)) {
                    people.append(status.userId);
                    const auto user = s.world().userById(status.userId);
                    entries.insert(status.userId, QJsonObject{{"user_id", status.userId},
                                                              {"user_name", user ? user->name : QStringLiteral("Unknown")},
                                                              {"user_avatar", QJsonValue()},
                                                              {"updates", QJsonArray()},
                                                              {"has_unviewed", false},
                                                              {"is_muted", false}});
                }
                QJsonObject &entry = entries[status.userId];
                const QJsonObject update = updateJson(s, status, viewer);
                // value() hands out a copy of the array, so the longer array has to be put back
                // into the entry.
                QJsonArray updates = entry.value("updates").toArray();
                updates.append(update);
                entry.insert("updates", updates);
                // Overwritten by each later status of the same person, so it ends with the one
                // that comes last in the list.
                entry.insert("last_updated_at", isoOf(status.createdAt));
                // Turned on by a single unviewed status and never turned off again by viewed ones
                // that follow.
                if (!update.value("viewed").toBool())
                    entry.insert("has_unviewed", true);
            }
            // The most recent poster first.
            std::stable_sort(people.begin(), people.end(), [&entries](qint64 a, qint64 b) {
                // Works on text because isoOf() writes every time alike; equal times keep the
                // order of the list. With only the demo statuses, user 3 (40 minutes ago) comes
                // before user 2 (2 hours ago).
                return entries.value(a).value("last_updated_at").toString() > entries.value(b).value("last_updated_at").toString();
            });
            QJsonArray list;
            for (qint64 person : people)
                list.append(entries.value(person));
            return StandResponse::json(QJsonObject{{"statuses", list}});
        });
    });
    s.api(get, "/statuses/mine", [&s](const StandRequest &r) {
        return StandChatAccess::withCaller(s, r, [&](qint64 user) {
            StandStatuses &all = s.world().statuses;
            seedStatuses(all);
            QJsonArray updates;
            QDateTime last;
            qint64 views = 0;
            for (const Status &status : all.statuses) {
                if (status.userId != user || !all.isActive(status))
                    continue;
                const QJsonObject update = updateJson(s, status, user);
                updates.append(update);
                // Adds up the counts already worked out by updateJson(), so stealth views stay out
                // of the total as well.
                views += update.value("view_count").toInteger();
                last = status.createdAt;
            }
            // Without an active status `last` was never set, and the time goes out as null beside
            // an empty list.
            return StandResponse::json(QJsonObject{
                {"updates", updates}, {"last_updated_at", last.isValid() ? QJsonValue(isoOf(last)) : QJsonValue()}, {"total_views", views}});
        });
    });
    s.api(post, "/statuses", [&s](const StandRequest &r) {
        return StandChatAccess::withCaller(s, r, [&](qint64 user) { return postStatus(s, r, user); });
    });
    s.api(get, "/statuses/privacy", [&s](const StandRequest &r) {
        return StandChatAccess::withCaller(s, r, [&](qint64 user) {
            // A user without a preset gets the default in the answer; reading it stores nothing.
            return StandResponse::json(s.world().statuses.presets.value(user, QJsonObject{{"privacy", "contacts"}}));
        });
    });
    s.api(post, "/statuses/{id}/view", [&s](const StandRequest &r) {
        return withVisibleStatus(s, r, [&](qint64 user, Status &status) {
            // The owner's own look is not recorded, and others are recorded once. The first view
            // decides: if it was stealth, a later open one does not reveal it. The answer is the
            // same in every case.
            if (status.userId != user
                && std::none_of(status.views.cbegin(), status.views.cend(), [user](const StandStatuses::View &v) { return v.userId == user; }))
                status.views.append({user, s.world().statuses.now(), r.json().value("stealth").toBool()});
            return done(QStringLiteral("Status viewed"));
        });
    });
    s.api(get, "/statuses/{id}/viewers", [&s](const StandRequest &r) {
        return withVisibleStatus(s, r, [&](qint64 user, Status &status) {
            // Others who may see the status still do not learn who viewed it.
            if (status.userId != user)
                return StandResponse::error(403, QStringLiteral("Only the owner sees the viewers"));
            QJsonArray viewers;
            for (const StandStatuses::View &view : status.views) {
                // Skipped here as in updateJson(), so the length of this list matches
                // "view_count".
                if (view.stealth)
                    continue;
                const auto person = s.world().userById(view.userId);
                viewers.append(QJsonObject{{"user_id", view.userId},
                                           {"user_name", person ? person->name : QStringLiteral("Unknown")},
                                           {"user_avatar", QJsonValue()},
                                           {"viewed_at", isoOf(view.at)}});
            }
            return StandResponse::json(QJsonObject{{"viewers", viewers}});
        });
    });
    s.api(get, "/statuses/{id}/comments", [&s](const StandRequest &r) {
        return withVisibleStatus(s, r, [&](qint64, Status &status) {
            QJsonArray comments;
            for (const StandStatuses::Comment &comment : status.comments)
                comments.append(QJsonObject{{"id", comment.id},
                                            {"status_id", status.id},
                                            {"comment", comment.text},
                                            {"user", userJson(s, comment.userId)},
                                            {"created_at", isoOf(comment.at)}});
            return data(comments);
        });
    });
    s.api(post, "/statuses/{id}/comments", [&s](const StandRequest &r) {
        return withVisibleStatus(s, r, [&](qint64 user, Status &status) {
            const QString text = r.json().value("comment").toString().trimmed();
            if (text.isEmpty())
                return StandResponse::error(422, QStringLiteral("The comment field is required."));
            // The counter is shared by all statuses, so a comment id is not repeated from one
            // status to another. The values follow the order of the struct's fields.
            StandStatuses::Comment comment{++s.world().statuses.lastCommentId, user, text, s.world().statuses.now()};
            status.comments.append(comment);
            return data(QJsonObject{{"id", comment.id},
                                    {"status_id", status.id},
                                    {"comment", comment.text},
                                    {"user", userJson(s, user)},
                                    {"created_at", isoOf(comment.at)}},
                        201);
        });
    });
    s.api(get, "/statuses/{id}/download", [&s](const StandRequest &r) {
        return withVisibleStatus(s, r, [&](qint64, Status &status) { return mediaOf(r, status); });
    });
    // What the players load: public like the service's storage.
    s.route(get, "/storage/statuses/{id}", [&s](const StandRequest &r) {
        // A player may come here before any list was read, so the demo statuses are seeded here as
        // well.
        seedStatuses(s.world().statuses);
        Status *status = s.world().statuses.byId(id(r));
        return status ? mediaOf(r, *status) : StandResponse::error(404, QStringLiteral("Not found"));
    });
}

StandRouteModule statusRoutes(installStatusRoutes);

StandControlAnswer postStatusCommand(StandServer &s, const QStringList &args)
{
    bool ok = false;
    const qint64 user = args.value(0).toLongLong(&ok);
    const QString text = args.mid(1).join(u' ').trimmed();
    // The words after the user id are joined into the text, so it needs no quotes. The user must
    // exist in the world, and a blank text is refused.
    if (!ok || !s.world().userById(user) || text.isEmpty())
        return StandControlAnswer::refused(QStringLiteral("usage: post-status <user> <text>"));
    if (text.size() > kLongestStatusText)
        return StandControlAnswer::refused(QStringLiteral("a status holds at most 700 characters"));
    // Seeding first lets the demo statuses take their ids before the new one and keeps the list in
    // order of time.
    seedStatuses(s.world().statuses);
    Status &status = s.world().statuses.add(user, QStringLiteral("text"), text);
    status.backgroundColor = QStringLiteral("#00a884");
    StandRealtime::of(s).push(QStringLiteral("status.updates"), QStringLiteral("status.created"), QJsonObject{{"status_id", status.id}, {"user_id", user}});
    Q_EMIT s.worldChanged();
    return StandControlAnswer::done(QStringLiteral("status %1 posted for user %2").arg(status.id).arg(user));
}

StandControlCommand postStatusControl(QStringLiteral("post-status"), QStringLiteral("<user> <text>"),
                                      QStringLiteral("the user posts a text status (others' status lists refresh)"), postStatusCommand);

} // namespace

// The owner is let through first, so no audience can hide a status from the person who posted it.
// "only_share_with" with an empty list therefore leaves the owner alone. Both spellings of the
// except audience use the excluded ids, and any value not named here means visible.
bool StandStatuses::visibleTo(const Status &status, qint64 viewer)
{
    if (status.userId == viewer)
        return true;
    if (status.privacy == u"only_share_with")
        return status.included.contains(viewer);
    if (status.privacy == u"contacts_except" || status.privacy == u"my_contacts_except")
        return !status.excluded.contains(viewer);
    return true; // everyone, and every user of the stand-in counts as everyone's contact
}

// The pointer leads into the list itself, so changes through it are kept; it must not be held
// across an add(). Null means that no status has this id.
StandStatuses::Status *StandStatuses::byId(qint64 id)
{
    for (Status &status : statuses)
        if (status.id == id)
            return &status;
    return nullptr;
}

// Ids count up from `lastId`. The expiry is fixed here at 24 hours after creation and does not
// follow a later change of `createdAt`, so a caller that moves one must set both. The result
// refers to the element in the list, not to the local copy, and lets the caller fill in the
// remaining fields.
StandStatuses::Status &StandStatuses::add(qint64 userId, const QString &type, const QString &text)
{
    Status status;
    status.id = ++lastId;
    status.userId = userId;
    status.type = type;
    status.text = text;
    status.createdAt = now();
    status.expiresAt = status.createdAt.addSecs(24 * 3600);
    statuses.append(status);
    return statuses.last();
}
