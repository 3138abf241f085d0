#pragma once

#include "data/groups/group_info.h"
#include "features/groups/group_mention_controller.h"
#include "features/groups/ui/group_info_actions.h"
#include "widgets/chat_kind_layer.h"

#include <QCoroTask>
#include <QPointer>

#include <functional>

class AdminOnlyNotice;
class GroupChatHeader;
class GroupInfoProvider;
class JoinChannelBar;
class QStackedLayout;

// What a group's or channel's part of the chat screen works with, built by the shell.
struct GroupChatLayerDeps {
    // Required: the information every part of the group screen reads.
    GroupInfoProvider *info = nullptr;
    // POST /channels/{id}/follow; failures are thrown with a text for the user.
    std::function<QCoro::Task<>(qint64 groupId)> followChannel;
    // Mutes the group for 24 hours; failures are thrown.
    std::function<QCoro::Task<>(qint64 groupId)> muteGroup;
    // The groups list fetches itself again quietly (a follow adds a channel to it).
    std::function<void()> refreshGroupList;
    // What the information panel changes on the service.
    GroupInfoActions infoActions;
    // A tapped member's contact page for the panel; its close control runs `back`. Without it,
    // tapping a member does nothing.
    std::function<QWidget *(const User &member, std::function<void()> back, bool dark)> memberPanel;
};

// The group or channel part of the chat screen: the header (subtitle, call buttons for a group,
// the menu), the membership rules that decide what stands at the foot (composer, the follow bar,
// the admin-only notice or nothing), following a channel, the menu's mute and archive, the
// information panel, and the member names, admins and channel name the history rows read.
//
// It follows `deps.info` for its group: each opening asks for the information again, while the
// earlier value still counts. Until the first answer a channel (as the list row says) shows no
// composer: nobody writes in a channel before their role is known. UI thread only.
class GroupChatLayer final : public ChatKindLayer {
    Q_OBJECT
public:
    GroupChatLayer(GroupChatLayerDeps deps, ChatKindLayerInputs inputs, QObject *parent = nullptr);
    ~GroupChatLayer() override;

    [[nodiscard]] QWidget *header() const override;
    [[nodiscard]] QWidget *bottomBar() const override;
    [[nodiscard]] bool showsComposer() const override;
    [[nodiscard]] bool showsCallBanner() const override;
    void setActivityLine(const QString &line) override;
    [[nodiscard]] QList<User> members() const override;
    void fillHistoryOptions(HistoryBuildOptions &options) const override;
    [[nodiscard]] QWidget *makeInfoPanel() override;
    void opened() override;
    [[nodiscard]] QList<MentionSuggestion> mentionSuggestions(const QString &text, qsizetype caret,
                                                              std::optional<qint64> currentUserId) const override;

    [[nodiscard]] GroupChatHeader *groupHeader() const { return _header; }
    [[nodiscard]] JoinChannelBar *joinBar() const { return _joinBar; }
    [[nodiscard]] GroupMembership membership() const;
    [[nodiscard]] GroupMembership::Bottom bottom() const { return membership().bottom(); }

    // "Join Channel": follows the channel; a second tap while the request runs does nothing.
    QCoro::Task<> followChannel();

private:
    void render();
    void onMenu(const QString &value);
    QCoro::Task<> mute();
    [[nodiscard]] std::optional<GroupInfo> info() const;

    GroupChatLayerDeps _deps;
    const ChatKindLayerInputs _in;
    GroupChatHeader *_header;
    QWidget *_bottom;
    QStackedLayout *_bottomFaces;
    JoinChannelBar *_joinBar;
    AdminOnlyNotice *_notice;
    // The header and the foot until the screen places them (it may be gone before the layer).
    QPointer<QWidget> _unplacedHeader;
    QPointer<QWidget> _unplacedBottom;
    QString _activityLine;
    GroupMentionController _mentions;
};
