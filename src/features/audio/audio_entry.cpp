#include "features/audio/audio_entry.h"

#include "core/json/json_reader.h"

#include <cmath>

namespace {

const QString kUnknown = QStringLiteral("Unknown");

// The text of the first of `keys` that is present and not null.
QString textOf(const QJsonObject &fields, std::initializer_list<QString> keys)
{
    return Json::asText(Json::firstPresent(fields, keys)).value_or(kUnknown);
}

// Past this a length is no length anyone could listen to; it keeps the arithmetic in range.
constexpr double kLongestSeconds = 1e12;

} // namespace

std::optional<qint64> AudioEntry::id() const
{
    const QJsonValue id = _fields.value(QStringLiteral("id"));
    if (!Json::isInteger(id))
        return std::nullopt;
    return static_cast<qint64>(id.toDouble());
}

QString AudioEntry::name() const
{
    return textOf(_fields, {QStringLiteral("name")});
}

double AudioEntry::durationSeconds() const
{
    const QJsonValue duration = _fields.value(QStringLiteral("duration"));
    return duration.isDouble() ? duration.toDouble() : 0.0;
}

QString AudioEntry::author() const
{
    return textOf(_fields, {QStringLiteral("freesound_username"), QStringLiteral("username")});
}

QString AudioEntry::licence() const
{
    return textOf(_fields, {QStringLiteral("license_type"), QStringLiteral("license")});
}

bool AudioEntry::attributionRequired() const
{
    return Json::isTrue(_fields.value(QStringLiteral("attribution_required")));
}

QString AudioEntry::previewUrl() const
{
    return Json::asText(_fields.value(QStringLiteral("preview_url"))).value_or(QString());
}

QString AudioEntry::lengthText(double seconds)
{
    const double length = std::isfinite(seconds) && seconds > 0 ? std::min(seconds, kLongestSeconds) : 0.0;
    const auto whole = static_cast<qint64>(std::floor(length));
    return QStringLiteral("%1:%2").arg(whole / 60).arg(whole % 60, 2, 10, QLatin1Char('0'));
}
