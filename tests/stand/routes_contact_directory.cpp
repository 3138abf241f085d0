// The contact directory: each user's contacts (the seeded ones, then those the user saved),
// paged and searchable.
#include "stand_chat_access.h"
#include "stand_json.h"
#include "stand_server.h"

#include <QRegularExpression>

namespace {

using namespace StandJson;

// The 25 first names and 10 last names make 250 pairs. The step of 37 in seed shares no factor
// with 250, so it reaches every pair before repeating one; a list length that makes the product a
// multiple of 37 would break that.
const QStringList kFirstNames = {QStringLiteral("Ama"),   QStringLiteral("Kofi"),   QStringLiteral("Esi"),  QStringLiteral("Yaw"),
                                 QStringLiteral("Akosua"), QStringLiteral("Kwame"), QStringLiteral("Efua"), QStringLiteral("Kojo"),
                                 QStringLiteral("Abena"), QStringLiteral("Kwesi"),  QStringLiteral("Adjoa"), QStringLiteral("Fiifi"),
                                 QStringLiteral("Naana"), QStringLiteral("Selorm"), QStringLiteral("Dede"), QStringLiteral("Edem"),
                                 QStringLiteral("Zara"),  QStringLiteral("Bright"), QStringLiteral("Linda"), QStringLiteral("Osei"),
                                 QStringLiteral("Mawuli"), QStringLiteral("Afia"),  QStringLiteral("Nii"),  QStringLiteral("Elikem"),
                                 QStringLiteral("Yaa")};
const QStringList kLastNames = {QStringLiteral("Mensah"), QStringLiteral("Owusu"),  QStringLiteral("Boateng"), QStringLiteral("Asante"),
                                QStringLiteral("Appiah"), QStringLiteral("Darko"),  QStringLiteral("Agyeman"), QStringLiteral("Tetteh"),
                                QStringLiteral("Quaye"),  QStringLiteral("Addo")};

// The seeded directory of `owner`: every demo user but the owner first (registered, with the
// user object), then people who are not on the service, their numbers written in several ways.
QList<QJsonObject> seed(StandServer &s, qint64 owner)
{
    StandContactDirectory &directory = s.world().contactDirectory;
    QList<QJsonObject> list;
    for (const StandWorld::User &user : s.world().users()) {
        // The cap covers demo users too: with fewer seeded entries than users, the rest are
        // skipped and the loop below adds nobody.
        if (user.id == owner || list.size() >= directory.seeded)
            continue;
        // The counter is shared by the directories of different owners and by contacts saved
        // through POST /contacts, so an id names one entry in either list.
        list.append(QJsonObject{{"id", ++directory.lastId},
                                {"display_name", user.name},
                                {"phone", user.phone},
                                {"contact_user_id", user.id},
                                {"contact_user", StandWorld::toJson(user)},
                                {"is_registered", true}});
    }
    for (int i = 0; list.size() < directory.seeded; ++i) {
        // Spread the names so that pages never come sorted.
        const int pick = (i * 37) % (int(kFirstNames.size()) * int(kLastNames.size()));
        // The remainder picks the first name and the quotient the last: for i = 1, pick is 37, so
        // 37 % 25 = 12 and 37 / 25 = 1 give "Naana Owusu".
        const QString name = kFirstNames.at(pick % kFirstNames.size()) + QLatin1Char(' ') + kLastNames.at(pick / kFirstNames.size());
        // The product is reduced before the addition, which keeps the number at nine digits
        // starting with 2: i = 1 gives 200007919.
        const QString digits = QStringLiteral("%1").arg(200000000 + i * 7919 % 99999999, 9, 10, QLatin1Char('0'));
        // Three spellings in turn: i = 0 gives "+233 20 000 0000", i = 1 "0200007919" and i = 2
        // "233200015838".
        const QString phone = i % 3 == 0   ? QStringLiteral("+233 %1 %2 %3").arg(digits.left(2), digits.mid(2, 3), digits.mid(5))
                              : i % 3 == 1 ? QStringLiteral("0") + digits
                                           : QStringLiteral("233") + digits;
        list.append(QJsonObject{{"id", ++directory.lastId}, {"display_name", name}, {"phone", phone}, {"is_registered", false}});
    }
    return list;
}

// Seeds on the owner's first request and returns the stored list itself, not a copy. A list
// already stored, even an empty one, is kept, so changing the seeded count later does not alter
// it.
QList<QJsonObject> &directoryOf(StandServer &s, qint64 owner)
{
    StandContactDirectory &directory = s.world().contactDirectory;
    if (!directory.entries.contains(owner))
        directory.entries.insert(owner, seed(s, owner));
    return directory.entries[owner];
}

// A missing, unreadable, zero or negative value gives the fallback, so callers can divide by the
// result.
int queryInt(const StandRequest &r, const QString &key, int fallback)
{
    bool ok = false;
    const int value = r.query.queryItemValue(key).toInt(&ok);
    return ok && value > 0 ? value : fallback;
}

void installContactDirectoryRoutes(StandServer &s)
{
    // {"data": [...], "meta": {current_page, last_page, per_page, total}}; "search" keeps the
    // entries whose name or number holds it (numbers compared by their digits).
    s.api(QStringLiteral("GET"), "/contacts", [&s](const StandRequest &r) {
        return StandChatAccess::withCaller(s, r, [&](qint64 caller) {
            const QString search = r.query.queryItemValue(QStringLiteral("search"), QUrl::FullyDecoded).trimmed().toLower();
            // Digits are compared as written, with no country code conversion: "020" finds
            // "0200007919" but not "+233 20 000 0000".
            const QString searchDigits = QString(search).remove(QRegularExpression(QStringLiteral("\\D")));
            QList<QJsonObject> matching;
            for (const QJsonObject &entry : directoryOf(s, caller) + s.world().savedContacts.value(caller)) {
                const QString phoneDigits = entry.value("phone").toString().remove(QRegularExpression(QStringLiteral("\\D")));
                // A search without digits must skip the number test, because every string contains
                // the empty string and "ama" would match everybody.
                if (search.isEmpty() || entry.value("display_name").toString().toLower().contains(search)
                    || (!searchDigits.isEmpty() && phoneDigits.contains(searchDigits)))
                    matching.append(entry);
            }
            const int perPage = qMin(queryInt(r, QStringLiteral("per_page"), 50), 100);
            // Rounds up: 120 matches at 50 a page give 169 / 50 = 3. No matches still count as one
            // page.
            const int lastPage = qMax(1, int((matching.size() + perPage - 1) / perPage));
            const int page = queryInt(r, QStringLiteral("page"), 1);
            const StandContactDirectory &directory = s.world().contactDirectory;
            if (page == directory.failingPage)
                return StandResponse::error(directory.failingStatus, QStringLiteral("Contacts are unavailable right now."));
            QJsonArray items;
            // Page 3 of 120 matches at 50 a page covers indexes 100 to 119. A page past the end
            // gives an empty list, not an error. The wider type keeps a huge page number from
            // overflowing the product.
            for (qsizetype i = qsizetype(page - 1) * perPage; i < matching.size() && i < qsizetype(page) * perPage; ++i)
                items.append(matching.at(i));
            const QJsonObject meta{{"current_page", page}, {"last_page", lastPage}, {"per_page", perPage}, {"total", matching.size()}};
            // The same items go out in the shape set in the world: Bare drops the paging data,
            // Nested puts the list one level deeper with meta still outside, and Paged falls
            // through to the usual answer.
            switch (directory.shape) {
            case StandContactDirectory::ListShape::Bare:
                return StandResponse::json(items);
            case StandContactDirectory::ListShape::Nested:
                return StandResponse::json(QJsonObject{{"data", QJsonObject{{"data", items}}}, {"meta", meta}});
            case StandContactDirectory::ListShape::Paged:
                break;
            }
            return StandResponse::json(QJsonObject{{"data", items}, {"meta", meta}});
        });
    });
}

StandRouteModule contactDirectoryRoutes(installContactDirectoryRoutes);

} // namespace
