// The signed-in user's own profile changes, privacy and media auto-download records, storage
// figures, issue reports and the deletion of the account. Every record is the caller's own and
// kept until changed, so it survives the client's restart (and the stand's, in its state file).
#include "stand_chat_access.h"
#include "stand_json.h"
#include "stand_server.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {

using namespace StandJson;

// Serves the signed-in user's profile, privacy, auto-download, storage, issue-report and account
// routes. Each handler first finds the user behind the bearer token and answers 401 when there is
// none. The store functions work on a copy of the user's record, check the body against it and
// write the copy back only at the end; they return nothing on success or the finished refusal,
// which the route passes on. Records live in s.world().settings under the user id, and for privacy
// and auto-download the defaults are laid beneath them.
StandResponse unauthenticated()
{
    return StandResponse::error(401, QStringLiteral("Unauthenticated."));
}

// The text goes out twice, as "message" and in the list for its field: a long bio gives "errors":
// {"bio": [text]}, with status 422.
StandResponse invalid(const QString &field, const QString &message)
{
    return StandResponse::json(QJsonObject{{"message", message}, {"errors", QJsonObject{{field, QJsonArray{message}}}}}, 422);
}

// Compared letter for letter. The status audience has a list of its own below, and "everyone" is
// not a word in it.
const QStringList kAudiences{QStringLiteral("everyone"), QStringLiteral("my_contacts"), QStringLiteral("nobody")};
const QStringList kStatusAudiences{QStringLiteral("my_contacts"), QStringLiteral("my_contacts_except"), QStringLiteral("only_share_with")};
const QStringList kNetworks{QStringLiteral("never"), QStringLiteral("wifi_only"), QStringLiteral("wifi_mobile"), QStringLiteral("always")};

// Also the whole answer for a user who has stored nothing, so a new setting needs its default here
// to show up for them. "status" is nested and is replaced as one piece by a stored one.
QJsonObject privacyDefaults()
{
    return {{"last_seen", "everyone"}, {"profile_photo", "everyone"}, {"about", "everyone"}, {"status", QJsonObject{{"who_can_see", "my_contacts"}}}};
}

QJsonObject mediaDefaults()
{
    return {{"photos", "wifi_mobile"}, {"videos", "wifi_only"}, {"documents", "wifi_mobile"}, {"audio", "wifi_mobile"}};
}

// The stored record over the defaults.
QJsonObject recordOf(const QHash<qint64, QJsonObject> &records, qint64 userId, QJsonObject defaults)
{
    // A user without a record yields an empty object and gets the defaults unchanged. A stored
    // {"about": "nobody"} changes that one key and leaves "last_seen" and the others at
    // "everyone".
    const QJsonObject stored = records.value(userId);
    for (auto it = stored.begin(); it != stored.end(); ++it)
        defaults.insert(it.key(), it.value());
    return defaults;
}

// Checks the privacy body and keeps what it names; an unknown audience is refused whole.
std::optional<StandResponse> storePrivacy(StandSettings &settings, qint64 userId, const QJsonObject &body)
{
    // Starting from the merged record keeps the settings that the body does not name, and makes
    // the stored record complete after the first change.
    QJsonObject record = recordOf(settings.privacy, userId, privacyDefaults());
    for (const char *key : {"last_seen", "profile_photo", "about"}) {
        const QString field = QString::fromLatin1(key);
        if (!body.contains(field))
            continue;
        // A value that is not text reads as an empty string, which is not in the list, so numbers
        // and null are refused as well.
        if (!kAudiences.contains(body.value(field).toString()))
            return invalid(field, QStringLiteral("The selected %1 is invalid.").arg(field));
        record.insert(field, body.value(field));
    }
    if (body.contains(QStringLiteral("status"))) {
        // A "status" that is no object, or one without "who_can_see", ends in the same refusal. An
        // accepted one is kept with whatever else it holds and replaces the earlier object instead
        // of merging with it.
        const QJsonObject status = body.value(QStringLiteral("status")).toObject();
        if (!kStatusAudiences.contains(status.value(QStringLiteral("who_can_see")).toString()))
            return invalid(QStringLiteral("status.who_can_see"), QStringLiteral("The selected status.who_can_see is invalid."));
        record.insert(QStringLiteral("status"), status);
    }
    // The single write: a refusal above has already returned, so a body with one good and one bad
    // field changes nothing.
    settings.privacy.insert(userId, record);
    return std::nullopt;
}

