#pragma once

#include <QVariant>
#include <QWidget>

// The first-use introduction to locked chats: Continue answers true, the close button false.
class HiddenChatIntroSheet : public QWidget {
    Q_OBJECT
public:
    explicit HiddenChatIntroSheet(QWidget *parent = nullptr);

Q_SIGNALS:
    void answered(bool accepted);
};
