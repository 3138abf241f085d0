#pragma once

#include "core/models/message.h"

#include <QHash>
#include <QString>

#include <functional>
#include <memory>

class MessageCardPiece;
class MessageCardTaps;

// The card kinds whose pieces their own feature builds: the history asks the registry instead of
// knowing those features. A kind nobody registered falls back to what the history shows without
// it (a poll shows its text, a call shows no card).
namespace MessageCardKind {
inline const QString poll = QStringLiteral("poll");
inline const QString call = QStringLiteral("call");
} // namespace MessageCardKind

class MessageCardRegistry {
public:
    // Where the card is shown.
    struct Context {
        const Message *message = nullptr;
        bool isMine = false;
        bool isGroupChat = false;
        const MessageCardTaps *taps = nullptr; // where the card's taps go; null: nowhere
    };
    // Null when the feature has no piece for this message.
    using Factory = std::function<std::unique_ptr<MessageCardPiece>(const Context &)>;

    // A later factory for the same kind replaces the earlier one.
    void add(const QString &kind, Factory factory) { _factories.insert(kind, std::move(factory)); }
    // The kind's piece for the message; null when the kind is not registered or declines.
    [[nodiscard]] std::unique_ptr<MessageCardPiece> make(const QString &kind, const Context &context) const;

private:
    QHash<QString, Factory> _factories;
};
