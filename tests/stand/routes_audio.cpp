// The sound catalogue of video posts. "/audio/trending" lists the sounds the service holds that
// trend; "/audio/search" finds sounds by name or tag, no longer than `max_duration` seconds,
// among those it holds ("cached") and in the outside catalogue ("freesound"). A sound found
// outside is held from then on, as the service keeps what it imports. The previews are WAV tones
// made at start (a 15 s one and a 2 s one) under "/storage/audio/previews/<id>.wav"; one trending
// sound has no preview. The entries carry the service's varied shapes: a length with a fraction,
// an hour-long one, one without a length, the author under either key, licences in several spellings.
#include "stand_chat_access.h"
#include "stand_media.h"
#include "stand_server.h"

#include <QJsonArray>
#include <QSet>

#include <memory>

namespace {

enum class Preview { none, long15s, short2s };

// One catalogue entry: "fields" goes to the client nearly as it stands, while the other members
// only steer the routes.
struct Sound {
    QJsonObject fields; // without preview_url, which needs the server's origin
    QStringList tags;
    // Decides both whether entry() adds a preview_url and which tone the storage route serves.
    Preview preview;
    bool trending = false;
};

// Ids 101 to 104 trend and so are held from the start; 201 to 203 begin outside. The "source"
// field plays no part in that: 102 says "freesound" yet is held.
QList<Sound> catalogue()
{
    return {
        {{{"id", 101}, {"name", "Sunrise Acoustic"}, {"duration", 75}, {"freesound_username", "lumen_audio"}, {"username", "lumen"},
          {"license_type", "CC0 1.0"}, {"attribution_required", false}, {"source", "upload"}},
         {"guitar", "morning"}, Preview::long15s, true},
        {{{"id", 102}, {"name", "City Rain Loop"}, {"duration", 59.7}, {"username", "rainmaker"}, {"license", "Attribution 4.0"},
          {"attribution_required", true}, {"attribution_text", "City Rain Loop by rainmaker (CC BY 4.0)"}, {"source", "freesound"}},
         {"rain", "ambient", "loop"}, Preview::short2s, true},
        {{{"id", 103}, {"name", "Deep Focus Drone"}, {"duration", 3600}, {"freesound_username", "drone_lab"}, {"license_type", "cc0"},
          {"attribution_required", false}, {"source", "freesound"}},
         {"ambient", "focus"}, Preview::long15s, true},
        {{{"id", 104}, {"name", "Street Drum Jam"}, {"freesound_username", "kofi_beats"}, {"license_type", "Attribution"},
          {"attribution_required", true}, {"attribution_text", "Street Drum Jam by kofi_beats"}, {"source", "upload"}},
         {"drums", "street"}, Preview::none, true},
        {{{"id", 201}, {"name", "Ocean Waves at Dusk"}, {"duration", 30}, {"freesound_username", "tidewatcher"},
          {"license_type", "Creative Commons 0 (CC0)"}, {"attribution_required", false}, {"source", "freesound"}},
         {"ocean", "waves", "ambient"}, Preview::short2s, false},
        {{{"id", 202}, {"name", "Forest Birds"}, {"duration", 12.5}, {"freesound_username", "birder"}, {"license_type", "Attribution NonCommercial"},
          {"attribution_required", true}, {"attribution_text", "Forest Birds by birder"}, {"source", "freesound"}},
         {"birds", "nature", "morning"}, Preview::short2s, false},
        {{{"id", 203}, {"name", "Rain on a Tin Roof"}, {"duration", 240}, {"freesound_username", "roofer"}, {"license_type", "CC0"},
          {"attribution_required", false}, {"source", "freesound"}},
         {"rain"}, Preview::short2s, false},
    };
}

// State shared by the three audio routes. The sounds stay fixed after construction; only "held"
// changes, and it only grows.
struct AudioCatalogue {
    QList<Sound> sounds = catalogue();
    // The ids the service holds: the trending ones from the start, and whatever a search imported.
    QSet<qint64> held;
    // Each tone is made once and served for every sound of its preview kind.
    QByteArray longPreview = StandMedia::wavTone(15, 330);
    QByteArray shortPreview = StandMedia::wavTone(2, 523);

    // The member initialisers have already run, so "sounds" is filled when the loop reads it.
    AudioCatalogue()
    {
        for (const Sound &sound : std::as_const(sounds))
            if (sound.trending)
                held.insert(sound.fields.value("id").toInteger());
    }

