// In-app notices and the birthday summary, per user: three notices (info, a warning with a link,
// a promotion) until dismissed, and a celebrant today (with a chat) and one yesterday (without).
// Dismissals of either go to one list per user; the service stops showing what is in it.
#include "stand_chat_access.h"
#include "stand_json.h"
#include "stand_server.h"

#include <QDate>

namespace {

using namespace StandJson;
using namespace StandChatAccess;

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
    QJsonArray out;
    for (const QJsonValue &notice : all)
        if (!dismissed.contains(notice.toObject().value("notice_key").toString()))
            out.append(notice);
    return out;
}

void installNoticesRoutes(StandServer &s)
{
    s.api("GET", "/in-app-notices", [&s](const StandRequest &r) {
        return withCaller(s, r, [&](qint64 user) { return data(noticesOf(s.world().notices.dismissed.value(user))); });
    });
    s.api("POST", "/in-app-notices/dismiss", [&s](const StandRequest &r) {
        return withCaller(s, r, [&](qint64 user) {
            const QJsonValue key = r.json().value("notice_key");
            if (!key.isString() || key.toString().isEmpty())
                return StandResponse::json(QJsonObject{{"message", "The notice key field is required."}}, 422);
            QStringList &dismissed = s.world().notices.dismissed[user];
            if (!dismissed.contains(key.toString()))
                dismissed.append(key.toString());
            return done(QStringLiteral("Notice dismissed"));
        });
    });
    s.api("GET", "/birthdays/summary", [&s](const StandRequest &r) {
        return withCaller(s, r, [&](qint64 user) {
            StandChatWorld &chats = s.world().chats();
            QJsonArray today;
            QJsonArray yesterday;
            for (const auto &other : s.world().users()) {
                if (other.id == user)
                    continue;
                QJsonObject celebrant{{"user_id", other.id}, {"name", other.name}, {"is_self", false}};
                if (today.isEmpty()) {
                    celebrant.insert("conversation_id", chats.conversationBetween(user, other.id).id);
                    celebrant.insert("last_seen_label", "Online");
                    today.append(celebrant);
                } else if (yesterday.isEmpty()) {
                    celebrant.insert("conversation_id", QJsonValue());
                    yesterday.append(celebrant);
                }
            }
            const QString key = QStringLiteral("birthdays-") + QDate::currentDate().toString(Qt::ISODate);
            const bool dismissed = s.world().notices.dismissed.value(user).contains(key);
            const QString first = today.isEmpty() ? QString() : today.first().toObject().value("name").toString();
            return data(QJsonObject{{"dismiss_key", key},
                                    {"today_count", today.size()},
                                    {"yesterday_count", yesterday.size()},
                                    {"show_banner", !dismissed && !today.isEmpty()},
                                    {"preview_avatars", QJsonArray{}},
                                    {"banner_title", first.isEmpty() ? QString() : first + QStringLiteral(" has a birthday today")},
                                    {"banner_subtitle", "Send a wish or a birthday sticker"},
                                    {"today", today},
                                    {"yesterday", yesterday},
                                    {"self_today", QJsonValue()},
                                    {"has_birthday_set", true}});
        });
    });
}

StandRouteModule noticesRoutes(installNoticesRoutes);

} // namespace
