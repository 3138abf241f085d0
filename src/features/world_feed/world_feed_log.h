#pragma once

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcWorldFeed) // corvessa.world_feed: the feed, its posts and their actions
