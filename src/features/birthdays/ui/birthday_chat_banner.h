#pragma once

#include "features/birthdays/birthday_summary.h"

#include <QWidget>

#include <optional>

class QHBoxLayout;
class QLabel;

// The birthday notice above the chat list: up to three faces (or a cake), the summary's title with
// its first "birthday" emphasised, the subtitle, and a dismiss button. It shows only while the
// summary asks for a banner and has a title, and keeps no state of its own. A click on it asks to
// open the celebrants (opened()); the button asks to dismiss (dismissed()).
class BirthdayChatBanner : public QWidget {
    Q_OBJECT
public:
    static constexpr int kFace = 36;
    static constexpr int kFaceStep = 22;
    static constexpr QRgb kAccent = 0xFF008069;

    explicit BirthdayChatBanner(bool dark, QWidget *parent = nullptr);
    void setSummary(const BirthdaySummary &summary);

    // Where the word "birthday" starts in `title`, in any letter case; none without it. The title
    // is searched as it is, so a letter whose lower case is longer ("İ") moves nothing.
    [[nodiscard]] static std::optional<qsizetype> emphasisAt(const QString &title);
    // The title as rich text: the first "birthday" bold in the accent colour, as written.
    [[nodiscard]] static QString titleHtml(const QString &title);
    // The width of the faces for `people` of them (at most three count): 36, 58, 80; 44 for the cake.
    [[nodiscard]] static int stackWidth(int people);

    [[nodiscard]] QWidget *avatarStack() const { return _stack; }
    [[nodiscard]] QLabel *titleLabel() const { return _title; }
    [[nodiscard]] QLabel *subtitleLabel() const { return _subtitle; }

Q_SIGNALS:
    void opened();
    void dismissed();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void showFaces(const BirthdaySummary &summary);

    bool _dark;
    QHBoxLayout *_row;
    QWidget *_stack = nullptr;
    QLabel *_title;
    QLabel *_subtitle;
};
