/*
 * Checks the plain functions that decide how a message's attachments are shown, named and played:
 * tile kinds, placeholders and overlays, the gallery album, the voice waveform, and the texts of
 * document tiles. Small builders make attachments and messages with just the fields a rule reads,
 * and the rules are called on them directly, with no widget and no file opened. The gallery tests
 * run in two steps, as galleryMediaItems makes the album that galleryOpening then places the
 * tapped attachment in. Table-driven slots get their rows from the slot with the same name and
 * _data.
 */
#include "core/models/message_attachment_rules.h"
#include "history_fixture.h"
#include "test_registry.h"

#include <QTest>
#include <limits>

using namespace MessageAttachmentRules;

using namespace HistoryFixture;

namespace {


// Each letter in kinds sets one flag: i image, v video, a audio, d document. Letters combine, so
// "ai" sets two flags and "" sets none, which lets a row test which flag wins.
MessageAttachment attachment(qint64 id, const QString &kinds, QString url = {})
{
    MessageAttachment a;
    a.id = id;
    // An empty url is replaced by one made from the id, so id 42 ends in f42. Tests that need a
    // certain url must pass it.
    a.url = url.isEmpty() ? QStringLiteral("https://cdn.example/f%1").arg(id) : std::move(url);
    a.isImage = kinds.contains(u'i');
    a.isVideo = kinds.contains(u'v');
    a.isAudio = kinds.contains(u'a');
    a.isDocument = kinds.contains(u'd');
    return a;
}

// A document with id 1 for the name, type and subtitle rules. Its sizes stay unset, and its url is
// the one made from the id.
MessageAttachment named(const QString &name, const QString &mime = {})
{
    MessageAttachment a = attachment(1, QStringLiteral("d"));
    a.originalName = name;
    a.mimeType = mime;
    return a;
}

// Sets only the id, sender and attachments. Tests that depend on view-once, deletion or the send
// state set those fields afterwards.
Message carrying(qint64 id, qint64 sender, QList<MessageAttachment> attachments)
{
    Message m;
    m.id = id;
    m.senderId = sender;
    m.attachments = std::move(attachments);
    return m;
}

// Keeps the album's order, so comparing the result checks the order as well as the choice of
// items.
QList<qint64> ids(const QList<GalleryMediaItem> &items)
{
    QList<qint64> out;
    for (const GalleryMediaItem &item : items)
        out.append(item.attachment.id);
    return out;
}

} // namespace