    // Works on a copy, so the origin never ends up in the catalogue. Sound 101 gets a URL ending
    // in "/storage/audio/previews/101.wav"; 104 has no preview and lacks the key altogether.
    [[nodiscard]] QJsonObject entry(const StandServer &s, const Sound &sound) const
    {
        QJsonObject fields = sound.fields;
        if (sound.preview != Preview::none)
            fields.insert("preview_url", s.origin() + QStringLiteral("/storage/audio/previews/%1.wav").arg(fields.value("id").toInteger()));
        return fields;
    }
    // Matches any part of the name or of a tag, ignoring case: "morning" finds 101 and 202 through
    // their tags. An empty query would match everything, so the search route rejects it
    // beforehand.
    [[nodiscard]] static bool matches(const Sound &sound, const QString &query)
    {
        if (sound.fields.value("name").toString().contains(query, Qt::CaseInsensitive))
            return true;
        for (const QString &tag : sound.tags)
            if (tag.contains(query, Qt::CaseInsensitive))
                return true;
        return false;
    }
    // The pointer leads into "sounds" and stays valid because the list is not changed after
    // construction.
    [[nodiscard]] const Sound *find(qint64 id) const
    {
        for (const Sound &sound : sounds)
            if (sound.fields.value("id").toInteger() == id)
                return &sound;
        return nullptr;
    }
};

QJsonObject failure(const QString &message)
{
    return {{"success", false}, {"message", message}};
}

void installAudioRoutes(StandServer &s)
{
    // The handlers share ownership, so the state lives as long as one of them does. Each
    // installation makes its own, so imports on one server do not show on another.
    auto state = std::make_shared<AudioCatalogue>();
    s.api("GET", "/audio/trending", [&s, state](const StandRequest &r) {
        return StandChatAccess::withCaller(s, r, [&](qint64) {
            QJsonArray trending;
            for (const Sound &sound : std::as_const(state->sounds))
                if (sound.trending)
                    trending.append(state->entry(s, sound));
            return StandResponse::json(QJsonObject{{"success", true}, {"data", trending}});
        });
    });
    s.api("GET", "/audio/search", [&s, state](const StandRequest &r) {
        return StandChatAccess::withCaller(s, r, [&](qint64) {
            // Trimmed before the check, so a query of blanks gets the 422 too.
            const QString query = r.query.queryItemValue("q", QUrl::FullyDecoded).trimmed();
            if (query.isEmpty())
                return StandResponse::json(failure("The q field is required."), 422);
            // Stays false when max_duration is missing or not a number, and then no length limit
            // applies.
            bool limited = false;
            const double maxDuration = r.query.queryItemValue("max_duration").toDouble(&limited);
            QJsonArray cached;
            QJsonArray outside;
            QList<qint64> imported;
            for (const Sound &sound : std::as_const(state->sounds)) {
                const QJsonValue duration = sound.fields.value("duration");
                // The limit is inclusive, and a sound without a length passes it, as 104 does.
                // Searching "rain" with a limit of 60 keeps 102 at 59.7 seconds and drops 203 at
                // 240.
                if (!AudioCatalogue::matches(sound, query) || (limited && duration.isDouble() && duration.toDouble() > maxDuration))
                    continue;
                const qint64 id = sound.fields.value("id").toInteger();
                if (state->held.contains(id)) {
                    cached.append(state->entry(s, sound));
                } else {
                    outside.append(state->entry(s, sound));
                    // Only sounds that this answer lists are imported; one dropped by the length
                    // limit stays outside.
                    imported.append(id);
                }
            }
            // Takes effect for the next search: the first unlimited "rain" lists 102 as cached and
            // 203 as outside, the second lists both as cached.
            for (qint64 id : imported)
                state->held.insert(id);
            return StandResponse::json(QJsonObject{{"success", true}, {"data", QJsonObject{{"cached", cached}, {"freesound", outside}}}});
        });
    });
    // Unlike the two listings, this handler does not ask for a signed-in caller.
    s.route("GET", "/storage/audio/previews/{name}", [state](const StandRequest &r) {
        const QString name = r.params.value("name");
        bool numeric = false;
        // "201.wav" gives 201. A name without the suffix or with a non-numeric stem leaves
        // "numeric" false and ends in the 404 below, as do unknown ids and sounds without a
        // preview.
        const qint64 id = name.endsWith(QLatin1String(".wav")) ? name.chopped(4).toLongLong(&numeric) : 0;
        const Sound *sound = numeric ? state->find(id) : nullptr;
        if (!sound || sound->preview == Preview::none)
            return StandResponse::error(404, QStringLiteral("File not found"));
        // The tone's length is unrelated to the listed duration: 103 claims 3600 seconds but plays
        // the 15-second tone.
        return StandMedia::fileResponse(r, sound->preview == Preview::long15s ? state->longPreview : state->shortPreview, "audio/wav");
    });
}

StandRouteModule audioRoutes(installAudioRoutes);

} // namespace
