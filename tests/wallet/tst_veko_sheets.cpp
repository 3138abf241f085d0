// The wallet and send sheets against the stand-in: what they show, what the terms gate, what a
// send or a purchase moves (once, even when its answer is lost), and the toasts the user reads.
#include "app/composition/wallet_providers.h"
#include "core/providers/core_providers.h"
#include "core/session/session_keys.h"
#include "features/wallet/ui/veko_send_coins_sheet.h"
#include "features/wallet/ui/veko_sheet_parts.h"
#include "features/wallet/ui/veko_terms_acceptance_card.h"
#include "features/wallet/ui/veko_wallet_sheet.h"
#include "features/wallet/veko_providers.h"
#include "stand_api_fixture.h"
#include "test_registry.h"
#include "theme_rows.h"
#include "widgets/centred_modal.h"
#include "widgets/snackbar_helper.h"
#include "widgets/toast_pill.h"

#include <QCheckBox>
#include <QJsonDocument>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

namespace {

constexpr qint64 kSender = 1;
constexpr qint64 kReceiver = 2;

struct SheetFixture : StandApiFixture {
    ProviderContainer container;
    QWidget window;

    SheetFixture()
    {
        QVERIFY(start());
        sandbox.env().loadFromText(server.envFileText());
        await(api->saveToken(server.world().issueToken(kSender)));
        sandbox.install(container);
        container.overrideWithValue(apiServiceProvider, *api);
        sandbox.prefs().setInt(SessionKeys::userId, kSender);
        window.resize(900, 760);
        window.show();
    }
    ~SheetFixture() { SnackbarHelper::removeCurrent(); }

    void acceptTerms() { sandbox.prefs().setBool(QStringLiteral("veko_wallet_terms_accepted_v1_1"), true); }
    VekoSendCoinsSheet *openSend(bool gift, std::optional<qint64> to, std::optional<QString> name)
    {
        auto *sheet = new VekoSendCoinsSheet(vekoSheetDeps(container), gift, to, std::move(name), false);
        openSheet(sheet, 0.7);
        return sheet;
    }
    VekoWalletSheet *openWallet(std::optional<qint64> to = std::nullopt, std::optional<QString> name = std::nullopt)
    {
        container.read(walletSheetOpenerProvider).openVekoWallet(&window, to, name.value_or(QString()));
        return qobject_cast<VekoWalletSheet *>(topSheet());
    }
    void openSheet(QWidget *content, double fraction) { VekoSheetParts::open(&window, content, fraction, false); }
    QWidget *topSheet()
    {
        CentredModal *modal = CentredModal::topOf(&window);
        if (!modal)
            return nullptr;
        const QList<QWidget *> found = modal->findChildren<QWidget *>();
        for (QWidget *w : found)
            if (qobject_cast<VekoWalletSheet *>(w) || qobject_cast<VekoSendCoinsSheet *>(w))
                return w;
        return nullptr;
    }
    static QString toast() { return SnackbarHelper::activeToast() ? SnackbarHelper::activeToast()->message() : QString(); }
    qint64 coinsOf(qint64 user) { return server.world().veko.balanceOf(user); }
    int coinCards()
    {
        int cards = 0;
        for (const auto &message : server.world().chats().conversationBetween(kSender, kReceiver).messages)
            cards += message.type == QStringLiteral("veko_transfer") ? 1 : 0;
        return cards;
    }
};

} // namespace

class VekoSheetsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void cleanup() { SnackbarHelper::removeCurrent(); }

    // The balance and the packs as the service has them; buying waits for the terms, then
    // credits the pack once.
    void walletSheetBuysAPack()
    {
        SheetFixture f;
        VekoWalletSheet *sheet = f.openWallet(kReceiver, QStringLiteral("Ben Sample"));
        QVERIFY(sheet);
        QTRY_COMPARE(sheet->balanceText(), QStringLiteral("2.5K"));
        QTRY_COMPARE(sheet->packTexts(), (QStringList{QStringLiteral("100 coins | GHS 5.00"), QStringLiteral("500 coins | GHS 12.50 · +50 bonus"),
                                                      QStringLiteral("1.5K coins | GHS 40.00 · +200 bonus")}));
        for (QPushButton *buy : sheet->buyButtons())
            QVERIFY(!buy->isEnabled());
        sheet->sendButton()->click();
        QCOMPARE(SheetFixture::toast(), QStringLiteral("Please accept the Veko Wallet terms first"));
        QCOMPARE(f.topSheet(), sheet);

        sheet->termsCard()->checkBox()->click();
        QVERIFY(sheet->termsCard()->accepted());
        QCOMPARE(f.sandbox.prefs().getBool(QStringLiteral("veko_wallet_terms_accepted_v1_1")), std::optional<bool>(true));
        QTRY_VERIFY(sheet->buyButtons().value(1) && sheet->buyButtons().value(1)->isEnabled());
        sheet->buyButtons().at(1)->click();
        QTRY_COMPARE(SheetFixture::toast(), QStringLiteral("Coins purchased successfully"));
        QTRY_COMPARE(sheet->balanceText(), QStringLiteral("3.1K"));
        QCOMPARE(f.coinsOf(kSender), StandVeko::kStartingCoins + 550);
        QCOMPARE(f.server.requestsTo(QStringLiteral("POST"), QStringLiteral("/api/v1/veko/purchase/initiate")).size(), 1);
    }

    // One failed load is not the balance: the sheet says it does not know, and the next sheet
    // asks again.
    void failedWalletLoadsAgainOnOpen()
    {
        SheetFixture f;
        f.server.failWith(QStringLiteral("GET"), QStringLiteral("/api/v1/veko/wallet"), 503);
        VekoWalletSheet *first = f.openWallet();
        QTRY_COMPARE(first->balanceText(), QStringLiteral("—"));
        CentredModal::topOf(&f.window)->dismiss();
        f.server.clearOverrides();
        VekoWalletSheet *second = f.openWallet();
        QTRY_COMPARE(second->balanceText(), QStringLiteral("2.5K"));
    }

    void canSend_data()
    {
        QTest::addColumn<bool>("terms");
        QTest::addColumn<bool>("recipient");
        QTest::addColumn<QString>("amount");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("all there") << true << true << QStringLiteral("25") << true;
        QTest::newRow("no terms") << false << true << QStringLiteral("25") << false;
        QTest::newRow("no recipient") << true << false << QStringLiteral("25") << false;
        QTest::newRow("zero") << true << true << QStringLiteral("0") << false;
        QTest::newRow("empty") << true << true << QString() << false;
        QTest::newRow("forty digits") << true << true << QStringLiteral("1234567890123456789012345678901234567890") << false;
    }
    void canSend()
    {
        QFETCH(bool, terms);
        QFETCH(bool, recipient);
        QFETCH(QString, amount);
        QFETCH(bool, enabled);
        SheetFixture f;
        if (terms)
            f.acceptTerms();
        VekoSendCoinsSheet *sheet = f.openSend(false, recipient ? std::optional<qint64>(kReceiver) : std::nullopt, QStringLiteral("Ben Sample"));
        sheet->amountField()->setText(amount);
        QCOMPARE(sheet->sendButton()->isEnabled(), enabled);
        QCOMPARE(sheet->canSend(), enabled);
    }

    void chips()
    {
        SheetFixture f;
        VekoSendCoinsSheet *sheet = f.openSend(false, kReceiver, QStringLiteral("Ben Sample"));
        sheet->chips().at(3)->click();
        QCOMPARE(sheet->amountField()->text(), QStringLiteral("500"));
        QList<bool> checked;
        for (QPushButton *chip : sheet->chips())
            checked.append(chip->isChecked());
        QCOMPARE(checked, (QList<bool>{false, false, false, true, false}));
        sheet->amountField()->setText(QStringLiteral("0500"));
        for (QPushButton *chip : sheet->chips())
            QVERIFY(!chip->isChecked());
        QCOMPARE(sheet->recipientText(), QStringLiteral("Ben Sample"));
        QVERIFY(sheet->clearRecipientButton()->isHidden());
    }

    // The search lists directory entries; the coins go to the person's user id, not to the entry.
    void searchPicksTheContactsUser()
    {
        SheetFixture f;
        f.acceptTerms();
        VekoSendCoinsSheet *sheet = f.openSend(false, std::nullopt, std::nullopt);
        sheet->searchField()->setText(QStringLiteral("B"));
        QTest::qWait(50);
        QVERIFY(f.server.requestsTo(QStringLiteral("GET"), QStringLiteral("/api/v1/contacts")).isEmpty());
        sheet->searchField()->setText(QStringLiteral("Be"));
        QTRY_COMPARE(sheet->results()->count(), 1);
        const StandRequest request = f.server.requestsTo(QStringLiteral("GET"), QStringLiteral("/api/v1/contacts")).constFirst();
        QCOMPARE(request.query.queryItemValue(QStringLiteral("search")), QStringLiteral("Be"));
        QCOMPARE(request.query.queryItemValue(QStringLiteral("limit")), QStringLiteral("10"));
        QVERIFY(sheet->results()->item(0)->text().startsWith(QStringLiteral("Ben Sample")));
        Q_EMIT sheet->results()->itemClicked(sheet->results()->item(0));
        QCOMPARE(sheet->recipientUserId(), std::optional<qint64>(kReceiver));
        QVERIFY(sheet->searchField()->text().isEmpty());
        QVERIFY(!sheet->clearRecipientButton()->isHidden());
        sheet->clearRecipientButton()->click();
        QCOMPARE(sheet->recipientUserId(), std::nullopt);
    }

    // Transfer 500 whose answer comes too late: the user is told the outcome is unknown; trying
    // again settles it, and the coins moved once with one card in the chat.
    void lostAnswerThenRetrySendsOnce()
    {
        SheetFixture f;
        f.acceptTerms();
        VekoSendCoinsSheet *sheet = f.openSend(false, kReceiver, QStringLiteral("Ben Sample"));
        QTRY_COMPARE(sheet->balanceText(), QStringLiteral("🪙 Balance: 2.5K coins"));
        sheet->amountField()->setText(QStringLiteral("500"));
        f.server.delay(QStringLiteral("POST"), QStringLiteral("/api/v1/veko/transfer"), 600'000);
        sheet->sendButton()->click();
        QVERIFY(sheet->isSending());
        QVERIFY(!sheet->sendButton()->isEnabled());
        QTRY_COMPARE(f.coinsOf(kReceiver), StandVeko::kStartingCoins + 500);
        f.sandbox.clock().advance(31'000);
        QTRY_VERIFY(SheetFixture::toast().startsWith(QStringLiteral("No answer from the service")));
        QCOMPARE(f.topSheet(), sheet);
        QTRY_COMPARE(sheet->balanceText(), QStringLiteral("🪙 Balance: 2.0K coins"));

        f.server.clearOverrides();
        sheet->sendButton()->click();
        QTRY_COMPARE(SheetFixture::toast(), QStringLiteral("500 coins sent to Ben Sample!"));
        QTRY_VERIFY(!f.topSheet());
        QCOMPARE(f.coinsOf(kSender), StandVeko::kStartingCoins - 500);
        QCOMPARE(f.coinCards(), 1);
    }

    void failureTexts_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("toast");
        QTest::newRow("coins") << 422 << QByteArray(R"({"message":"No","error_code":"INSUFFICIENT_BALANCE"})")
                               << QStringLiteral("Insufficient coin balance. You don't have enough Veko Coins.");
        QTest::newRow("payment wallet") << 422 << QByteArray(R"({"message":"No","error_code":"INSUFFICIENT_QWN_BALANCE"})")
                                        << QStringLiteral("Insufficient coin balance. You don't have enough Veko Coins.");
        QTest::newRow("self") << 422 << QByteArray(R"({"message":"No","error_code":"SELF_TRANSFER"})") << QStringLiteral("You cannot send coins to yourself.");
        QTest::newRow("service message") << 403 << QByteArray(R"({"message":"Wallet frozen"})") << QStringLiteral("Wallet frozen");
        QTest::newRow("html") << 500 << QByteArray("<html>oops</html>") << QStringLiteral("An error occurred");
    }
    void failureTexts()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, toast);
        SheetFixture f;
        f.acceptTerms();
        f.server.overrideRoute(QStringLiteral("POST"), QStringLiteral("/api/v1/veko/transfer"), [=](const StandRequest &) {
            return StandResponse{status, body, body.startsWith('<') ? QByteArray("text/html") : QByteArray("application/json"), {}, StandResponse::Delivery::Answer};
        });
        VekoSendCoinsSheet *sheet = f.openSend(false, kReceiver, QStringLiteral("Ben Sample"));
        sheet->amountField()->setText(QStringLiteral("50"));
        sheet->noteField()->setPlainText(QStringLiteral("for lunch"));
        sheet->sendButton()->click();
        QTRY_COMPARE(SheetFixture::toast(), toast);
        QCOMPARE(f.topSheet(), sheet);
        QTRY_VERIFY(sheet->sendButton()->isEnabled());
        QCOMPARE(sheet->noteField()->toPlainText(), QStringLiteral("for lunch"));
    }

    // Gift mode: the gift request, and a name that never came reads "Unknown".
    void giftWithoutName()
    {
        SheetFixture f;
        f.acceptTerms();
        VekoSendCoinsSheet *sheet = f.openSend(true, kReceiver, std::nullopt);
        QCOMPARE(sheet->recipientText(), QStringLiteral("Unknown"));
        QVERIFY(sheet->sendButton()->text().contains(QStringLiteral("Send Gift")));
        sheet->chips().at(1)->click();
        sheet->sendButton()->click();
        QTRY_COMPARE(SheetFixture::toast(), QStringLiteral("Gift of 50 coins sent to Unknown!"));
        const QList<StandRequest> gifts = f.server.requestsTo(QStringLiteral("POST"), QStringLiteral("/api/v1/veko/gift"));
        QCOMPARE(gifts.size(), 1);
        const QJsonObject body = QJsonDocument::fromJson(gifts.first().body).object();
        QCOMPARE(body.value(QStringLiteral("to_user_id")).toInteger(), kReceiver);
        QVERIFY(!body.contains(QStringLiteral("note")));
        QCOMPARE(f.coinsOf(kReceiver), StandVeko::kStartingCoins + 50);
    }

    void pictures_data() { addThemeRows(); }
    void pictures()
    {
        const ThemeRow theme = useThemeRow();
        SheetFixture f;
        f.acceptTerms();
        VekoWalletSheet *wallet = f.openWallet(kReceiver, QStringLiteral("Ben Sample"));
        QTRY_COMPARE(wallet->packTexts().size(), 3);
        QTRY_COMPARE(wallet->balanceText(), QStringLiteral("2.5K"));
        QTest::qWait(30);
        saveScreenshot(&f.window, theme.picture(QStringLiteral("veko_wallet_sheet")));
        CentredModal::topOf(&f.window)->dismiss();
        for (const bool gift : {false, true}) {
            auto *send = new VekoSendCoinsSheet(vekoSheetDeps(f.container), gift, gift ? std::optional<qint64>(kReceiver) : std::nullopt,
                                                QStringLiteral("Ben Sample"), theme.dark);
            VekoSheetParts::open(&f.window, send, gift ? 0.72 : 0.70, theme.dark);
            send->amountField()->setText(QStringLiteral("100"));
            if (!gift) {
                send->searchField()->setText(QStringLiteral("Be"));
                QTRY_COMPARE(send->results()->count(), 1);
            }
            QTest::qWait(30);
            saveScreenshot(&f.window, theme.picture(gift ? QStringLiteral("veko_gift_sheet") : QStringLiteral("veko_send_sheet")));
            CentredModal::topOf(&f.window)->dismiss();
            QTest::qWait(10);
        }
    }
};

CORVESSA_TEST(VekoSheetsTest)
#include "tst_veko_sheets.moc"
