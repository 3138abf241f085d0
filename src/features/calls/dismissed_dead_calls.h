#pragma once

#include "core/models/message_parts.h"
#include "core/providers/provider_container.h"

#include <QSet>
#include <QString>

class Preferences;

// Calls found to be over on this device, so join banners and joinable-message checks stop
// offering them, and incoming calls whose ring is over here, so they never ring again, across
// restarts. Keys are "c:" + a link's join code and "s:" + a session id (dead calls), and "r:" + a
// session id (a ring answered, declined or failed here: the call may go on for others, so it is
// not a dead call); the set is mirrored whole in the preference list `dismissed_dead_call_keys_v1`,
// oldest first, and keeps the newest kMaxKeys keys (a call that old has long left every loaded
// chat and every pending invite).
//
// The stored list is read when the holder is made, before anything can be remembered, so a
// remember never writes a set that lacks the keys of an earlier run. UI thread only; `prefs` must
// outlive it.
class DismissedDeadCalls : public StateCellBase {
    Q_OBJECT
public:
    static inline const QString kPreferenceKey = QStringLiteral("dismissed_dead_call_keys_v1");
    static constexpr qsizetype kMaxKeys = 500;

    DismissedDeadCalls(Preferences &prefs, QString webOrigin);

    [[nodiscard]] const QSet<QString> &keys() const { return _keys; }
    // The origin a relative call link is read against.
    [[nodiscard]] const QString &webOrigin() const { return _webOrigin; }

    // Adds "c:" + the link's join code and, when the call data has one, "s:" + its session id,
    // then saves the whole set. Nothing for a link without a join code; never fails.
    void remember(const QString &callLink, const CallCard &call);
    // True when the call data's session or its link's join code was remembered.
    [[nodiscard]] bool suppresses(const CallCard &call) const;

    // The ring of `sessionId` is over on this device: the user answered it (whether or not the
    // join then worked) or declined it. Never fails.
    void rememberRingOver(qint64 sessionId);
    [[nodiscard]] bool isRingOver(qint64 sessionId) const;

private:
    // Adds the keys not held yet and saves the set when it grew.
    void add(const QStringList &keys);

    Preferences &_prefs;
    QString _webOrigin;
    QSet<QString> _keys;
    QStringList _order; // the keys, oldest first
};

// The account's dismissed dead calls; the web origin is the service's public web address.
extern const Provider<DismissedDeadCalls> dismissedDeadCallKeysProvider;
