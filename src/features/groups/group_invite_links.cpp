/*
 * Gets a link to hand out by trying one source after the other. groupLink() and channelLink() send
 * their calls through one helper, in which an unset callback, an exception and an unusable answer
 * all end as no link, so the getter can move on to its next source. An empty text passes along
 * that chain as a found link and is dropped in the last step.
 */
#include "features/groups/group_invite_links.h"

#include "core/async/exceptions.h"
#include "core/logging/log_categories.h"

#include <QDebug>
#include <QJsonObject>

namespace {

// The link of the call's answer, or none with `failureLine` and the cause in the log.
QCoro::Task<std::optional<QString>> askedInviteLink(std::function<QCoro::Task<QJsonValue>(qint64)> call, qint64 groupId,
                                                    QString failureLine)
{
    // Calling an unset std::function would throw; leaving first keeps that out of the log.
    if (!call)
        co_return std::nullopt;
    try {
        co_return GroupInviteLinks::linkOf(co_await call(groupId));
    } catch (...) {
        qCDebug(lcChats).noquote() << failureLine + describeException(std::current_exception());
    }
    co_return std::nullopt;
}

std::optional<QString> nonEmpty(const std::optional<QString> &link)
{
    return link && !link->isEmpty() ? link : std::nullopt;
}

} // namespace

namespace GroupInviteLinks {

std::optional<QString> linkOf(const QJsonValue &answer)
{
    // toObject() gives an empty object for any other JSON kind and a missing key reads as
    // undefined, so malformed answers end at the type checks below. A success sent as the string
    // "true" is refused too.
    const QJsonObject body = answer.toObject();
    const QJsonValue success = body.value(QStringLiteral("success"));
    const QJsonValue link = body.value(QStringLiteral("invite_link"));
    if (!success.isBool() || !success.toBool() || !link.isString())
        return std::nullopt;
    return link.toString();
}

QString shareText(const QString &groupName, const QString &link)
{
    return QStringLiteral("Join my group \"%1\" on Corvessa: %2").arg(groupName, link);
}

QCoro::Task<std::optional<QString>> groupLink(GroupInfoActions actions, qint64 groupId, GroupInfo info)
{
    std::optional<QString> link = co_await askedInviteLink(actions.inviteInfo, groupId, QStringLiteral("Failed to get invite info: "));
    if (!link && info.isOwnerOrAdmin())
        link = co_await askedInviteLink(actions.generateInvite, groupId, QStringLiteral("Failed to generate invite: "));
    co_return nonEmpty(link);
}

QCoro::Task<std::optional<QString>> channelLink(GroupInfoActions actions, qint64 groupId, GroupInfo info)
{
    std::optional<QString> link = co_await askedInviteLink(actions.inviteInfo, groupId, QStringLiteral("Failed to get channel link: "));
    // The slug only decides whether the fallback runs; the path takes the id, so 42 gives the web
    // origin plus /channels/42.
    if (!link && info.slug && !info.slug->isEmpty()) {
        link = co_await askedInviteLink(actions.inviteInfo, groupId, QStringLiteral("Could not get invite link from API: "));
        if (!link && !actions.webOrigin.isEmpty())
            link = actions.webOrigin + QStringLiteral("/channels/") + QString::number(groupId);
    }
    co_return nonEmpty(link);
}

} // namespace GroupInviteLinks
