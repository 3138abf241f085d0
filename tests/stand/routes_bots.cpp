// The service's bot accounts, as {"bots": [...]} in the registry's entry shape.
#include "stand_server.h"

#include <QJsonArray>

namespace {

// Of the flags only allow_calls varies between entries; show_presence is true for each bot built
// here.
QJsonObject bot(const char *number, qint64 userId, const char *type, const char *name, bool allowCalls)
{
    return {{"bot_number", number}, {"user_id", userId}, {"type", type}, {"name", name}, {"allow_calls", allowCalls}, {"show_presence", true}};
}

void installBotsRoutes(StandServer &s)
{
    // The handler reads neither the request nor the world, so the list is the same whoever asks.
    s.api(QStringLiteral("GET"), "/bots", [](const StandRequest &) {
        // Each user id is 900 plus the bot number, as 0000000007 goes with 907.
        const QJsonArray bots{bot("0000000000", 900, "general", "Corvessa AI", true),
                              bot("0000000001", 901, "admissions", "Brenmoor Admissions", false),
                              bot("0000000002", 902, "tasks", "Tarnvik", false),
                              bot("0000000007", 907, "support", "Corvessa Help", false)};
        return StandResponse::json(QJsonObject{{"bots", bots}});
    });
}

StandRouteModule botsRoutes(installBotsRoutes);

} // namespace
