// In-app notices and the birthday summary, per user: three notices (info, a warning with a link,
// a promotion) until dismissed, and a celebrant today (with a chat) and one yesterday (without),
// with the caller among them on the birthday they stored.
// Dismissals of either go to one list per user; the service stops showing what is in it.
#include "stand_chat_access.h"
#include "stand_json.h"
#include "stand_server.h"

#include <QDate>

namespace {

using namespace StandJson;
using namespace StandChatAccess;

// Answers with the in-app notices a user has not dismissed and with a birthday summary put
// together from the world's users and profiles. The notices are a fixed catalogue filtered by key,
// while the summary is worked out anew for each request from today's date. Both depend on the same
// list of dismissed keys per user, which the dismiss route fills: a notice key hides that notice,
// and the summary's own dismiss_key turns its banner off.
QJsonArray noticesOf(const QStringList &dismissed)
{
    const QJsonArray all{
        QJsonObject{{"notice_key", "welcome-desktop"}, {"title", "Welcome to Corvessa Desktop"},
                    {"body", "Your chats, calls and channels now live on your computer too."}, {"style", "info"}},
        QJsonObject{{"notice_key", "security-check"}, {"title", "Secure your account"},
                    {"body", "Turn on two-step verification to keep your account safe."}, {"style", "warning"},
                    {"action_label", "Learn more"}, {"action_url", "https://corvessa.example/security"}},
        QJsonObject{{"notice_key", "coins-weekend"}, {"title", "Double coins this weekend"},
                    {"body", "Every coin pack gives twice the coins until Sunday."}, {"style", "promo"}},
    };
    // Catalogue order is kept. Keys in the list that belong to no notice, such as a birthday key,
    // have no effect here.
    QJsonArray out;
    for (const QJsonValue &notice : all)
        if (!dismissed.contains(notice.toObject().value("notice_key").toString()))
            out.append(notice);
    return out;
}

// The stored date of birth of a user, none until one was set (routes_settings).
std::optional<QDate> birthdayOf(StandServer &s, qint64 user)
{
    // value() leaves the profiles untouched for a user without one; the empty object then gives 0
    // for both numbers.
    const QJsonObject profile = s.world().settings.profiles.value(user);
    const int month = profile.value("dob_month").toInt();
    const int day = profile.value("dob_day").toInt();
    // A day without a month, or a month without a day, counts as no birthday.
    if (month < 1 || day < 1)
        return std::nullopt;
    return QDate(2000, month, day); // a leap year, so that 29 February stays a date
}

std::optional<QString> avatarOf(StandServer &s, qint64 user)
{
    const QJsonValue avatar = s.world().settings.profiles.value(user).value("avatar_url");
    // An absent, null or empty address all become none, so callers answer with null and not with
    // an empty text.
    return avatar.isString() && !avatar.toString().isEmpty() ? std::optional<QString>(avatar.toString()) : std::nullopt;
}

// Today's celebrant is the first other user (with their chat), yesterday's the second (without);
// the caller is in "self_today" when the birthday they stored is today.
QJsonObject birthdaySummaryOf(StandServer &s, qint64 user)
{
    StandChatWorld &chats = s.world().chats();
    // The local date is read once, so the birthday match and the dismiss key agree even when
    // midnight passes during the request.
    const QDate today = QDate::currentDate();
    QJsonArray celebratingToday;
    QJsonArray celebratedYesterday;
    QJsonArray previews;
    // The order of users() alone picks the celebrants; the birthdays those users stored are not
    // looked at. From the third other user on, the object built is dropped.
    for (const auto &other : s.world().users()) {
        if (other.id == user)
            continue;
        QJsonObject celebrant{{"user_id", other.id}, {"name", other.name}, {"is_self", false}};
        const std::optional<QString> avatar = avatarOf(s, other.id);
        celebrant.insert("avatar_url", avatar ? QJsonValue(*avatar) : QJsonValue());
        if (celebratingToday.isEmpty()) {
            celebrant.insert("conversation_id", chats.conversationBetween(user, other.id).id);
            celebrant.insert("last_seen_label", "Online");
            celebratingToday.append(celebrant);
            if (avatar)
                previews.append(*avatar);
        } else if (celebratedYesterday.isEmpty()) {
            // The key stays present with null, where today's celebrant has a chat id.
            celebrant.insert("conversation_id", QJsonValue());
            celebratedYesterday.append(celebrant);
        }
    }
    const std::optional<QDate> birthday = birthdayOf(s, user);
    // Stays null, and is sent as such, unless the birthday matches.
    QJsonValue self;
    // The year in `birthday` is a placeholder, so only month and day are compared. A stored 29
    // February matches only in leap years.
    if (birthday && birthday->month() == today.month() && birthday->day() == today.day()) {
        const auto me = s.world().userById(user);
        const std::optional<QString> avatar = avatarOf(s, user);
        self = QJsonObject{{"user_id", user}, {"name", me ? me->name : QString()}, {"is_self", true},
                           {"avatar_url", avatar ? QJsonValue(*avatar) : QJsonValue()}, {"conversation_id", QJsonValue()}};
    }
    // The date is part of the key, so a dismissal covers one day and tomorrow's banner appears
    // again.
    const QString key = QStringLiteral("birthdays-") + today.toString(Qt::ISODate);
    const bool dismissed = s.world().notices.dismissed.value(user).contains(key);
    const QString first = celebratingToday.isEmpty() ? QString() : celebratingToday.first().toObject().value("name").toString();
    // Dismissing changes show_banner only; the celebrants, counts and title are still sent. The
    // caller's own birthday is not counted and does not raise the banner by itself.
    return QJsonObject{{"dismiss_key", key},
                       {"today_count", celebratingToday.size()},
                       {"yesterday_count", celebratedYesterday.size()},
                       {"show_banner", !dismissed && !celebratingToday.isEmpty()},
                       {"preview_avatars", previews},
                       {"banner_title", first.isEmpty() ? QString() : first + QStringLiteral(" has a birthday today")},
                       {"banner_subtitle", "Send a wish or a birthday sticker"},
                       {"today", celebratingToday},
                       {"yesterday", celebratedYesterday},
                       {"self_today", self},
                       {"has_birthday_set", birthday.has_value()}};
}

void installNoticesRoutes(StandServer &s)
{
    s.api("GET", "/in-app-notices", [&s](const StandRequest &r) {
        return withCaller(s, r, [&](qint64 user) { return data(noticesOf(s.world().notices.dismissed.value(user))); });
    });
    s.api("POST", "/in-app-notices/dismiss", [&s](const StandRequest &r) {
        return withCaller(s, r, [&](qint64 user) {
            // A body without the key gives an undefined value, which fails the string test and
            // gets the 422. Any other non-empty key is accepted, not just those of the catalogue,
            // which is how the birthday key gets into the list.
            const QJsonValue key = r.json().value("notice_key");
            if (!key.isString() || key.toString().isEmpty())
                return StandResponse::json(QJsonObject{{"message", "The notice key field is required."}}, 422);
            // The list is created at the first dismissal. Repeating one adds no second entry and
            // gets the same answer.
            QStringList &dismissed = s.world().notices.dismissed[user];
            if (!dismissed.contains(key.toString()))
                dismissed.append(key.toString());
            return done(QStringLiteral("Notice dismissed"));
        });
    });
    s.api("GET", "/birthdays/summary", [&s](const StandRequest &r) {
        return withCaller(s, r, [&](qint64 user) { return data(birthdaySummaryOf(s, user)); });
    });
}

StandRouteModule noticesRoutes(installNoticesRoutes);

} // namespace
