#include "utils/local_time_zone.h"

#include <QByteArray>
#include <QtGlobal>

#include <ctime>

void LocalTimeZone::pin()
{
    if (qEnvironmentVariableIsSet("TZ"))
        return;
    // ":" + a file is the zone that file describes, the same one an unset TZ reads.
    qputenv("TZ", QByteArrayLiteral(":/etc/localtime"));
    tzset();
}
