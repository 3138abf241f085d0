/*
 * Chooses the room implementation by the url's scheme and throws for a url it cannot serve.
 */
#include "platform/media_room/media_room_factory.h"

#include "platform/media_room/fake_media_hub.h"
#include "platform/media_room/fake_media_room.h"

std::unique_ptr<MediaRoom> MediaRoomFactory::create(const QString &url) const
{
    const QString scheme = url.section(u':', 0, 0).toLower();
    if (scheme == u"fake") {
        if (!_fakeHub)
            throw MediaRoomException(QStringLiteral("Fake media rooms need a media hub, and none was given"));
        return std::make_unique<FakeMediaRoom>(*_fakeHub);
    }
    if (scheme == u"ws" || scheme == u"wss")
        return makeRealMediaRoom(_standIns);
    throw MediaRoomException(QStringLiteral("Unsupported media room url: ") + url);
}
