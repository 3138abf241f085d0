/*
 * Defines the logging categories that the header declares, one definition for the whole program.
 * The quoted name is what logging rules match, so renaming one silently detaches rules written for
 * it.
 */
#include "core/logging/log_categories.h"

Q_LOGGING_CATEGORY(lcApi, "corvessa.api")
Q_LOGGING_CATEGORY(lcRealtime, "corvessa.realtime")
Q_LOGGING_CATEGORY(lcStore, "corvessa.store")
Q_LOGGING_CATEGORY(lcChats, "corvessa.chats")
Q_LOGGING_CATEGORY(lcSync, "corvessa.sync")
Q_LOGGING_CATEGORY(lcNotifications, "corvessa.notifications")
Q_LOGGING_CATEGORY(lcAuth, "corvessa.auth")
Q_LOGGING_CATEGORY(lcConfig, "corvessa.config")
Q_LOGGING_CATEGORY(lcConnectivity, "corvessa.connectivity")
Q_LOGGING_CATEGORY(lcMedia, "corvessa.media")
Q_LOGGING_CATEGORY(lcShell, "corvessa.shell")
Q_LOGGING_CATEGORY(lcCore, "corvessa.core")
