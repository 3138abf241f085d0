#pragma once

#include "features/birthdays/birthday_summary.h"

#include <QWidget>

class QLabel;

// The birthday line above the chat list: a cake, the summary's banner title and subtitle, and a
// dismiss button. It shows only while the summary asks for a banner and has a title. A click on
// it asks to open the celebrants (opened()); the button asks to dismiss (dismissed()).
class BirthdayChatBanner : public QWidget {
    Q_OBJECT
public:
    explicit BirthdayChatBanner(bool dark, QWidget *parent = nullptr);
    void setSummary(const BirthdaySummary &summary);

Q_SIGNALS:
    void opened();
    void dismissed();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    bool _dark;
    QLabel *_title;
    QLabel *_subtitle;
};
