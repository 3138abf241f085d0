// What a picked or received file's description decides: the tile kind, the shown and the saved
// name, the subtitle, and the voice note's progress and seek numbers. The saved name must stay in
// its folder whatever the service or a peer calls the file; a shown name stays within its width.
#include "fuzz_input.h"

#include "core/models/message.h"
#include "core/models/message_attachment_rules.h"

#include <QJsonDocument>

#include <cmath>
#include <cstring>

namespace {
double doubleFrom(FuzzInput &input)
{
    quint64 bits = 0;
    for (int i = 0; i < 8; ++i)
        bits = (bits << 8) | input.byte();
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

qint64 int64From(FuzzInput &input)
{
    quint64 bits = 0;
    for (int i = 0; i < 8; ++i)
        bits = (bits << 8) | input.byte();
    return qint64(bits);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace MessageAttachmentRules;
    FuzzInput input(data, size);

    const qint64 duration = int64From(input);
    const qint64 position = int64From(input);
    const double x = doubleFrom(input);
    const double width = doubleFrom(input);
    (void)formatDuration(duration);
    (void)formatFileSize(position);
    const double progress = playbackProgress(position, duration);
    (void)barPlayed(int(input.upTo(kWaveformBars - 1)), progress);
    if (const std::optional<qint64> target = waveformSeekTarget(duration, x, width))
        FUZZ_CHECK(*target >= 0 && *target <= duration, "a seek stays within the note");

    const QJsonDocument document = QJsonDocument::fromJson(input.restBytes());
    if (!document.isObject())
        return 0;
    MessageAttachment attachment;
    try {
        attachment = MessageAttachment::fromJson(document.object(), StorageUrlResolver());
    } catch (...) {
        return 0;
    }
    (void)tileKind(attachment);
    (void)mediaSource(attachment);
    (void)documentType(attachment);
    (void)documentSubtitle(attachment, int(input.upTo(3)));

    const QString shown = documentDisplayName(attachment);
    const QString source = documentNameSource(attachment);
    FUZZ_CHECK(source.size() <= 30 ? shown == source : shown.size() <= 30, "a shown name fits its width");
    if (const std::optional<QString> extension = documentExtension(attachment))
        FUZZ_CHECK(extension->startsWith(u'.'), "an extension starts with its dot");

    const QString saved = downloadFileName(attachment);
    FUZZ_CHECK(!saved.isEmpty() && saved != QStringLiteral(".") && saved != QStringLiteral(".."), "a saved name names a file");
    FUZZ_CHECK(!saved.contains(u'/') && !saved.contains(u'\\'), "a saved name stays in its folder");
    return 0;
}
