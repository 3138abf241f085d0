#pragma once

#include "features/world_feed/ui/world_share_dialog.h"

#include <QCoroTask>
#include <QPoint>
#include <QVariantMap>

#include <functional>
#include <optional>

class ShareService;
class UrlOpener;
class WorldFeedRepository;

// What the user can do with a world post besides liking it: share it (the share dialog, then the
// chosen road), copy its link, open its creator's profile and report the creator, through the
// post's menu or its share button. Every outcome ends in a toast; a share is counted once it went.
// A post with no public link is never shared or copied (no dead link leaves the program). UI thread.
class WorldPostActions {
public:
    struct Deps {
        WorldFeedRepository *repository = nullptr;
        WorldFeedShareDialog::Deps share;
        // The multi-chat picker over `context`: true when the text went.
        std::function<QCoro::Task<bool>(QWidget *context, QString text)> shareToChats;
        UrlOpener *urls = nullptr;
        ShareService *shareSheet = nullptr;
        std::function<QCoro::Task<>(qint64 userId, QString reason, std::optional<QString> details, bool block)> reportUser;
        // Opens the creator's profile page over `context`; may be empty (no "View Profile").
        std::function<void(QWidget *context, const QVariantMap &creator)> openProfile;
        std::function<bool()> dark;
    };

    explicit WorldPostActions(Deps deps) : _d(std::move(deps)) {}

    [[nodiscard]] QCoro::Task<> sharePost(QWidget *context, QVariantMap post);
    [[nodiscard]] QCoro::Task<> copyLink(QWidget *context, QVariantMap post);
    [[nodiscard]] QCoro::Task<> reportCreator(QWidget *context, QVariantMap post);
    void openProfile(QWidget *context, const QVariantMap &post);
    // The post's menu at the global `position`: Share, Copy Link, View Profile (with a creator),
    // Report.
    void openMenu(QWidget *context, QPoint position, const QVariantMap &post);

private:
    [[nodiscard]] QCoro::Task<> carryOut(QWidget *context, QString key, qint64 postId, QString text, QString link);
    [[nodiscard]] bool dark() const;

    Deps _d;
};

// The report form: the reason, optional details and whether to block; "Report" waits for a
// reason. Closes with the choice, or none when cancelled or dismissed.
struct WorldReportChoice {
    QString reason;
    std::optional<QString> details;
    bool block = false;
};
[[nodiscard]] QCoro::Task<std::optional<WorldReportChoice>> showWorldReportDialog(QWidget *context, QString name, bool dark);
