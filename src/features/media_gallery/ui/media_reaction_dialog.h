#pragma once

class CentredModal;
class QWidget;

// The six quick reactions in one row over a dark scrim. It closes with the chosen emoji
// (CentredModal::answered with the emoji's text), or with none on a click beside it or Esc.
CentredModal *openMediaReactionDialog(QWidget *context);

namespace MediaReactions {
// "👍", "❤️" (with the emoji presentation selector), "😂", "😮", "😢", "🙏".
inline constexpr const char *kEmoji[] = {"\U0001F44D", "\u2764\uFE0F", "\U0001F602", "\U0001F62E", "\U0001F622", "\U0001F64F"};
} // namespace MediaReactions
