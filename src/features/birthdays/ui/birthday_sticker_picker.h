#pragma once

#include <QImage>
#include <QString>
#include <QStringList>
#include <QWidget>

// The birthday stickers: 24 emoji, four to a row, each drawn in the colour emoji font. A click on
// one asks for it (picked()). Painted as one widget.
class BirthdayStickerGrid : public QWidget {
    Q_OBJECT
public:
    static constexpr int kColumns = 4;
    static constexpr int kGap = 10;
    static constexpr int kInset = 8;

    explicit BirthdayStickerGrid(bool dark, QWidget *parent = nullptr);

    [[nodiscard]] static const QStringList &stickers();
    // The cell of sticker `index` at the current width.
    [[nodiscard]] QRect cellRect(int index) const;
    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    [[nodiscard]] int heightForWidth(int width) const override;
    [[nodiscard]] QSize sizeHint() const override;

Q_SIGNALS:
    void picked(const QString &emoji);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    [[nodiscard]] int cellSide(int width) const;
    [[nodiscard]] int indexAt(QPoint point) const;

    bool _dark;
    int _hovered = -1;
};

// Draws a sticker as a 160 × 160 PNG with a transparent background and writes it to `directory`
// under a name that depends only on the emoji (birthday_sticker_<FNV-1a of its UTF-8>.png), through
// a temporary file that replaces the old one whole. Throws CorvessaException when it cannot.
namespace BirthdayEmojiRenderer {
constexpr int kSide = 160;
[[nodiscard]] QString fileNameFor(const QString &emoji);
[[nodiscard]] QImage render(const QString &emoji);
[[nodiscard]] QString renderToFile(const QString &emoji, const QString &directory);
} // namespace BirthdayEmojiRenderer
