#pragma once

#include <QWidget>

// The floating bar of a minimised call, laid over every page. It stays hidden while no call is
// minimised; the calls feature fills and shows it.
class LiveKitCallOverlay : public QWidget {
    Q_OBJECT
public:
    explicit LiveKitCallOverlay(QWidget *parent = nullptr) : QWidget(parent)
    {
        setObjectName(QStringLiteral("LiveKitCallOverlay"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        hide();
    }
};