// Enum results are compared as int throughout, which spares the enums a metatype declaration for
// the data tables.
class AttachmentRulesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // When several flags are set, audio beats image and image beats video. With no flag at all the
    // tile falls back to a document.
    void tileKinds_data()
    {
        QTest::addColumn<QString>("kinds");
        QTest::addColumn<bool>("sharedAsDocument");
        QTest::addColumn<int>("tile");
        QTest::newRow("photo") << "i" << false << int(TileKind::Image);
        QTest::newRow("voice") << "a" << false << int(TileKind::Audio);
        QTest::newRow("audio and image flags: voice") << "ai" << false << int(TileKind::Audio);
        QTest::newRow("image and video: image") << "iv" << false << int(TileKind::Image);
        QTest::newRow("video") << "v" << false << int(TileKind::Video);
        QTest::newRow("pdf") << "d" << false << int(TileKind::Document);
        QTest::newRow("no flags") << "" << false << int(TileKind::Document);
        // Both the document flag and sharedAsDocument are set here, and the image flag still wins.
        QTest::newRow("image shared as document stays an image") << "id" << true << int(TileKind::Image);
    }
    void tileKinds()
    {
        QFETCH(QString, kinds);
        QFETCH(bool, sharedAsDocument);
        QFETCH(int, tile);
        MessageAttachment a = attachment(1, kinds);
        a.sharedAsDocument = sharedAsDocument;
        QCOMPARE(int(tileKind(a)), tile);
    }

    // tileKind looks at one attachment at a time, so walking the list gives the kinds in the
    // message's own order, not grouped by kind.
    void sectionKeepsListOrder()
    {
        const Message m = carrying(1, kPeer, {attachment(1, "i"), attachment(2, "a"), attachment(3, "d")});
        QList<TileKind> order;
        for (const MessageAttachment &a : m.attachments)
            order.append(tileKind(a));
        QCOMPARE(order, (QList<TileKind>{TileKind::Image, TileKind::Audio, TileKind::Document}));
    }

    // The placeholder needs both the view-once flag and something other than documents to hide.
    void viewOncePlaceholder_data()
    {
        QTest::addColumn<bool>("viewOnce");
        QTest::addColumn<QString>("kinds");
        QTest::addColumn<bool>("placeholder");
        QTest::newRow("view-once photo") << true << "i" << true;
        QTest::newRow("view-once voice") << true << "a" << true;
        QTest::newRow("view-once documents only: ordinary tiles") << true << "d" << false;
        QTest::newRow("ordinary photo") << false << "i" << false;
    }
    void viewOncePlaceholder()
    {
        QFETCH(bool, viewOnce);
        QFETCH(QString, kinds);
        QFETCH(bool, placeholder);
        Message m = carrying(1, kPeer, {attachment(1, kinds)});
        m.isViewOnce = viewOnce;
        QCOMPARE(showsViewOncePlaceholder(m), placeholder);
    }

    // The overlay needs two things at once: compression still pending or processing, and a message
    // still queued or sending. A failed message loses it even if its compression never finished.
    void sendingOverlay_data()
    {
        QTest::addColumn<QString>("compression");
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("overlay");
        QTest::newRow("compressing, sending") << "processing" << "sending" << true;
        QTest::newRow("pending, queued") << "pending" << "queued" << true;
        QTest::newRow("compressing, received") << "processing" << "delivered" << false;
        QTest::newRow("compressing, sent") << "processing" << "sent" << false;
        QTest::newRow("compressing, failed") << "processing" << "failed" << false;
        QTest::newRow("compressed, sending") << "completed" << "sending" << false;
    }
    void sendingOverlay()
    {
        QFETCH(QString, compression);
        QFETCH(QString, status);
        QFETCH(bool, overlay);
        MessageAttachment a = attachment(1, "v");
        a.compressionStatus = compression;
        Message m = carrying(1, kMe, {a});
        // The status goes through sendStateFromText, so these rows also depend on how that
        // function reads each word.
        m.sendState = sendStateFromText(status);
        QCOMPARE(showsSendingOverlay(a, m), overlay);
    }

    // The plain url, here a local path, is returned unchanged until a compressed one is set, which
    // then takes its place.
    void mediaSourcePrefersCompressed()
    {
        MessageAttachment a = attachment(1, "i", QStringLiteral("/tmp/local.jpg"));
        QCOMPARE(mediaSource(a), QStringLiteral("/tmp/local.jpg"));
        a.compressedUrl = QStringLiteral("https://cdn.example/small.jpg");
        QCOMPARE(mediaSource(a), QStringLiteral("https://cdn.example/small.jpg"));
    }

    // Only photos and videos enter the album, and none from a message that is view-once, deleted,
    // or deleted for the user.
    void albumLeavesOutViewOnceAndDeleted()
    {
        Message viewOnce = carrying(2, kPeer, {attachment(20, "i")});
        viewOnce.isViewOnce = true;
        Message deleted = carrying(3, kPeer, {attachment(30, "v")});
        deleted.isDeleted = true;
        Message deletedForMe = carrying(4, kMe, {attachment(40, "i")});
        deletedForMe.deletedForMe = true;
        // Attachment ids are the message id times ten and up, so an id tells its message. 11 is
        // left out as audio, 50 as a document, and 20, 30 and 40 by the flags on their messages,
        // which leaves 10, 12 and 51.
        const QList<Message> conversation{carrying(1, kMe, {attachment(10, "i"), attachment(11, "a"), attachment(12, "v")}), viewOnce, deleted,
                                          deletedForMe, carrying(5, kPeer, {attachment(50, "d"), attachment(51, "i")})};
        const QList<GalleryMediaItem> album = galleryMediaItems(&conversation, kMe);
        QCOMPARE(ids(album), (QList<qint64>{10, 12, 51}));
        // Ownership comes from comparing each message's sender with the id passed in: 10 is from
        // kMe, 51 from kPeer.
        QVERIFY(album[0].isMine);
        QVERIFY(!album[2].isMine);
        QCOMPARE(album[2].message.id, 5);
        // A null conversation is allowed and gives an empty album.
        QVERIFY(galleryMediaItems(nullptr, kMe).isEmpty());
    }

    // The start is found by attachment id across the whole album. The album is 10, 20, 21, so
    // tapping 21, the second attachment of its message, opens at index 2.
    void openingStartsAtTheTappedId()
    {
        const QList<Message> conversation{carrying(1, kMe, {attachment(10, "i")}), carrying(2, kPeer, {attachment(20, "i"), attachment(21, "v")})};
        const QList<GalleryMediaItem> album = galleryMediaItems(&conversation, kMe);
        const GalleryOpening atTapped = galleryOpening(album, conversation[1], conversation[1].attachments[1], false);
        QCOMPARE(atTapped.startIndex, 2);
        QCOMPARE(atTapped.items.size(), 3);
        // A tapped attachment the album lacks opens the album at its first item.
        const GalleryOpening missing = galleryOpening(album, conversation[1], attachment(99, "i"), false);
        QCOMPARE(missing.startIndex, 0);
    }

    void openingWithoutAListHoldsTheMessagesOwnMedia()
    {
        // In-chat search hands no conversation: the album is the message's photos and videos.
        const Message m = carrying(3, kPeer, {attachment(30, "i"), attachment(31, "d"), attachment(32, "v")});
        // Document 31 is left out, so 32 moves from index 2 in the message to index 1 in the
        // album. The sender is kPeer, yet the items come out as mine: without an album, ownership
        // is taken from the last argument.
        const GalleryOpening opening = galleryOpening({}, m, m.attachments[2], true);
        QCOMPARE(ids(opening.items), (QList<qint64>{30, 32}));
        QCOMPARE(opening.startIndex, 1);
        QVERIFY(opening.items[0].isMine);
        const Message none = carrying(4, kPeer, {attachment(40, "d")});
        // A message with no photo or video still opens on something: the tapped attachment becomes
        // the only item.
        const GalleryOpening alone = galleryOpening({}, none, none.attachments[0], false);
        QCOMPARE(ids(alone.items), (QList<qint64>{40}));
        QCOMPARE(alone.startIndex, 0);
    }

    void waveform()
    {
        // The table holds 25 heights, so kWaveformBars must not grow past that without new
        // entries, or the loop below reads beyond the list.
        const QList<double> expected{3.0, 5.3, 7.6, 7.5, 9.8, 12.1, 12.0, 3.8, 6.1, 6.0, 8.3, 10.6, 10.5,
                                     12.8, 4.6, 4.5, 6.8, 9.1, 9.0, 11.3, 13.6, 3.0, 5.3, 7.6, 7.5};
        for (int i = 0; i < kWaveformBars; ++i)
            QVERIFY2(std::abs(waveformHeights()[i] - expected[i]) < 1e-9, qPrintable(QString::number(i)));
        // A bar turns played exactly at its own share of the progress, the limit included. With 25
        // bars, bar 5 is played at 5/25 but not at the next smaller double.
        for (int i = 0; i < kWaveformBars; ++i) {
            QVERIFY2(barPlayed(i, static_cast<double>(i) / kWaveformBars), qPrintable(QString::number(i)));
            QVERIFY(!barPlayed(i, std::nextafter(static_cast<double>(i) / kWaveformBars, -1.0)));
        }
        QVERIFY(barPlayed(0, 0));
        // At phase 0 the pulse adds nothing, so the bar keeps its plain height of 3.0.
        QCOMPARE(pulsedBarHeight(0, 0), 3.0);
        // The pulse lifts every third bar by a fifth, the others less.
        QVERIFY(std::abs(pulsedBarHeight(18, 1) - 9.0 * 1.2) < 1e-9);
        // Bar 18 divides by three and rises by the full fifth, from 9.0 to 10.8. Bar 20 leaves a
        // remainder of 2 and gets a third of that lift, from 13.6 to about 14.5.
        QVERIFY(std::abs(pulsedBarHeight(20, 1) - 13.6 * (1 + 0.2 / 3)) < 1e-9);
    }

    void progressAndSeeking()
    {
        // A duration of 0 means nothing is loaded to measure against, so the progress is 0 and no
        // division by zero happens.
        QCOMPARE(playbackProgress(500, 0), 0.0);
        QCOMPARE(playbackProgress(3500, 7000), 0.5);
        // With no duration there is nowhere to seek to, which is an empty result and not position
        // 0.
        QCOMPARE(waveformSeekTarget(0, 30, 100), std::nullopt);
        // The target is the tapped share of the width: 75 of 100 on 7000 ms is 5250. A tap beyond
        // the width, as at 150 below, stops at the end.
        QCOMPARE(waveformSeekTarget(7000, 75, 100), std::optional<qint64>(5250));
        QCOMPARE(waveformSeekTarget(7001, 50, 100), std::optional<qint64>(3501)); // rounded to the nearest ms
        QCOMPARE(waveformSeekTarget(7000, 150, 100), std::optional<qint64>(7000));
        // The end of a duration a double cannot hold exactly is the duration itself, never past it.
        QCOMPARE(waveformSeekTarget(0x037ef77777377777, 150, 100), std::optional<qint64>(0x037ef77777377777));
        // Infinity divided by infinity is NaN, which no clamping to a range can repair, so the
        // result is empty.
        QCOMPARE(waveformSeekTarget(7000, std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity()), std::nullopt);
    }

    // Parts of a second are cut off, not rounded: 7900 ms still reads 00:07.
    void durations_data()
    {
        QTest::addColumn<qint64>("ms");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << qint64(0) << "00:00";
        QTest::newRow("7 s") << qint64(7000) << "00:07";
        QTest::newRow("7.9 s") << qint64(7900) << "00:07";
        QTest::newRow("12 min 30 s") << qint64(750000) << "12:30";
        // 3723 s is 62 min 3 s, and the minutes start again at 60, which leaves 02:03.
        QTest::newRow("1 h 2 min 3 s drops the hour") << qint64(3723000) << "02:03";
    }
    void durations()
    {
        QFETCH(qint64, ms);
        QFETCH(QString, text);
        QCOMPARE(formatDuration(ms), text);
    }

    // A name may have 30 characters. A longer one is cut so that the result, dots and extension
    // included, is exactly 30.
    void displayNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("shown");
        // The extension takes 4 places and the dots 3, which leaves 23 letters of the stem. The
        // fourth dot in the result belongs to ".pdf".
        QTest::newRow("38 characters with .pdf") << QString(QString(34, u'a') + ".pdf") << QString(QString(23, u'a') + "....pdf");
        QTest::newRow("40 characters, no dot") << QString(40, u'b') << QString(QString(27, u'b') + "...");
        QTest::newRow("exactly 30") << QString(QString(26, u'c') + ".txt") << QString(QString(26, u'c') + ".txt");
        QTest::newRow("capital extension unchanged") << "Report.PDF" << "Report.PDF";
        // This extension alone is longer than the limit, so the name is cut like one without a
        // dot: the first 27 characters and three dots.
        QTest::newRow("extension too long to keep") << QString("a." + QString(35, u'x')) << QString("a." + QString(25, u'x') + "...");
    }
    void displayNames()
    {
        QFETCH(QString, name);
        QFETCH(QString, shown);
        QCOMPARE(documentDisplayName(named(name)), shown);
        // Names of up to 30 characters pass unchanged, so the fixed length holds only for the cut
        // ones.
        if (name.size() > 30)
            QCOMPARE(documentDisplayName(named(name)).size(), 30);
    }

    // The name is the last part of the url's path without the query. It keeps its capitals, while
    // the extension comes out in lower case with its dot.
    void nameFromUrlWithoutOriginalName()
    {
        const MessageAttachment a = attachment(5, "d", QStringLiteral("https://cdn.example/files/Budget.XLSX?sig=12"));
        QCOMPARE(documentNameSource(a), QStringLiteral("Budget.XLSX"));
        QCOMPARE(documentExtension(a), std::optional<QString>(QStringLiteral(".xlsx")));
    }

    // Either the mime type or the name's extension can settle the type, and capitals in the
    // extension do not matter. What neither settles is Other.
    void typeTable_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("mime");
        QTest::addColumn<int>("type");
        QTest::newRow("pdf by mime") << "scan" << "application/pdf" << int(DocumentType::Pdf);
        QTest::newRow("capital .PDF") << "Scan.PDF" << "" << int(DocumentType::Pdf);
        QTest::newRow("docx") << "letter.docx" << "" << int(DocumentType::Text);
        // The order of the checks shows here: with this mime type the file counts as Text,
        // although the same name without a mime type is a Sheet. Reordering the checks would
        // change this row.
        QTest::newRow("xlsx with the office mime takes row 2")
            << "budget.xlsx" << "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet" << int(DocumentType::Text);
        QTest::newRow("xlsx by name") << "budget.xlsx" << "" << int(DocumentType::Sheet);
        QTest::newRow("excel mime") << "data" << "application/vnd.ms-excel" << int(DocumentType::Sheet);
        QTest::newRow("zip") << "photos.zip" << "application/zip" << int(DocumentType::Other);
    }
    void typeTable()
    {
        QFETCH(QString, name);
        QFETCH(QString, mime);
        QFETCH(int, type);
        QCOMPARE(int(documentType(named(name, mime))), type);
    }

    // Units step by 1024. Bytes are shown whole, larger units with one decimal, and MB is the
    // largest unit.
    void fileSizes_data()
    {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("1023 B") << qint64(1023) << "1023 B";
        QTest::newRow("1 KB") << qint64(1024) << "1.0 KB";
        QTest::newRow("1.5 KB") << qint64(1536) << "1.5 KB";
        QTest::newRow("1.0 MB") << qint64(1048576) << "1.0 MB";
        // The LL suffix is needed because 3 x 1024 x 1024 x 1024 does not fit in a 32-bit int.
        QTest::newRow("above a gigabyte still MB") << qint64(3LL * 1024 * 1024 * 1024) << "3072.0 MB";
    }
    void fileSizes()
    {
        QFETCH(qint64, bytes);
        QFETCH(QString, text);
        QCOMPARE(formatFileSize(bytes), text);
    }

    // Page count, size and type are joined in that order, and a part that is unknown is left out
    // together with its separator.
    void subtitles()
    {
        MessageAttachment pdf = named(QStringLiteral("Minutes.PDF"), QStringLiteral("application/pdf"));
        // 245760 / 1024 is 240, hence "240.0 KB" in the lines below.
        pdf.originalSize = 245760;
        QCOMPARE(documentSubtitle(pdf, std::nullopt), QStringLiteral("240.0 KB · pdf"));
        QCOMPARE(documentSubtitle(pdf, 1), QStringLiteral("1 page · 240.0 KB · pdf"));
        QCOMPARE(documentSubtitle(pdf, 3), QStringLiteral("3 pages · 240.0 KB · pdf"));
        MessageAttachment compressedOnly = named(QStringLiteral("notes"), QStringLiteral("text/plain"));
        // With no original size the compressed one is shown. The name has no extension, so the
        // type is the second half of the mime type.
        compressedOnly.compressedSize = 1536;
        QCOMPARE(documentSubtitle(compressedOnly, std::nullopt), QStringLiteral("1.5 KB · plain"));
        // With neither size nor type known, "File" keeps the subtitle from being empty.
        QCOMPARE(documentSubtitle(named(QStringLiteral("notes")), std::nullopt), QStringLiteral("File"));
    }

    // Only the part after the last slash or backslash is kept, so a sender's name cannot choose a
    // folder. If that part is empty, "." or "..", the name is built from the attachment's id.
    void downloadNames_data()
    {
        QTest::addColumn<QString>("kinds");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("saved");
        QTest::newRow("plain") << "d" << "Report.pdf" << "" << "Report.pdf";
        QTest::newRow("slashes") << "d" << "../../.ssh/authorized_keys" << "" << "authorized_keys";
        QTest::newRow("backslashes") << "d" << "..\\..\\evil.bat" << "" << "evil.bat";
        QTest::newRow("dot-dot") << "d" << ".." << "" << "corvessa_42";
        // The built name gets an extension by kind: .jpg for an image, .mp4 for a video, .m4a for
        // audio. A document gets none, as the row above shows.
        QTest::newRow("dot") << "i" << "." << "" << "corvessa_42.jpg";
        QTest::newRow("empty") << "v" << "" << "" << "corvessa_42.mp4";
        QTest::newRow("ends in a separator") << "a" << "voice/" << "" << "corvessa_42.m4a";
        QTest::newRow("from the url") << "d" << "-" << "https://cdn.example/a/Budget.xlsx?x=1" << "Budget.xlsx";
        QTest::newRow("url ending in a slash") << "d" << "-" << "https://cdn.example/a/" << "corvessa_42";
    }
    void downloadNames()
    {
        QFETCH(QString, kinds);
        QFETCH(QString, name);
        QFETCH(QString, url);
        QFETCH(QString, saved);
        MessageAttachment a = attachment(42, kinds, url);
        // "-" marks a row whose original name stays unset, and only then is the url asked. A name
        // set to empty text does not count as unset: the "empty" row gets the built name although
        // its url ends in f42.
        if (name != QStringLiteral("-"))
            a.originalName = name;
        QCOMPARE(downloadFileName(a), saved);
    }
};

CORVESSA_TEST(AttachmentRulesTest)
#include "tst_attachment_rules.moc"
