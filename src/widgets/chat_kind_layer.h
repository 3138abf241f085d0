#pragma once

#include "core/models/user.h"
#include "widgets/history/history_items_builder.h"

#include <QList>
#include <QObject>
#include <QString>

#include <optional>

class QWidget;

// What a group or channel screen is opened with: the list row's view of the chat.
struct ChatKindLayerInputs {
    qint64 groupId = 0;
    QString name;
    std::optional<QString> avatarUrl;
    std::optional<qint64> memberCount;
    bool listSaysChannel = false; // the list row calls it a channel
    bool dark = false;
};

// A member the composer offers while the user types an "@" word: the list shows the name and
// "@username"; choosing it puts "@<token> " into the text.
struct MentionSuggestion {
    qint64 userId = 0;
    QString name;
    std::optional<QString> username;
    QString token;
    friend bool operator==(const MentionSuggestion &, const MentionSuggestion &) = default;
};

// The part of a chat screen that belongs to a group or a channel: its header, what stands at the
// foot in place of the composer (a follow bar, an admin-only notice or nothing), the side panel
// of its information and what the history rows need to know of its members (names, admins, the
// channel's name). The chat screen places the widgets it gets, asks before it shows its composer
// and repaints when `changed` says the group's information or the user's role moved. UI thread
// only; the layer lives as long as the screen's child it is.
class ChatKindLayer : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    [[nodiscard]] virtual QWidget *header() const = 0;
    // The follow bar or the admin-only notice; the layer shows and hides it itself.
    [[nodiscard]] virtual QWidget *bottomBar() const = 0;
    // Whether the user may write here now.
    [[nodiscard]] virtual bool showsComposer() const = 0;
    // A group's joinable-call banner shows; a channel has none.
    [[nodiscard]] virtual bool showsCallBanner() const = 0;
    // The members' typing or recording line, empty when nobody is; it takes the subtitle's place.
    virtual void setActivityLine(const QString &line) = 0;
    // The members as the group's information lists them (with the names they gave themselves);
    // none before it is known.
    [[nodiscard]] virtual QList<User> members() const = 0;
    // Channel attribution and admin marks of the rows.
    virtual void fillHistoryOptions(HistoryBuildOptions &options) const = 0;
    // The information panel's content, made when the panel opens; the caller owns it.
    [[nodiscard]] virtual QWidget *makeInfoPanel() = 0;
    // The screen opened (or came back): what the group says of the user is asked again.
    virtual void opened() = 0;
    // The members to offer for the "@" word that ends at `caret` in `text`, the user
    // (`currentUserId`) left out; none when the caret is in no such word.
    [[nodiscard]] virtual QList<MentionSuggestion> mentionSuggestions(const QString &text, qsizetype caret,
                                                                      std::optional<qint64> currentUserId) const = 0;

Q_SIGNALS:
    void changed();
    void infoPanelRequested();
    void infoPanelCloseRequested();
    // The open panel shows `content` now (a member's contact page, or the group's information
    // again); the screen takes it.
    void infoPanelReplaced(QWidget *content);
    // "voice" or "video".
    void callRequested(const QString &kind);
    // A header menu entry ("search", "media", "group_info", "mute", "archive").
    void menuChosen(const QString &value);
};
