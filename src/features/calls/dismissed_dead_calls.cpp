/*
 * Holds the remembered keys twice: a set for lookups and a list for age order, both filled from
 * the stored preference at construction. The remember methods only build prefixed keys and pass
 * them to add, which trims, saves and signals; the queries build the same keys and look them up in
 * the set.
 */
#include "features/calls/dismissed_dead_calls.h"

#include "core/json/json_reader.h"
#include "core/prefs/preferences.h"
#include "features/calls/call_data.h"
#include "utils/invitation.h"

#include <QDebug>
#include <QUrl>


namespace {

QString sessionText(const CallCard &call)
{
    return call.sessionId ? QString::number(*call.sessionId) : QString();
}

} // namespace

DismissedDeadCalls::DismissedDeadCalls(Preferences &prefs, QString webOrigin) : _prefs(prefs), _webOrigin(std::move(webOrigin))
{
    const QStringList stored = _prefs.getStringList(kPreferenceKey).value_or(QStringList());
    // Repeats are skipped so the list holds each key once and trimming one entry removes exactly
    // one key from the set.
    for (const QString &key : stored)
        if (!_keys.contains(key)) {
            _keys.insert(key);
            _order.append(key);
        }
}

void DismissedDeadCalls::remember(const QString &callLink, const CallCard &call)
{
    const std::optional<QString> code = joinCodeFromCallLink(callLink, _webOrigin);
    if (!code)
        return;
    QStringList added{QStringLiteral("c:") + *code};
    if (const QString session = sessionText(call); !session.isEmpty())
        added.append(QStringLiteral("s:") + session);
    add(added);
}

void DismissedDeadCalls::rememberRingOver(qint64 sessionId)
{
    add({QStringLiteral("r:%1").arg(sessionId)});
}

bool DismissedDeadCalls::isRingOver(qint64 sessionId) const
{
    return _keys.contains(QStringLiteral("r:%1").arg(sessionId));
}

void DismissedDeadCalls::add(const QStringList &keys)
{
    bool grew = false;
    for (const QString &key : keys)
        if (!_keys.contains(key)) {
            _keys.insert(key);
            _order.append(key);
            grew = true;
        }
    if (!grew)
        return;
    // With 501 keys the first one leaves both list and set. A key remembered again keeps its old
    // place, as only new keys are appended.
    while (_order.size() > kMaxKeys)
        _keys.remove(_order.takeFirst());
    _prefs.setStringList(kPreferenceKey, _order);
    Q_EMIT changed();
}

bool DismissedDeadCalls::suppresses(const CallCard &call) const
{
    const QString session = sessionText(call);
    // The session is checked first, so a call without a link can still match.
    if (!session.isEmpty() && _keys.contains(QStringLiteral("s:") + session))
        return true;
    const QString link = call.link();
    if (link.isEmpty())
        return false;
    const std::optional<QString> code = joinCodeFromCallLink(link, _webOrigin);
    return code && _keys.contains(QStringLiteral("c:") + *code);
}
