#pragma once

#include <QWidget>

class QCheckBox;

// The wallet terms with a box to accept them and a link to the full text. It keeps no state of
// its own: the sheet sets the tick (setAccepted) once the choice is stored, and hears the box
// asked to change (acceptedChanged) and the link clicked (termsLinkClicked).
class VekoTermsAcceptanceCard : public QWidget {
    Q_OBJECT
public:
    VekoTermsAcceptanceCard(bool accepted, bool dark, QWidget *parent = nullptr);

    [[nodiscard]] bool accepted() const;
    void setAccepted(bool accepted);
    [[nodiscard]] QCheckBox *checkBox() const { return _box; }

Q_SIGNALS:
    void acceptedChanged(bool accepted);
    void termsLinkClicked();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QCheckBox *_box;
    bool _dark;
};
