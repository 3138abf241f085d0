#pragma once

#include "core/models/user.h"
#include "widgets/history/history_item.h"

#include <QRectF>
#include <QStringList>

#include <functional>
#include <optional>

// What the peer card shows.
struct ChatPeerCardInputs {
    User user;
    std::optional<QString> username;
    bool isContact = false;
    int commonGroupCount = 0;
    QStringList commonGroupNames; // may be shorter than the count
    bool isLoading = false;       // the profile is being fetched
};

// What the user can do on the card; the view owns every effect. Without `onAddToContacts` the
// card offers no such button.
struct ChatPeerCardCallbacks {
    std::function<void()> onSafetyTools;
    std::function<void()> onBlock;
    std::function<void()> onAddToContacts;
    std::function<void()> onTap;
};

// The card at the top of a one-to-one history that says who the peer is: avatar, name or
// username, the phone number's country, whether the peer is a contact, the groups in common,
// and the safety actions. A painted history row like the bubbles.
class ChatPeerCardItem final : public HistoryItem {
public:
    static inline const QString kAnchorKey = QStringLiteral("peer-card");
    static constexpr int kMaxCardWidth = 460;

    ChatPeerCardItem(ChatPeerCardInputs inputs, ChatPeerCardCallbacks callbacks);

    // "No common groups", "1 group in common: Book club", "1 group in common", "3 groups in common".
    [[nodiscard]] static QString commonGroupsText(int count, const QStringList &names);
    // The name line: "@user" (with a single leading "@") when there is a username, else the name.
    [[nodiscard]] QString titleText() const;
    [[nodiscard]] QString infoText() const;
    // What a screen reader says for the card: where the phone number comes from.
    [[nodiscard]] QString accessibleName() const;
    [[nodiscard]] bool showsAddToContacts() const { return !_in.isContact && _callbacks.onAddToContacts; }
    // Where the named button sits (row coordinates, after a layout): "safety", "add", "block".
    [[nodiscard]] QRectF buttonRect(const QString &name) const;

    [[nodiscard]] QString anchorKey() const override { return kAnchorKey; }
    void paint(QPainter &painter, const HistoryPaintContext &context) const override;
    [[nodiscard]] HistoryHit hitTest(QPointF pos, bool hovered) const override;
    [[nodiscard]] QRectF bubbleRect() const override { return _card; }
    void activate(const HistoryHit &hit) override;

protected:
    int layout(int width) override;

private:
    [[nodiscard]] QString displayName() const;

    ChatPeerCardInputs _in;
    ChatPeerCardCallbacks _callbacks;
    QRectF _card;
    QRectF _avatar;
    QRectF _title;
    QRectF _subtitle;
    QRectF _info;
    QRectF _safety;
    QRectF _add;
    QRectF _block;
};
