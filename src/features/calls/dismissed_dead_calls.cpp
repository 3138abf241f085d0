#include "features/calls/dismissed_dead_calls.h"

#include "core/json/json_reader.h"
#include "core/prefs/preferences.h"
#include "features/calls/call_data.h"
#include "utils/invitation.h"

#include <QDebug>
#include <QUrl>

#include <algorithm>

namespace {

QString sessionText(const CallCard &call)
{
    return call.sessionId ? QString::number(*call.sessionId) : QString();
}

} // namespace

DismissedDeadCalls::DismissedDeadCalls(Preferences &prefs, QString webOrigin) : _prefs(prefs), _webOrigin(std::move(webOrigin))
{
    const QStringList stored = _prefs.getStringList(kPreferenceKey).value_or(QStringList());
    _keys = QSet<QString>(stored.begin(), stored.end());
}

void DismissedDeadCalls::remember(const QString &callLink, const CallCard &call)
{
    const std::optional<QString> code = joinCodeFromCallLink(callLink, _webOrigin);
    if (!code)
        return;
    const qsizetype before = _keys.size();
    _keys.insert(QStringLiteral("c:") + *code);
    const QString session = sessionText(call);
    if (!session.isEmpty())
        _keys.insert(QStringLiteral("s:") + session);
    if (_keys.size() == before)
        return;
    QStringList list(_keys.begin(), _keys.end());
    std::sort(list.begin(), list.end());
    _prefs.setStringList(kPreferenceKey, list);
    Q_EMIT changed();
}

bool DismissedDeadCalls::suppresses(const CallCard &call) const
{
    const QString session = sessionText(call);
    if (!session.isEmpty() && _keys.contains(QStringLiteral("s:") + session))
        return true;
    const QString link = call.link();
    if (link.isEmpty())
        return false;
    const std::optional<QString> code = joinCodeFromCallLink(link, _webOrigin);
    return code && _keys.contains(QStringLiteral("c:") + *code);
}
