#pragma once

class QWidget;

// Opens the receipt dialog of one message (read, delivered, sent) over `context`.
class MessageInfoOpener {
public:
    virtual ~MessageInfoOpener() = default;
    virtual void showMessageInfo(QWidget *context, qint64 messageId, bool isGroupChat) = 0;
};