std::optional<StandResponse> storeMediaAutoDownload(StandSettings &settings, qint64 userId, const QJsonObject &body)
{
    QJsonObject record = recordOf(settings.mediaAutoDownload, userId, mediaDefaults());
    for (const char *key : {"photos", "videos", "documents", "audio"}) {
        const QString field = QString::fromLatin1(key);
        if (!body.contains(field))
            continue;
        if (!kNetworks.contains(body.value(field).toString()))
            return invalid(field, QStringLiteral("The selected %1 is invalid.").arg(field));
        record.insert(field, body.value(field));
    }
    // As with privacy, one unknown word in the body returns before this point and none of its
    // fields is kept.
    settings.mediaAutoDownload.insert(userId, record);
    return std::nullopt;
}

// The fields of PUT /me, from a JSON body or a multipart form (numbers arrive as text there).
QJsonObject profileChanges(const StandRequest &r, const StandChatAccess::FormData &form)
{
    if (!r.header("content-type").startsWith("multipart/"))
        return r.json();
    QJsonObject changes;
    // A form's "dob_month" of "5" has to become the number 5 here, because storeProfile() reads
    // text as 0 and would refuse it.
    for (const auto &[key, value] : form.fields)
        changes.insert(key, key.startsWith(QLatin1String("dob_")) ? QJsonValue(value.toInt()) : QJsonValue(value));
    return changes;
}

// Checks and keeps a profile change as the service does: an empty text clears the field.
std::optional<StandResponse> storeProfile(StandServer &s, qint64 userId, const QJsonObject &changes)
{
    QJsonObject profile = s.world().settings.profiles.value(userId);
    // A change without a name passes, but a name that is sent may not be blank or null. This keeps
    // the clearing of empty texts below from ever reaching the name.
    if (changes.contains(QStringLiteral("name")) && changes.value(QStringLiteral("name")).toString().trimmed().isEmpty())
        return invalid(QStringLiteral("name"), QStringLiteral("The name field is required."));
    // A missing bio reads as empty and passes; 500 characters pass and 501 are refused.
    if (changes.value(QStringLiteral("bio")).toString().size() > 500)
        return invalid(QStringLiteral("bio"), QStringLiteral("The bio field must not be greater than 500 characters."));
    const QString email = changes.value(QStringLiteral("email")).toString();
    if (!email.isEmpty() && !email.contains(u'@'))
        return invalid(QStringLiteral("email"), QStringLiteral("The email field must be a valid email address."));
    const std::pair<const char *, int> ranges[] = {{"dob_month", 12}, {"dob_day", 31}};
    for (const auto &[key, top] : ranges) {
        // For the month 1 to 12 pass, while 0, 13 and any text are refused. Missing and null
        // values skip the check, so null can still clear the field.
        const QJsonValue value = changes.value(QString::fromLatin1(key));
        if (!value.isUndefined() && !value.isNull() && (value.toInt() < 1 || value.toInt() > top))
            return invalid(QString::fromLatin1(key), QStringLiteral("The %1 field is invalid.").arg(QString::fromLatin1(key)));
    }
    // Just these fields are taken over; other keys in the body are dropped without an error.
    for (const char *key : {"name", "about", "email", "phone", "username", "bio", "dob_month", "dob_day", "dob_year"}) {
        const QString field = QString::fromLatin1(key);
        if (!changes.contains(field))
            continue;
        const QJsonValue value = changes.value(field);
        // A cleared field stays in the record as JSON null. Numbers such as "dob_day" pass through
        // untouched.
        profile.insert(field, value.isString() && value.toString().trimmed().isEmpty() ? QJsonValue() : value);
    }
    s.world().settings.profiles.insert(userId, profile);
    return std::nullopt;
}

// Demo figures in the service's shape; each kind says its size in words as the service does.
QJsonObject storageUsage()
{
    const auto kind = [](qint64 count, qint64 size, const char *words) {
        return QJsonObject{{"count", count}, {"size", size}, {"size_formatted", words}};
    };
    // The totals are written out, not computed: 30 + 15 + 2 + 5 MB make 54525952 bytes, and 41 + 3
    // + 7 + 12 files make 63. Change a row and the total together.
    return {{"total", QJsonObject{{"size", 54525952}, {"count", 63}}},
            {"photos", kind(41, 31457280, "30 MB")},
            {"videos", kind(3, 15728640, "15 MB")},
            {"audio", kind(7, 2097152, "2 MB")},
            {"documents", kind(12, 5242880, "5 MB")}};
}

