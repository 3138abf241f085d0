#include "features/auth/login_country.h"
#include "features/auth/ui/country_button.h"
#include "features/auth/ui/country_picker_dialog.h"
#include "features/auth/ui/phone_login_screen.h"
#include "features/auth/ui/sign_in_parts.h"
#include "platform/files/fake_url_opener.h"
#include "sign_in_fixture.h"
#include "shell/account_switch.h"
#include "test_registry.h"
#include "utils/platform_file_providers.h"
#include "widgets/centred_modal.h"
#include "widgets/linked_text.h"
#include "widgets/snackbar_helper.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <algorithm>
#include <memory>
#include <utility>

namespace {
// An unknown code gives a default-made LoginCountry instead of failing, so callers must pass a
// code the table holds.
LoginCountry country(const QString &isoCode)
{
    for (const LoginCountry &c : loginCountries())
        if (c.isoCode == isoCode)
            return c;
    return {};
}

// The flag colours `image` holds: strong reds, golds, greens and blues, which neither the
// sign-in page's text, its arrows nor its light backgrounds hold. A colour counts from a few
// pixels on, so the blend at a flag's edge between two others is not taken for a third.
QStringList flagColoursIn(const QImage &image)
{
    int red = 0;
    int gold = 0;
    int green = 0;
    int blue = 0;
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < rgb.height(); ++y)
        for (int x = 0; x < rgb.width(); ++x) {
            const QColor c = rgb.pixelColor(x, y);
            // Each comparison adds 0 or 1. The ranges do not overlap, so a pixel counts for one
            // colour at most: (250, 210, 20) is gold, and its green of 210 keeps it out of red.
            red += c.red() > 160 && c.green() < 80 && c.blue() < 80;
            gold += c.red() > 200 && c.green() > 150 && c.blue() < 90;
            green += c.green() > 80 && c.red() < 60 && c.blue() < 110;
            blue += c.blue() > 120 && c.red() < 60 && c.green() < 140;
        }
    constexpr int kPixels = 4;
    QStringList found;
    // The names come out in this fixed order wherever the colours lie in the picture, so expected
    // lists must be written red, gold, green, blue.
    for (const auto &[name, pixels] : {std::pair{"red", red}, {"gold", gold}, {"green", green}, {"blue", blue}})
        if (pixels >= kPixels)
            found << QString::fromLatin1(name);
    return found;
}

// The first column of `image` holding dark text.
int firstDarkColumn(const QImage &image)
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    // Columns form the outer loop, so the first hit is the leftmost one. Dark means that the
    // strongest channel is below 110, which a deep green such as (0, 107, 60) meets too; the
    // picture passed in should therefore hold no flag yet.
    for (int x = 0; x < rgb.width(); ++x)
        for (int y = 0; y < rgb.height(); ++y)
            if (QColor c = rgb.pixelColor(x, y); std::max({c.red(), c.green(), c.blue()}) < 110)
                return x;
    // No dark pixel at all.
    return -1;
}
} // namespace

class PhoneLoginTest : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<SignInFixture> _f;
    // Set by the link test alone and null in the others. The screen made there uses it, so
    // cleanup() resets the screen first.
    std::unique_ptr<FakeUrlOpener> _opener;
    std::unique_ptr<PhoneLoginScreen> _screen;

    // What the screen shows of `area` of `widget`, with the backgrounds behind it.
    QImage onScreen(QWidget *widget, const QRect &area) const
    {
        // The area is given in the widget's own coordinates and has to be moved into the screen's,
        // since it is the screen that is grabbed.
        return _screen->grab(QRect(widget->mapTo(_screen.get(), area.topLeft()), area.size())).toImage();
    }

    void typeAndContinue(const QString &typed)
    {
        // Lets a test submit twice: the second number replaces the first instead of being added to
        // it.
        _screen->phoneField()->clear();
        QTest::keyClicks(_screen->phoneField(), typed);
        QTest::mouseClick(_screen->continueButton(), Qt::LeftButton);
    }

