#pragma once

#include "features/auth/login_country.h"

#include <QToolButton>

class FlagPictures;

// The sign-in screen's country button: the country's flag, its dial code and a drop-down arrow
// (the button's icon). The flag is a picture from FlagPictures; until it is drawn its place stays
// empty, so neither the code nor the arrow moves when it comes. Screen readers hear the flag and
// the code. `flags` outlives the button.
class CountryButton : public QToolButton {
    Q_OBJECT
public:
    explicit CountryButton(FlagPictures &flags, QWidget *parent = nullptr);

    void setCountry(const LoginCountry &country);

    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    [[nodiscard]] QSize flagBox() const;
    // What the flag takes before the code: its box and the gap after it.
    [[nodiscard]] int flagSpace() const;

    FlagPictures &_flags;
    QString _flag;
};
