/*
 * Places the given address, unchanged, inside a fixed English sentence.
 */
#include "utils/invitation.h"

QString Invitation::text(const QString &publicWebUrl)
{
    return QStringLiteral("Join me on Corvessa! Download the app and start chatting. Visit ") + publicWebUrl + QStringLiteral(" for more info.");
}
