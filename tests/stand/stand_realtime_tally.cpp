// What the realtime side holds for the signed-in programs, for the benches that watch how many
// channels a program authorises and keeps: "realtime-tally" answers one line of figures.
#include "realtime_server.h"
#include "stand_control.h"
#include "stand_server.h"

#include <QRegularExpression>

#include <algorithm>
#include <functional>

namespace {

bool isAuthorisedChannel(const QString &channel)
{
    return channel.startsWith(QStringLiteral("private-")) || channel.startsWith(QStringLiteral("presence-"));
}

StandControlAnswer realtimeTally(StandServer &s, const QStringList &)
{
    const StandRealtime &realtime = StandRealtime::of(s);
    qsizetype authorisations = 0;
    const QList<StandRequest> requests = s.requests();
    // The requests by route (numbers stood in for by "#"), so a bench can tell what a program keeps asking.
    QHash<QString, int> byRoute;
    static const QRegularExpression number(QStringLiteral("/\\d+"));
    for (const StandRequest &request : requests) {
        if (request.method == u"POST" && request.path.endsWith(QStringLiteral("/broadcasting/auth")))
            ++authorisations;
        ++byRoute[request.method + u' ' + QString(request.path).replace(number, QStringLiteral("/#"))];
    }
    QList<std::pair<int, QString>> busiest;
    for (auto it = byRoute.cbegin(); it != byRoute.cend(); ++it)
        busiest.append({it.value(), it.key()});
    std::sort(busiest.begin(), busiest.end(), std::greater<>());
    QStringList busiestRoutes;
    for (const auto &[count, route] : busiest.mid(0, 3))
        busiestRoutes.append(QStringLiteral("%1×%2").arg(count).arg(route));
    const QStringList channels = realtime.subscribedChannels();
    const auto authorised = std::count_if(channels.cbegin(), channels.cend(), isAuthorisedChannel);
    return StandControlAnswer::done(QStringLiteral("authorisations=%1 authorised-channels=%2 channels=%3 sockets=%4 requests=%5 (busiest: %6)")
                                        .arg(authorisations)
                                        .arg(authorised)
                                        .arg(channels.size())
                                        .arg(realtime.connectionCount())
                                        .arg(requests.size())
                                        .arg(busiestRoutes.join(QStringLiteral(", "))));
}

StandControlCommand realtimeTallyCommand(QStringLiteral("realtime-tally"), QString(),
                                         QStringLiteral("channel authorisations and requests so far, and the channels subscribed now"), realtimeTally);

} // namespace
