#pragma once

#include "core/models/message_parts.h"
#include "utils/corvessa_chat_link_parser.h"

#include <QString>

#include <functional>
#include <optional>

class QObject;
class QWidget;

// What the cards, link previews and view-once placeholders of a bubble do when tapped. The chat
// screen that owns the history gives it; the cards only paint and pass taps on. Each action takes
// the widget its toasts show over.
class MessageCardTaps {
public:
    virtual ~MessageCardTaps() = default;

    [[nodiscard]] virtual QString mapSearchUrl() const = 0;
    [[nodiscard]] virtual CorvessaWebHosts webHosts() const = 0;

    virtual void openMap(const QString &url) const = 0;
    virtual void openPreview(const QString &url) const = 0;
    virtual void openWorldFeed(const QString &linkText) const = 0;
    virtual void joinCall(QWidget *context, const QString &callLink, const CallCard &call) const = 0;
    // A tap on a view-once placeholder.
    virtual void openViewOnce(QWidget *context) const = 0;

    // The group-link action row under a message (`messageKey`) with a group or channel link.
    [[nodiscard]] virtual QString groupLinkLabel(const QString &messageKey, const CorvessaChatLinkMatch &match) const = 0;
    [[nodiscard]] virtual bool groupLinkBusy(const QString &messageKey, const CorvessaChatLinkMatch &match) const = 0;
    // Starts finding out what the link leads to, and calls `changed` (until `guard` is gone)
    // whenever the row's label or busy mark changes.
    virtual void watchGroupLink(const QString &messageKey, const CorvessaChatLinkMatch &match, const std::optional<QString> &previewType,
                                QObject *guard, std::function<void()> changed) const = 0;
    virtual void tapGroupLink(QWidget *context, const QString &messageKey, const CorvessaChatLinkMatch &match) const = 0;
};
