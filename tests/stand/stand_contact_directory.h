#pragma once

#include <QHash>
#include <QJsonObject>
#include <QList>

// Each user's contact directory (routes_contact_directory): `seeded` entries made at the first
// look, in the order they were added (not by name), some of them registered users of the
// service; the entries the user saved live in StandWorld::savedContacts and are listed after
// them. Tests change the answer's shape and make one page fail.
struct StandContactDirectory {
    static constexpr int kSeeded = 250;

    // How GET /contacts wraps a page: {"data": [...], "meta": {...}}, a bare list (no meta, so
    // always the last page), or {"data": {"data": [...]}, "meta": {...}}.
    enum class ListShape { Paged, Bare, Nested };

    QHash<qint64, QList<QJsonObject>> entries; // by owner id
    qint64 lastId = 1000;
    int seeded = kSeeded; // corvessa-stand --contacts N
    ListShape shape = ListShape::Paged;
    int failingPage = 0;       // GET /contacts for this page answers `failingStatus` (0: none)
    int failingStatus = 500;
};
