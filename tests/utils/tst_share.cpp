/*
 * Checks that each share function builds the right percent-encoded address and hands it to the
 * UrlOpener it is given. The table picks a function by number, and a FakeUrlOpener records the
 * address in place of a real one. Every row then runs again with an opener that refuses, where the
 * function has to report false.
 */
#include "platform/files/fake_url_opener.h"
#include "test_registry.h"
#include "utils/external_share.h"

#include <QTest>

namespace {
// Sent raw, the & and # here, and the ? and & in the link, would split or end the query; the
// accents and the emoji need UTF-8 percent codes.
const QString kText = QStringLiteral("Look: a&b=c #1 ünï 😀");
const QString kLink = QStringLiteral("https://chat.corvessa.com/wf/ab?x=1&y=2");
} // namespace

class ShareTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void targets_data()
    {
        QTest::addColumn<int>("target");
        QTest::addColumn<QString>("url");
        const QString text = QStringLiteral("Look%3A%20a%26b%3Dc%20%231%20%C3%BCn%C3%AF%20%F0%9F%98%80");
        const QString link = QStringLiteral("https%3A%2F%2Fchat.corvessa.com%2Fwf%2Fab%3Fx%3D1%26y%3D2");
        QTest::newRow("whatsapp") << 0 << "https://wa.me/?text=" + text;
        QTest::newRow("telegram: link, then text") << 1 << "https://t.me/share/url?url=" + link + "&text=" + text;
        QTest::newRow("twitter") << 2 << "https://twitter.com/intent/tweet?text=" + text;
        QTest::newRow("facebook: link only") << 3 << "https://www.facebook.com/sharer/sharer.php?u=" + link;
        QTest::newRow("mail") << 4 << "mailto:?subject=Check%20out%20this%20Corvessa%20post&body=" + text;
    }

    void targets()
    {
        QFETCH(int, target);
        QFETCH(QString, url);
        FakeUrlOpener opener;
        // The order is that of the `target` numbers in the table, so a function moved here needs
        // its row changed too.
        const std::function<bool(UrlOpener &)> share[] = {
            [](UrlOpener &o) { return shareViaWhatsApp(o, kText); },
            [](UrlOpener &o) { return shareViaTelegram(o, kText, kLink); },
            [](UrlOpener &o) { return shareViaTwitter(o, kText); },
            [](UrlOpener &o) { return shareViaFacebook(o, kLink); },
            [](UrlOpener &o) { return shareViaEmail(o, kText); },
        };
        QVERIFY(share[target](opener));
        QCOMPARE(opener.opened().size(), 1);
        // toEncoded() keeps the percent codes; toString() would decode some of them and could hide
        // a wrong encoding.
        QCOMPARE(QString::fromUtf8(opener.opened().first().toEncoded()), url);

        FakeUrlOpener refusing;
        refusing.setRefuse(true);
        QVERIFY(!share[target](refusing));
        QVERIFY(refusing.opened().isEmpty());
    }

    void unparsableUrlOpensNothing()
    {
        FakeUrlOpener opener;
        QVERIFY(!launchExternalShareUrl(opener, QStringLiteral("not a url")));
        QVERIFY(!launchExternalShareUrl(opener, QString()));
        QVERIFY(opener.opened().isEmpty());
    }
};

CORVESSA_TEST(ShareTest)
#include "tst_share.moc"
