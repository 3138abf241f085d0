/*
 * Turns one JSON step into one call on the hub. The room and identity are checked first, then the
 * source is parsed, and the op picks the call. Nothing is kept between steps, so their order
 * matters only to the hub.
 */
#include "platform/media_room/fake_media_script.h"

#include "platform/media_room/fake_media_hub.h"

#include <QColor>
#include <QLoggingCategory>

#include <algorithm>

Q_LOGGING_CATEGORY(lcFakeMediaScript, "corvessa.media.fakescript")

namespace {

std::optional<MediaTrackSource> fakeScriptSource(const QString &name)
{
    if (name == u"microphone")
        return MediaTrackSource::Microphone;
    if (name == u"camera")
        return MediaTrackSource::Camera;
    if (name == u"screen_share")
        return MediaTrackSource::ScreenShare;
    // Covers a missing "source" too, since that reads as an empty string. Screen share audio has
    // no name here.
    return std::nullopt;
}

} // namespace

void applyFakeMediaScript(FakeMediaHub &hub, const QJsonObject &step)
{
    const QString op = step.value(QStringLiteral("op")).toString();
    const QString room = step.value(QStringLiteral("room")).toString();
    const QString identity = step.value(QStringLiteral("identity")).toString();
    if (room.isEmpty() || identity.isEmpty()) {
        qCDebug(lcFakeMediaScript) << "Ignoring a media script step without a room or member:" << op;
        return;
    }
    // Parsed whatever the op is. An op that needs a source and has none matches no branch below
    // and ends in the last one, where it is logged.
    const std::optional<MediaTrackSource> source = fakeScriptSource(step.value(QStringLiteral("source")).toString());
    if (op == u"join") {
        hub.join(room, identity, step.value(QStringLiteral("name")).toString());
    } else if (op == u"leave") {
        hub.leave(room, identity);
    } else if (op == u"publish" && source) {
        hub.publish(room, identity, *source, step.value(QStringLiteral("muted")).toBool());
    } else if (op == u"unpublish" && source) {
        hub.unpublish(room, identity, *source);
    } else if (op == u"mute" && source) {
        // Without "muted" this op mutes, whereas "publish" above then starts the track unmuted.
        hub.setMuted(room, identity, *source, step.value(QStringLiteral("muted")).toBool(true));
    } else if (op == u"level") {
        // A level of 1.7 is passed on as 1.0 and -0.2 as 0.0; a missing one counts as 0.0.
        hub.setAudioLevel(room, identity, std::clamp(step.value(QStringLiteral("level")).toDouble(), 0.0, 1.0));
    } else if (op == u"frame" && source) {
        // A missing or unreadable colour makes an invalid QColor, and then no frame is sent.
        const QColor colour(step.value(QStringLiteral("colour")).toString());
        if (colour.isValid())
            hub.sendVideoFrame(room, identity, *source, colour);
    } else if (op == u"data") {
        hub.sendData(room, identity, step.value(QStringLiteral("data")).toString().toUtf8());
    } else {
        qCDebug(lcFakeMediaScript) << "Ignoring the media script step" << op;
    }
}
