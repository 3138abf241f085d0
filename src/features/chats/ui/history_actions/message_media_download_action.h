#pragma once

#include "core/models/message.h"

#include <QCoroTask>
#include <QList>
#include <QPointer>

class DesktopFileActions;
class MessageMediaDownloads;
class QWidget;

// The message menu's "Download" and "Download all": saves the attachments (see
// MessageMediaDownloads) and ends in one toast over `context`: "Downloaded <name>" for one,
// "Downloaded <n> of <total>" for several, with "Show in folder" revealing the last file, shown
// for 5 s; or "Failed to download: " and the cause. Nothing is shown once `context` has gone.
// An empty list does nothing. The services must outlive the task.
[[nodiscard]] QCoro::Task<> downloadMessageMedia(MessageMediaDownloads *downloads, DesktopFileActions *fileActions, QPointer<QWidget> context,
                                                 QList<MessageAttachment> attachments);
