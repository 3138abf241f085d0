#include "features/contacts/contacts_repository.h"

#include "core/api/api_exception.h"
#include "core/api/api_service.h"
#include "core/async/exceptions.h"
#include "core/json/json_reader.h"
#include "core/providers/core_providers.h"
#include "core/json/list_rows.h"

#include <QJsonArray>
#include <QJsonObject>

UserProfileRecord ContactsRepository::readProfile(const QJsonValue &body, const StorageUrlResolver &urls)
{
    if (!body.isObject())
        throw CorvessaException(QStringLiteral("Unexpected profile response"));
    const QJsonObject map = body.toObject();
    QJsonValue userValue = map.value(QStringLiteral("user"));
    if (!userValue.isObject())
        userValue = map.value(QStringLiteral("data"));
    if (!userValue.isObject())
        throw CorvessaException(QStringLiteral("Profile missing user payload"));
    const QJsonObject userMap = userValue.toObject();
    UserProfileRecord record;
    record.user = User::fromJson(userMap, urls);
    record.isContact = Json::isTrue(userMap.value(QStringLiteral("is_contact"))) || Json::isTrue(map.value(QStringLiteral("is_contact")));
    if (const std::optional<QString> username = Json::asText(userMap.value(QStringLiteral("username"))); username && !username->trimmed().isEmpty())
        record.username = username->trimmed();
    if (const QJsonValue entry = userMap.value(QStringLiteral("contact_data")); entry.isObject()) {
        if (const std::optional<qint64> id = Json::lenientInt(entry.toObject().value(QStringLiteral("id"))); id && *id >= 1)
            record.contactEntryId = id;
    }
    return record;
}

ContactsPage ContactsRepository::readContactsPage(const QJsonValue &body, int perPage, const StorageUrlResolver &urls)
{
    QJsonValue list = body.isObject() ? body.toObject().value(QStringLiteral("data")) : body;
    if (body.isObject() && !Json::present(body.toObject(), QStringLiteral("data")))
        list = QJsonArray();
    if (list.isObject() && list.toObject().value(QStringLiteral("data")).isArray())
        list = list.toObject().value(QStringLiteral("data"));
    if (!list.isArray())
        throw CorvessaException(QStringLiteral("ContactsException: Unexpected contacts payload: not a list"));
    ContactsPage page;
    page.data = ListRows::read<VaskContact>(list.toArray(), QStringLiteral("contacts"),
                                            [&urls](const QJsonObject &row) { return VaskContact::fromJson(row, urls); });
    if (body.isObject() && Json::present(body.toObject(), QStringLiteral("meta")))
        page.meta = body.toObject().value(QStringLiteral("meta")).toObject();
    else
        page.meta = QJsonObject{{QStringLiteral("current_page"), 1}, {QStringLiteral("last_page"), 1}, {QStringLiteral("per_page"), perPage},
                                {QStringLiteral("total"), page.data.size()}};
    return page;
}

QCoro::Task<ContactsPage> ContactsRepository::listContactsPaginated(int page, int perPage)
{
    try {
        QueryParameters query;
        query.append({QStringLiteral("page"), QString::number(page)});
        query.append({QStringLiteral("per_page"), QString::number(perPage)});
        const ApiResponse response = co_await _api.get(QStringLiteral("/contacts"), query);
        co_return readContactsPage(response.data, perPage, _urls);
    } catch (...) {
        throw CorvessaException(QStringLiteral("Failed to fetch contacts: ") + describeException(std::current_exception()));
    }
}

QCoro::Task<UserProfileRecord> ContactsRepository::getUserProfile(qint64 userId)
{
    try {
        const ApiResponse response = co_await _api.get(QStringLiteral("/contacts/user/%1/profile").arg(userId));
        co_return readProfile(response.data, _urls);
    } catch (...) {
        throw CorvessaException(QStringLiteral("Failed to load user profile: ") + describeException(std::current_exception()));
    }
}

QCoro::Task<QJsonObject> ContactsRepository::saveContact(qint64 contactUserId, QString displayName, QString phone)
{
    ApiResponse response;
    try {
        response = co_await _api.createContact(contactUserId, displayName, phone);
    } catch (const ApiException &failure) {
        if (failure.status() == 409)
            throw ContactAlreadyExistsException();
        throw CorvessaException(QStringLiteral("Failed to save contact: ") + failure.message());
    } catch (...) {
        throw CorvessaException(QStringLiteral("Failed to save contact: ") + describeException(std::current_exception()));
    }
    const QJsonObject answer = response.data.toObject();
    const QJsonValue contact = answer.value(QStringLiteral("data"));
    co_return contact.isObject() ? contact.toObject() : answer;
}
