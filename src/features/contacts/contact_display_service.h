#pragma once

#include "core/providers/provider_container.h"

#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class ContactsRepository;

// Names the user saved for people, as the chat screens show them instead of the names people
// gave themselves. `resolve` answers from memory; until the saved names are loaded (`isReady()`
// false) it gives the fallback. UI thread only.
class ContactDisplayService {
public:
    virtual ~ContactDisplayService() = default;

    // True once the saved names are loaded.
    [[nodiscard]] virtual bool isReady() const = 0;

    // When ready: the name saved for `userId` (when above 0), else the name saved for the first
    // number that matches `phone`. Otherwise, and when nothing is saved, `fallback` trimmed,
    // "Unknown" when that is empty.
    [[nodiscard]] virtual QString resolve(const QString &fallback, qint64 userId, const std::optional<QString> &phone = std::nullopt) const = 0;

    // Loads the saved names again; never fails. A service with no directory behind it has
    // nothing to load.
    [[nodiscard]] virtual QCoro::Task<> warmUp() { co_return; }
    // The names by user id as they are now; a copy later warm-ups leave alone.
    [[nodiscard]] virtual QHash<qint64, QString> exportCache() const { return {}; }
    // Runs `loaded` each time a warm-up ends, while `context` lives, so that names shown before
    // the saved ones arrived can be shown again. A service that loads nothing never runs it.
    virtual void onNamesLoaded(QObject *context, std::function<void()> loaded)
    {
        Q_UNUSED(context)
        Q_UNUSED(loaded)
    }

    // `fallback` trimmed, or "Unknown" when nothing is left.
    [[nodiscard]] static QString fallbackName(const QString &fallback);
};

// The saved names of the contact directory: its first five pages of 100, read by `warmUp`.
// A warm-up fills fresh maps and puts them in place only when it completes, so a resolve during
// a refresh keeps answering the names of the last complete one; a warm-up asked for while one
// runs waits for that one instead of starting another.
class DirectoryContactDisplayService final : public QObject, public ContactDisplayService {
    Q_OBJECT
public:
    static constexpr int kWarmUpPages = 5;
    static constexpr int kWarmUpPageSize = 100;

    // The repository must outlive the service.
    explicit DirectoryContactDisplayService(ContactsRepository &contacts) : _contacts(contacts) {}

    [[nodiscard]] bool isReady() const override { return _isReady; }
    [[nodiscard]] QString resolve(const QString &fallback, qint64 userId, const std::optional<QString> &phone = std::nullopt) const override;
    [[nodiscard]] QCoro::Task<> warmUp() override;
    [[nodiscard]] QHash<qint64, QString> exportCache() const override { return _namesByUserId; }
    void onNamesLoaded(QObject *context, std::function<void()> loaded) override;

Q_SIGNALS:
    // The running warm-up ended, completed or not.
    void warmUpEnded();

private:
    [[nodiscard]] QCoro::Task<> loadNames();

    ContactsRepository &_contacts;
    QHash<qint64, QString> _namesByUserId;
    QHash<QString, QString> _namesByPhoneKey;
    bool _isReady = false;
    bool _warming = false;
};

extern const Provider<ContactDisplayService> contactDisplayServiceProvider;
