#pragma once

class QWidget;

// View-once media open only in the mobile app: the message bubble says so instead of opening them.
void showViewOnceUnavailableOnDesktop(QWidget *context);
