#pragma once

#include <QString>

struct ThemeData;

// The program's one look for scroll bars in a theme: a thin rounded handle on a clear track, no
// arrow buttons. DesktopTheme sets it on the whole application, so every list and page shares it.
[[nodiscard]] QString scrollBarStyleSheet(const ThemeData &theme);
