#pragma once

#include "widgets/desktop_typography.h"

#include <QColor>
#include <QFont>

// The chat palette and the measures of a message bubble, for one theme. Paint code reads these
// and nothing else, so one look lives in one place.
struct MessageBubbleStyle {
    bool dark = false;

    // Palette.
    QColor accent;           // links, selection, own quote bar
    QColor bodyText;
    QColor mutedText;        // others' meta row, sender of a channel post
    QColor ownBubble;
    QColor otherBubble;
    QColor readTicks;
    QColor failedMark;
    QColor chipBackground;   // reaction chips
    QColor systemPill;
    QColor systemText;
    QColor deletedOwn;
    QColor deletedOther;
    QColor selectedTintOwn;
    QColor selectedTintOther;
    QColor circleBorderOwn;
    QColor circleBorderOther;
    QColor quoteBackground;
    QColor quoteText;
    QColor stripBackground;
    QColor ownStripAccent;   // reference strips above the user's own messages
    QColor stripLine;
    QColor surfaceHighest;   // quote picture placeholder
    QColor onSurfaceVariant;
    QColor shadow;           // transparent in the dark theme: no shadow there

    // Own messages' meta row is lighter in the dark theme.
    [[nodiscard]] QColor metaColor(bool mine) const { return mine && dark ? QColor::fromRgba(0xA6E9EDEF) : mutedText; }
    [[nodiscard]] QColor bubbleColor(bool mine) const { return mine ? ownBubble : otherBubble; }

    // Measures (px).
    static constexpr double kSideMargin = 8;
    static constexpr double kPaddingH = 12;
    static constexpr double kPaddingV = 8;
    static constexpr double kSenderAvatar = 24;
    static constexpr double kSenderGap = 6;
    static constexpr double kSenderBelow = 4;
    static constexpr double kQuoteBelow = 6;
    static constexpr double kRichGap = 8;
    static constexpr double kMetaAbove = 4;
    static constexpr double kInlineMetaGap = 8;
    static constexpr double kStripBelow = 4;
    static constexpr double kReactionsTop = 4;
    static constexpr double kReactionsFar = 45;
    static constexpr double kReactionsNear = 12;
    static constexpr double kReactionSpacing = 4;
    static constexpr double kChipPadH = 6;
    static constexpr double kChipPadV = 2;
    static constexpr double kChipRadius = 12;
    static constexpr double kIndicatorInset = 4;
    static constexpr double kSelectionCircle = 20;
    static constexpr double kTickSize = 14;
    static constexpr double kQuoteThumb = 40;
    static constexpr int kQuoteDecode = 120;

    // Fonts.
    QFont body;
    QFont meta;
    QFont edited;
    QFont senderName;
    QFont quoteName;
    QFont quoteBody;
    QFont stripTitle;
    QFont stripLineFont;
    QFont reaction;
    QFont deleted;
    QFont system;
    QFont readMore;
    double bodyLineHeight = 0;
    double systemLineHeight = 0;

    [[nodiscard]] static const MessageBubbleStyle &forTheme(bool dark);
};
