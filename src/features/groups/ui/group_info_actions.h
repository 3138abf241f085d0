#pragma once

#include <QCoroTask>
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
};
