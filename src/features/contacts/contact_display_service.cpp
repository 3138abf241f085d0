/*
 * Answers display names from two maps of saved names, one by user id and one by phone key.
 * `warmUp` lets one load run at a time and signals its end, while `loadNames` reads the directory
 * into local maps and swaps them in last. Both storing and looking up derive phone keys with
 * `PhoneMatcher::candidates`, and they must go on sharing it for numbers to meet.
 */
#include "features/contacts/contact_display_service.h"

#include "features/contacts/contacts_repository.h"
#include "utils/phone_matcher.h"

#include <QCoroSignal>
#include <QPointer>

QString ContactDisplayService::fallbackName(const QString &fallback)
{
    const QString trimmed = fallback.trimmed();
    return trimmed.isEmpty() ? QStringLiteral("Unknown") : trimmed;
}

QString DirectoryContactDisplayService::resolve(const QString &fallback, qint64 userId, const std::optional<QString> &phone) const
{
    if (_isReady) {
        if (userId >= 1)
            if (const auto saved = _namesByUserId.constFind(userId); saved != _namesByUserId.cend() && !saved->isEmpty())
                return *saved;
        if (phone && !phone->isEmpty())
            for (const QString &key : PhoneMatcher::candidates(*phone))
                if (const auto saved = _namesByPhoneKey.constFind(key); saved != _namesByPhoneKey.cend() && !saved->isEmpty())
                    return *saved;
    }
    return fallbackName(fallback);
}

void DirectoryContactDisplayService::onNamesLoaded(QObject *context, std::function<void()> loaded)
{
    // Each call adds a connection, so registering twice runs the callback twice per warm-up.
    connect(this, &DirectoryContactDisplayService::warmUpEnded, context, std::move(loaded));
}

QCoro::Task<> DirectoryContactDisplayService::warmUp()
{
    if (_warming) {
        co_await qCoro(this, &DirectoryContactDisplayService::warmUpEnded);
        co_return;
    }
    // Set before the first suspension, so a second caller on the UI thread sees it and waits.
    _warming = true;
    const QPointer<DirectoryContactDisplayService> self(this);
    co_await loadNames();
    // The service may be destroyed while the pages load; its members must not be touched then.
    if (!self)
        co_return;
    // Cleared before the signal, so a listener that asks for another warm-up starts one instead of
    // waiting.
    _warming = false;
    Q_EMIT warmUpEnded();
}

QCoro::Task<> DirectoryContactDisplayService::loadNames()
{
    QHash<qint64, QString> byUserId;
    QHash<QString, QString> byPhoneKey;
    const QPointer<DirectoryContactDisplayService> self(this);
    for (int page = 1; page <= kWarmUpPages; ++page) {
        QList<VaskContact> contacts;
        try {
            contacts = co_await _contacts.listContacts(page, kWarmUpPageSize);
        } catch (const CorvessaException &) {
            // The names of the last complete warm-up stay: a half-read directory would turn
            // known people back into their own names.
            co_return;
        }
        if (!self)
            co_return;
        for (const VaskContact &contact : std::as_const(contacts)) {
            const QString name = contact.displayName.trimmed();
            if (name.isEmpty())
                continue;
            if (contact.contactUserId && *contact.contactUserId >= 1)
                byUserId.insert(*contact.contactUserId, name);
            if (contact.phone && !contact.phone->isEmpty())
                for (const QString &key : PhoneMatcher::candidates(*contact.phone))
                    byPhoneKey.insert(key, name);
        }
        // A short page is the last one: 230 entries take three requests (100, 100, 30), while
        // exactly 100 take a second, empty one.
        if (contacts.size() < kWarmUpPageSize)
            break;
    }
    _namesByUserId = std::move(byUserId);
    _namesByPhoneKey = std::move(byPhoneKey);
    // Also reached with an empty directory: ready means loaded, not that there are names.
    _isReady = true;
}
