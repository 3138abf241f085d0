#pragma once

#include "core/media/image_loader.h"
#include "features/media_gallery/media_file_fetcher.h"
#include "features/media_gallery/ui/media_gallery_viewer.h"
#include "media_gallery_fixture.h"
#include "platform/files/fake_file_manager.h"
#include "platform/files/fake_url_opener.h"
#include "platform/share/fake_share_service.h"
#include "services/download_path_service.h"
#include "utils/desktop_file_actions.h"
#include "widgets/snackbar_helper.h"

#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

// A window over a signed-in stand-in with the media viewer's services: the real picture loader,
// fetcher and download memory, and fakes for the file manager, the URL opener and sharing.
// Downloads go to a folder of the fixture's own.
struct ViewerFixture {
    ViewerFixture()
    {
        window.resize(1100, 720);
        window.show();
        (void)QTest::qWaitForWindowExposed(&window);
    }
    ~ViewerFixture() { SnackbarHelper::removeCurrent(); }

    [[nodiscard]] MediaViewerServices services()
    {
        return {loadPictures ? &images : nullptr, &paths, &fileActions, &share, &fetcher, downloads.path(), temporary.path()};
    }

    // A photo, video or other file of the stand's storage.
    [[nodiscard]] MessageAttachment file(qint64 id, const QString &name, const QString &mime, std::optional<QString> originalName = {}) const
    {
        MessageAttachment a;
        a.id = id;
        a.url = stand.storage(name);
        a.mimeType = mime;
        a.isImage = mime.startsWith(QLatin1String("image/"));
        a.isVideo = mime.startsWith(QLatin1String("video/"));
        a.isAudio = mime.startsWith(QLatin1String("audio/"));
        a.isDocument = !a.isImage && !a.isVideo && !a.isAudio;
        a.originalName = originalName;
        return a;
    }

    // A message of `sender` (none: no sender map) carrying `attachments`, sent at `at`.
    [[nodiscard]] static Message message(qint64 id, QList<MessageAttachment> attachments, std::optional<QString> sender = QStringLiteral("Kojo"),
                                         QDateTime at = QDateTime(QDate(2025, 3, 3), QTime(14, 5)))
    {
        Message m;
        m.id = id;
        m.senderId = 2;
        if (sender)
            m.sender = MessageSender::fromJson(QJsonObject{{"name", *sender}});
        m.createdAt = ChatDateTime(at);
        m.attachments = std::move(attachments);
        return m;
    }

    // One item per attachment of the messages, in order.
    [[nodiscard]] static QList<GalleryMediaItem> items(const QList<Message> &messages, bool mine = false)
    {
        QList<GalleryMediaItem> out;
        for (const Message &m : messages)
            for (const MessageAttachment &a : m.attachments)
                out.append({a, m, mine});
        return out;
    }

    MediaGalleryViewer *open(QList<GalleryMediaItem> items, int initialIndex = 0, MediaGalleryCallbacks callbacks = {}, bool viewOnce = false)
    {
        MediaGalleryViewerInputs in;
        in.items = std::move(items);
        in.initialIndex = initialIndex;
        in.isViewOnce = viewOnce;
        in.callbacks = std::move(callbacks);
        MediaGalleryViewer *viewer = MediaGalleryViewer::open(&window, std::move(in), services());
        QCoreApplication::processEvents();
        return viewer;
    }

    [[nodiscard]] int storageRequests(const QString &name)
    {
        return static_cast<int>(stand.server.requestsTo(QStringLiteral("GET"), QStringLiteral("/storage/chat/") + name).size());
    }

    [[nodiscard]] static QString toast()
    {
        ToastPill *pill = SnackbarHelper::activeToast();
        return pill ? pill->message() : QString();
    }

    // Off, the viewers show no pictures, so the stand sees only the requests of the actions.
    bool loadPictures = true;
    MediaGalleryFixture stand;
    // The stand-in is the service: its pictures load without a click.
    ImageLoader images{MediaOriginPolicy({QUrl(stand.server.origin())})};
    DownloadPathService paths{stand.sandbox.prefs()};
    FakeFileManager fileManager;
    FakeUrlOpener opener;
    DesktopFileActions fileActions{fileManager, opener};
    FakeShareService share;
    MediaFileFetcher fetcher;
    QTemporaryDir downloads;
    QTemporaryDir temporary;
    QWidget window;
};