void installSettingsRoutes(StandServer &s)
{
    const QString get = QStringLiteral("GET"), post = QStringLiteral("POST"), put = QStringLiteral("PUT"), del = QStringLiteral("DELETE");

    s.api(put, "/me", [&s](const StandRequest &r) {
        const auto user = s.world().userForToken(r.bearerToken());
        if (!user)
            return unauthenticated();
        const StandChatAccess::FormData form = StandChatAccess::parseForm(r);
        // Runs before the avatar is looked at, so a refused field leaves no new upload behind and
        // keeps the old picture.
        if (auto refused = storeProfile(s, user->id, profileChanges(r, form)))
            return *refused;
        if (form.files.contains(QStringLiteral("avatar"))) {
            const StandChatAccess::FormData::File &file = form.files.value(QStringLiteral("avatar"));
            const StandUploads::File &kept = s.world().uploads.add(file.name, file.contentType, file.bytes, false, false);
            s.world().settings.profiles[user->id].insert(QStringLiteral("avatar_url"), StandUploads::urlOf(kept.id, s.origin()));
        }
        return data(s.world().profileJson(*user));
    });

    s.api(get, "/privacy-settings", [&s](const StandRequest &r) {
        const auto user = s.world().userForToken(r.bearerToken());
        return user ? data(recordOf(s.world().settings.privacy, user->id, privacyDefaults())) : unauthenticated();
    });
    s.api(put, "/privacy-settings", [&s](const StandRequest &r) {
        const auto user = s.world().userForToken(r.bearerToken());
        if (!user)
            return unauthenticated();
        if (auto refused = storePrivacy(s.world().settings, user->id, r.json()))
            return *refused;
        // The stored record can be sent without the defaults, because storePrivacy() has just
        // written a complete one.
        return data(s.world().settings.privacy.value(user->id));
    });
    s.api(get, "/media-auto-download", [&s](const StandRequest &r) {
        const auto user = s.world().userForToken(r.bearerToken());
        return user ? data(recordOf(s.world().settings.mediaAutoDownload, user->id, mediaDefaults())) : unauthenticated();
    });
    s.api(put, "/media-auto-download", [&s](const StandRequest &r) {
        const auto user = s.world().userForToken(r.bearerToken());
        if (!user)
            return unauthenticated();
        if (auto refused = storeMediaAutoDownload(s.world().settings, user->id, r.json()))
            return *refused;
        return data(s.world().settings.mediaAutoDownload.value(user->id));
    });
    s.api(get, "/storage-usage", [&s](const StandRequest &r) {
        return s.world().userForToken(r.bearerToken()) ? data(storageUsage()) : unauthenticated();
    });

    s.api(post, "/support/issue-reports", [&s](const StandRequest &r) {
        const auto user = s.world().userForToken(r.bearerToken());
        if (!user)
            return unauthenticated();
        const StandChatAccess::FormData form = StandChatAccess::parseForm(r);
        // Spaces at the ends do not count: "  too short  " is 9 characters after trimming and is
        // refused.
        if (form.value(QStringLiteral("description")).trimmed().size() < 10)
            return invalid(QStringLiteral("description"), QStringLiteral("The description field must be at least 10 characters."));
        QJsonObject report{{"user_id", user->id}};
        // QJsonObject sorts its keys, so the order in which the form sent its fields would be
        // lost; this list keeps it. A field sent twice is listed twice, while the report holds its
        // last value.
        QJsonArray order;
        for (const auto &[key, value] : form.fields) {
            report.insert(key, value);
            order.append(key);
        }
        report.insert(QStringLiteral("field_order"), order);
        if (form.files.contains(QStringLiteral("screenshot"))) {
            const StandChatAccess::FormData::File &file = form.files.value(QStringLiteral("screenshot"));
            // The report describes the picture by name, type and size; its bytes are not kept in
            // it.
            report.insert(QStringLiteral("screenshot"),
                          QJsonObject{{"name", file.name}, {"content_type", file.contentType}, {"size", file.bytes.size()}});
        }
        s.world().settings.issueReports.append(report);
        // The id is the length of the list after appending, so the first report gets 1.
        return StandResponse::json(QJsonObject{{"success", true}, {"id", s.world().settings.issueReports.size()}}, 201);
    });

    // Only the demo password deletes; then the account and every token it had are gone.
    s.api(del, "/account", [&s](const StandRequest &r) {
        const auto user = s.world().userForToken(r.bearerToken());
        if (!user)
            return unauthenticated();
        // A missing password and one that is not text both read as empty, and are answered as
        // required, not as incorrect.
        const QString password = r.json().value(QStringLiteral("password")).toString();
        if (password.isEmpty())
            return invalid(QStringLiteral("password"), QStringLiteral("The password field is required."));
        if (password != s.world().twoFactor.password())
            return invalid(QStringLiteral("password"), QStringLiteral("The password is incorrect."));
        s.world().removeUser(user->id);
        return done("Account deleted");
    });
}

StandRouteModule settingsRoutes(installSettingsRoutes);

} // namespace
