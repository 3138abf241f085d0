#pragma once

#include "../account_security/account_fixture.h"
#include "core/database/database_providers.h"
#include "core/database/local_storage_service.h"
#include "data/chats/chat_repository.h"
#include "data/groups/group_info_provider.h"
#include "features/groups/ui/group_admin_deps.h"
#include "platform/files/fake_file_picker.h"

#include <QImage>
#include <QJsonArray>

// The group screens over the stand-in's seeded world, signed in as Ada (user 1), whose
// one-to-one conversations are the people the forms offer. Files picked come from `picker`; the
// groups a form hands over after creating one are kept in `shownGroups`; the group information
// the screens read is `info`.
struct GroupAdminFixture : AccountFixture {
    static constexpr qint64 kMe = 1;

    explicit GroupAdminFixture(bool dark = false) : AccountFixture(dark)
    {
        (void)server.world().chats();
        signIn(kMe);
        info = std::make_unique<GroupInfoProvider>(container.read(apiServiceProvider), StorageUrlResolver());
        window.resize(1000, 760);
        window.show();
    }
    // A form a test left open is closed, so the coroutine awaiting its modal ends instead of leaking.
    ~GroupAdminFixture()
    {
        for (NavigatorSurface *surface : RootNavigator::stack(&window))
            if (auto *open = qobject_cast<CentredModal *>(surface))
                open->dismiss();
        QCoreApplication::processEvents();
    }

    GroupAdminDeps deps()
    {
        return GroupAdminDeps{
            .chats = container.read(chatRepositoryProvider),
            .filePicker = picker,
            .clock = sandbox.clock(),
            .showCreatedGroup = [this](const GroupSummary &group) { shownGroups.append(group); },
            .info = info.get(),
            .refreshGroupList = [this] { ++groupListRefreshes; },
        };
    }

    [[nodiscard]] QList<StandRequest> sent(const QString &method, const QString &path) const { return server.requestsTo(method, path); }

    // A small real picture in the sandbox.
    QString pictureFile(const QString &name)
    {
        const QString path = sandbox.path(name);
        QImage image(64, 64, QImage::Format_RGB32);
        image.fill(QColor(0xFF2E7D32));
        image.save(path);
        return path;
    }

    FakeFilePicker picker;
    std::unique_ptr<GroupInfoProvider> info;
    QList<GroupSummary> shownGroups;
    int groupListRefreshes = 0;
};

inline QList<qint64> groupIdsOf(const QJsonValue &array)
{
    QList<qint64> ids;
    for (const QJsonValue &v : array.toArray())
        ids.append(v.toInteger());
    return ids;
}
