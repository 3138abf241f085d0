#pragma once

#include <QWidget>

class QPushButton;

// The safety advice sheet of a one-to-one chat: the advice and two entries, "Block this person"
// and "Hide this card". It only reports the choice; whoever opened it closes it.
class PeerSafetySheet : public QWidget {
    Q_OBJECT
public:
    explicit PeerSafetySheet(bool dark, QWidget *parent = nullptr);

    [[nodiscard]] QPushButton *blockEntry() const { return _block; }
    [[nodiscard]] QPushButton *hideEntry() const { return _hide; }
    [[nodiscard]] QSize sizeHint() const override;

Q_SIGNALS:
    void blockChosen();
    void hideChosen();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool _dark;
    QPushButton *_block;
    QPushButton *_hide;
};