private Q_SLOTS:
    void init()
    {
        _f = std::make_unique<SignInFixture>();
        _screen = std::make_unique<PhoneLoginScreen>(phoneLoginDeps(_f->container, _f->navigator));
        _screen->resize(900, 760);
        _screen->show();
    }

    void cleanup()
    {
        // The current toast is reached through static calls and not through the screen, so it is
        // removed here; otherwise a later test that expects no toast could find this one.
        SnackbarHelper::removeCurrent();
        _screen.reset();
        _opener.reset();
        _f.reset();
    }

    // The terms and privacy links go to the desktop's browser; when none takes them the user is told.
    // The terms line's links open where they are drawn, also when a narrow window wraps the line
    // (shown whole), the words around them open nothing, and a link the system refuses says so.
    void legalLinksOpenWhereTheyAreDrawn_data()
    {
        QTest::addColumn<int>("screenWidth");
        QTest::addColumn<bool>("wrapped");
        QTest::newRow("one line") << 900 << false;
        QTest::newRow("narrow window") << 440 << true;
    }

    void legalLinksOpenWhereTheyAreDrawn()
    {
        QFETCH(int, screenWidth);
        QFETCH(bool, wrapped);
        // The screen again, handing links to a fake opener.
        _opener = std::make_unique<FakeUrlOpener>();
        // The fixture's dependencies are taken over one by one with only the opener exchanged. A
        // field added to Deps has to be passed on here too.
        const PhoneLoginScreen::Deps deps = phoneLoginDeps(_f->container, _f->navigator);
        _screen = std::make_unique<PhoneLoginScreen>(PhoneLoginScreen::Deps{.theme = deps.theme,
                                                                            .auth = deps.auth,
                                                                            .navigator = deps.navigator,
                                                                            .urlOpener = *_opener,
                                                                            .webOrigin = deps.webOrigin,
                                                                            .qr = deps.qr,
                                                                            .flags = deps.flags});
        _screen->resize(screenWidth, 760);
        _screen->show();
        // The link areas and heights below mean something only once the window is shown and laid
        // out.
        QVERIFY(QTest::qWaitForWindowExposed(_screen.get()));
        FakeUrlOpener *opener = _opener.get();
        auto *terms = _screen->findChild<LinkedText *>();
        QVERIFY(terms);
        QCOMPARE(terms->text(), QStringLiteral("By continuing, you agree to our Terms of Service and Privacy Policy."));
        QCOMPARE(terms->height(), terms->heightForWidth(terms->width()));
        // heightForWidth(-1) serves as the height of the unwrapped line, so a greater height means
        // that the text was wrapped.
        QCOMPARE(terms->height() > terms->heightForWidth(-1), wrapped);

        const QList<QRect> links = terms->linkAreas();
        QCOMPARE(links.size(), 2);
        QTest::mouseMove(terms, links[0].center());
        QTRY_COMPARE(terms->cursor().shape(), Qt::PointingHandCursor);
        QTest::mouseClick(terms, Qt::LeftButton, {}, links[0].center());
        QTest::mouseClick(terms, Qt::LeftButton, {}, links[1].center());
        // Three pixels left of the first link lie plain words. This click must add nothing, which
        // the exact list of two addresses below shows.
        QTest::mouseClick(terms, Qt::LeftButton, {}, QPoint(links[0].left() - 3, links[0].center().y()));
        const QString origin = _f->server.origin();
        QCOMPARE(opener->opened(), (QList<QUrl>{QUrl(origin + QStringLiteral("/terms-of-service")), QUrl(origin + QStringLiteral("/privacy-policy"))}));
        QVERIFY(!SnackbarHelper::activeToast());

        // From here on the opener turns links down, so the same click has to end in a toast naming
        // the full address.
        opener->setRefuse(true);
        QTest::mouseClick(terms, Qt::LeftButton, {}, links[0].center());
        QVERIFY(SnackbarHelper::activeToast());
        QCOMPARE(SnackbarHelper::activeToast()->message(), QStringLiteral("Could not open ") + origin + QStringLiteral("/terms-of-service"));
    }

    // What the field says for typed text and, for a valid number, what is sent.
    void validationAndSubmittedNumber_data()
    {
        // In each row just one of fieldError and submitted is filled: either the text is refused
        // on the spot or a number is sent.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("fieldError");
        QTest::addColumn<QString>("submitted");
        QTest::newRow("empty") << "" << "Please enter your phone number" << "";
        QTest::newRow("0 and eight digits") << "024123456" << "Enter a valid mobile number" << "";
        QTest::newRow("ten digits with 0") << "0241234567" << "" << "0241234567";
        QTest::newRow("nine digits") << "241234567" << "" << "0241234567";
        // The field drops the a, which leaves 241234567; the missing 0 is then put in front,
        // giving 0241234567.
        QTest::newRow("letters dropped") << "24a1234567" << "" << "0241234567";
    }

    void validationAndSubmittedNumber()
    {
        QFETCH(QString, typed);
        QFETCH(QString, fieldError);
        QFETCH(QString, submitted);
        typeAndContinue(typed);
        QCOMPARE(_screen->fieldError()->isVisibleTo(_screen.get()), !fieldError.isEmpty());
        QCOMPARE(_screen->fieldError()->text(), fieldError);
        if (submitted.isEmpty()) {
            QVERIFY(!_screen->isSubmitting());
            // Gives a request that should not exist time to reach the service before the count is
            // taken.
            QTest::qWait(50);
            QCOMPARE(_f->requests("POST", "/auth/phone").size(), 0);
            return;
        }
        // The normalised number is what travels on, not the typed text: 241234567 leads to
        // /verify?phone=0241234567.
        QTRY_COMPARE(_f->navigator.locations, QStringList{"/verify?phone=" + submitted});
        const auto sent = _f->requests("POST", "/auth/phone");
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.first().json().value("phone").toString(), submitted);
    }

    void blankFieldIsEmpty()
    {
        // validatePhone gives no value for a valid number; value_or turns that into an empty text,
        // so the comparison would fail rather than read a missing value. Blanks count as an empty
        // field, not as a malformed number.
        QCOMPARE(_screen->validatePhone("   ").value_or(QString()), QStringLiteral("Please enter your phone number"));
    }

    void secondPressDuringRequestOnlyLogs()
    {
        // Holds the answer back for 300 ms, so the first request is still open when submit() is
        // called again.
        _f->server.delay("POST", "/api/v1/auth/phone", 300);
        QTest::keyClicks(_screen->phoneField(), "0241234567");
        _screen->submit();
        QVERIFY(_screen->isSubmitting());
        QVERIFY(!_screen->continueButton()->isEnabled());
        QVERIFY(!_screen->qrButton()->isEnabled());
        QTest::ignoreMessage(QtDebugMsg, "🔵 Already submitting, ignoring duplicate call");
        // Called directly, because the disabled button would swallow a click and the guard inside
        // submit() would go untested.
        _screen->submit();
        QTRY_COMPARE(_f->navigator.locations.size(), 1);
        QCOMPARE(_f->requests("POST", "/auth/phone").size(), 1);
    }

    void failedRequestStaysWithError_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QJsonObject>("body");
        QTest::addColumn<QString>("shown");
        // For a 429 the service's own message is shown, with a fixed text when it sends none. For
        // a 500 the message is not shown: "boom" must not reach the user.
        QTest::newRow("429 with message") << 429 << QJsonObject{{"message", "Slow down, please"}} << "Slow down, please";
        QTest::newRow("429 empty") << 429 << QJsonObject{} << "Too many OTP requests. Please wait a few minutes before trying again.";
        QTest::newRow("500") << 500 << QJsonObject{{"message", "boom"}} << "Server error. Please try again later.";
    }

    void failedRequestStaysWithError()
    {
        QFETCH(int, status);
        QFETCH(QJsonObject, body);
        QFETCH(QString, shown);
        _f->server.failWith("POST", "/api/v1/auth/phone", status, body);
        typeAndContinue("0241234567");
        QTRY_VERIFY(!_screen->isSubmitting());
        QVERIFY(_screen->errorBox()->isVisibleTo(_screen.get()));
        QCOMPARE(_screen->errorBox()->text(), shown);
        QVERIFY(_screen->continueButton()->isEnabled());
        // The number was not accepted, so the user stays here, with the button enabled for another
        // try.
        QVERIFY(_f->navigator.locations.isEmpty());
    }

    // The error box remembers its height at each width; a longer error after a short one must
    // still be shown whole, not cut to the first one's lines.
    void aLongerErrorIsShownWhole()
    {
        const QString longMessage = QStringLiteral("Too many attempts from this number in a short time. Please wait a few minutes, "
                                                   "check the number you typed and try again, or sign in with the QR code from a "
                                                   "phone that is already signed in.");
        // The 500 comes first for its short fixed text, which makes the box work out and keep a
        // height for this width.
        _f->server.failWith("POST", "/api/v1/auth/phone", 500, QJsonObject{});
        typeAndContinue("0241234567");
        QTRY_VERIFY(!_screen->isSubmitting());
        ErrorBox *box = _screen->errorBox();
        QTRY_VERIFY(box->isVisible());
        const int shortHeight = box->height();
        // Replaces the answer for the same path, so the second press brings the long text into the
        // same box at the same width.
        _f->server.failWith("POST", "/api/v1/auth/phone", 429, QJsonObject{{"message", longMessage}});
        typeAndContinue("0241234567");
        QTRY_COMPARE(box->text(), longMessage);
        // A plain label with the same text, font, margins and wrapping serves as the measure: it
        // has no remembered height, so it tells how much room the text really needs.
        QLabel plain(longMessage);
        plain.setWordWrap(true);
        plain.setFont(box->font());
        plain.setContentsMargins(box->contentsMargins());
        QTRY_VERIFY(box->height() >= plain.heightForWidth(box->width()));
        QVERIFY(box->height() > shortHeight);
    }

    void unsupportedCountryKeepsGhana()
    {
        _screen->showCountryPicker();
        CountryPickerDialog *picker = _screen->countryPicker();
        QVERIFY(picker);
        QTest::keyClicks(picker->searchField(), "nigeria");
        QCOMPARE(codesOf(picker->listed()), QStringList{"NG"});
        // Picks the first listed row, which the search has narrowed down to Nigeria.
        picker->choose(0);
        QVERIFY(!picker->isVisible());
        ToastPill *toast = SnackbarHelper::activeToast();
        QVERIFY(toast);
        QCOMPARE(toast->message(), QStringLiteral("Nigeria is not supported yet"));
        // The picker closes as after a valid choice, but the selection, the dial code and the
        // spoken flag must all remain Ghana's.
        QCOMPARE(_screen->selectedCountry().isoCode, QStringLiteral("GH"));
        QVERIFY(_screen->countryButton()->text().contains("+233"));
        QVERIFY(_screen->countryButton()->accessibleName().contains(country("GH").flag));
    }

    // The flag is a picture drawn off the UI thread, so the first frame opens no emoji font: the
    // first paint leaves the flag's place empty, the flag comes soon after, and the code and the
    // arrow beside it do not move. Screen readers hear the flag and the code all along.
    void flagComesAfterTheFirstPaintInItsOwnPlace()
    {
        CountryButton *button = _screen->countryButton();
        QCOMPARE(button->accessibleName(), country("GH").flag + QStringLiteral("  +233"));
        const auto grabButton = [&] { return onScreen(button, button->rect()); };
        const QImage first = grabButton();
        // Grabbed before the test lets the event loop run, so a flag finished on another thread
        // cannot have been delivered yet.
        QCOMPARE(flagColoursIn(first), QStringList{});
        // With no flag in the picture, the first dark column is where the dial code begins. It
        // must lie right of 0, as the flag's empty place comes before it.
        const int codeStart = firstDarkColumn(first);
        QVERIFY(codeStart > 0);
        // The button is grabbed anew at each try, until the flag shows up.
        QTRY_COMPARE(flagColoursIn(grabButton()), (QStringList{"red", "gold", "green"}));
        // Cuts off all that lies left of the code, so the flag's arrival does not count as a
        // difference. What remains must match the first picture pixel by pixel; a shift by one
        // column would fail.
        const auto codeAndArrow = [codeStart](const QImage &button) { return button.copy(codeStart, 0, button.width() - codeStart, button.height()); };
        QCOMPARE(codeAndArrow(grabButton()), codeAndArrow(first));
        QCOMPARE(button->accessibleName(), country("GH").flag + QStringLiteral("  +233"));
    }

    // The picker's rows draw their flags from the same pictures, each once it is drawn.
    void pickerRowsShowTheirFlags_data()
    {
        QTest::addColumn<QString>("search");
        QTest::addColumn<QStringList>("colours");
        // The selected row is drawn with its own background, which must not hide the flag's
        // colours or add any.
        QTest::newRow("Ghana, selected") << "ghana" << QStringList{"red", "gold", "green"};
        QTest::newRow("Sweden") << "sweden" << QStringList{"gold", "blue"};
    }
    void pickerRowsShowTheirFlags()
    {
        QFETCH(QString, search);
        QFETCH(QStringList, colours);
        _screen->showCountryPicker();
        CountryPickerDialog *picker = _screen->countryPicker();
        QTest::keyClicks(picker->searchField(), search);
        // One row must be left, since the picture is taken of item 0.
        QCOMPARE(picker->list()->count(), 1);
        const QRect row = picker->list()->visualItemRect(picker->list()->item(0));
        // Row areas are in the viewport's coordinates, so the viewport is grabbed, not the list
        // around it.
        QTRY_COMPARE(flagColoursIn(onScreen(picker->list()->viewport(), row)), colours);
    }

    void pickerSearch_data()
    {
        QTest::addColumn<QString>("search");
        QTest::addColumn<QStringList>("codes");
        // The text matches the start of +233, +237 and +234. Ghana stays at the top, as in the
        // unfiltered list, whatever the search.
        QTest::newRow("dial code") << "+23" << QStringList{"GH", "CM", "NG"};
        // Ghana matches by name and by code, Afghanistan by the "gh" inside its name, so a match
        // need not be at the start.
        QTest::newRow("name and code") << "gh" << QStringList{"GH", "AF"};
        QTest::newRow("trimmed, any case") << "  DENM " << QStringList{"DK"};
        QTest::newRow("nothing") << "zzz" << QStringList{};
    }

    void pickerSearch()
    {
        QFETCH(QString, search);
        QFETCH(QStringList, codes);
        _screen->showCountryPicker();
        CountryPickerDialog *picker = _screen->countryPicker();
        // Inside the window, in the shared centred modal: a 420-wide card under "Select country".
        CentredModal *modal = CentredModal::enclosing(picker);
        QVERIFY(modal);
        QCOMPARE(modal->parentWidget(), _screen.get());
        QVERIFY(!picker->isWindow());
        QCOMPARE(modal->content()->width(), 420);
        QCOMPARE(modal->content()->findChild<QLabel *>("modalTitle")->text(), QStringLiteral("Select country"));
        // The search field has the focus from the start, so the user can type without clicking
        // first.
        QCOMPARE(_screen->focusWidget(), picker->searchField());
        QCOMPARE(picker->list()->count(), 122);
        QTest::keyClicks(picker->searchField(), search);
        QCOMPARE(codesOf(picker->listed()), codes);
        QCOMPARE(picker->list()->count(), codes.size());
        // An emptied search must bring back the whole table, not go on filtering the last result.
        picker->searchField()->clear();
        QCOMPARE(picker->list()->count(), 122);
        modal->dismiss();
        // The picker goes away some time after the dismissal, hence the polling until the screen
        // no longer hands one out.
        QTRY_VERIFY(!_screen->countryPicker());
    }

    void choosingGhanaKeepsIt()
    {
        _screen->showCountryPicker();
        CountryPickerDialog *picker = _screen->countryPicker();
        QTest::keyClicks(picker->searchField(), "ghana");
        const QRect row = picker->list()->visualItemRect(picker->list()->item(0));
        // Clicks the row itself, where the Nigeria test calls choose(), so this also covers the
        // way from the mouse to the choice. The viewport is the widget that receives clicks on
        // rows.
        QTest::mouseClick(picker->list()->viewport(), Qt::LeftButton, {}, row.center());
        QVERIFY(!picker->isVisible());
        QCOMPARE(_screen->selectedCountry().isoCode, QStringLiteral("GH"));
        // A supported country is taken without a word; the toast is for refused ones.
        QVERIFY(!SnackbarHelper::activeToast());
    }
};

CORVESSA_TEST(PhoneLoginTest)
#include "tst_phone_login.moc"
