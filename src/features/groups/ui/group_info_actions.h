#pragma once

#include <QCoroTask>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

// What the group information panel asks of the service, from the composition. Each throws on
// failure with a text for the user; an empty function hides the controls that need it.
struct GroupInfoActions {
    // PUT /groups/{id}/message-lock {enabled}.
    std::function<QCoro::Task<>(qint64 groupId, bool enabled)> setMessageLock;
    // "promote", "demote" or "remove" one member.
    std::function<QCoro::Task<>(qint64 groupId, qint64 userId, QString action)> changeMember;
    std::function<QCoro::Task<>(qint64 groupId)> leave;
    // After leaving: the group leaves the lists and its chat closes.
    std::function<void(qint64 groupId)> afterLeaving;
    // Opens the page that edits the group, over the window of `context`.
    std::function<void(QWidget *context, qint64 groupId)> openEdit;
    // Opens the page that adds people to the group (its members not offered); the group's
    // information is fetched again when people were added.
    std::function<void(QWidget *context, qint64 groupId, QList<qint64> memberIds)> openAddParticipant;
    // The name the user saved for a member, else the service's (contacts' display rule).
    std::function<QString(const QString &fallback, qint64 userId, const std::optional<QString> &phone)> displayName;

    // The page that searches the group's messages, and the one of its media, links and
    // documents, titled with the group's name, over the window of `context`.
    std::function<void(QWidget *context, qint64 groupId, QString name)> openSearch;
    std::function<void(QWidget *context, qint64 groupId, QString name)> openMedia;

    // The invite answers, decoded: GET /groups/{id}/invite-info and POST
    // /groups/{id}/generate-invite. Both are needed for the link tile.
    std::function<QCoro::Task<QJsonValue>(qint64 groupId)> inviteInfo;
    std::function<QCoro::Task<QJsonValue>(qint64 groupId)> generateInvite;
    // Opens the page that sends `text` to chosen chats, over the window of `context`.
    std::function<void(QWidget *context, QString text)> shareInApp;
    // Starts a new mail with `subject` and `body`; false when nothing on the system took it.
    std::function<bool(QString subject, QString body)> shareByMail;
    // Where the service's web pages live ("https://chat.corvessa.com"): a channel without an
    // invite link is linked as <origin>/channels/<id>.
    QString webOrigin;
};
