#pragma once

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>

// Each user's broadcast lists (routes_broadcast_lists): named sets of recipients a message goes to
// at once. A kept list is {"id", "name", "description" (absent when none), "recipients": [user
// ids in the order given], "created_at", "updated_at"}; the answers expand the recipients and count
// them.
struct StandBroadcastLists {
    // How the next list answers (the lists, one list, a create or an update) go wrong, until a
    // test or the "broadcast-lists-answer" command sets them right again.
    enum class Fault {
        none,
        textId,        // the first list's "id" is sent as text
        noUpdatedAt,   // "updated_at" is left out
        noCreatedAt,   // "created_at" is left out (the list is kept all the same)
        html,          // a 200 whose body is an HTML page
        serverError,   // a 500 with {"message": faultMessage}
        bareServerError // a 500 whose body carries no "message"
    };

    QHash<qint64, QList<QJsonObject>> lists; // by owner id, in creation order
    qint64 lastId = 500;
    Fault fault = Fault::none;
    QString faultMessage = QStringLiteral("Server Error");
};
