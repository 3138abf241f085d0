#pragma once

#include <QImage>

// A person's picture as avatars show it: scaled to cover a circle `size` logical pixels across
// (the short side fills it, the rest is cropped around the centre) and cut to that circle, on a
// transparent square drawn for `devicePixelRatio`.
[[nodiscard]] QImage circularPicture(const QImage &picture, int size, double devicePixelRatio = 1.0);

// A transparent square `size` logical pixels across, drawn for `devicePixelRatio`: the canvas of
// a round avatar.
[[nodiscard]] QImage transparentSquare(int size, double devicePixelRatio);
