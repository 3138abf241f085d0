#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

// The card above the in-call controls that shows the other side's request to switch to video,
// with "Decline" and "Accept". The screen fills in the name and wires the buttons.
class VideoUpgradeBanner : public QWidget {
    Q_OBJECT
public:
    explicit VideoUpgradeBanner(QWidget *parent = nullptr);

    // "<name> wants to switch to video".
    void setRequester(const QString &name);
    [[nodiscard]] QString line() const;
    [[nodiscard]] QPushButton *acceptButton() const { return _accept; }
    [[nodiscard]] QPushButton *declineButton() const { return _decline; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QLabel *_line;
    QPushButton *_decline;
    QPushButton *_accept;
};
