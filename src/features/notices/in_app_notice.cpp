/*
 * Turns the JSON of a notice into a value and decides whether it carries an action.
 */
#include "features/notices/in_app_notice.h"

#include "core/json/json_reader.h"

// A missing key or body becomes an empty string and a missing style becomes "info", while title,
// action label and action URL stay unset.
InAppNotice InAppNotice::fromJson(const QJsonObject &json)
{
    // Only the snake_case keys count: the tolerant reader's camelCase fallback is not wanted here.
    const auto text = [&json](const char *key) { return Json::toString(json.value(QLatin1String(key))); };
    InAppNotice notice;
    notice.noticeKey = text("notice_key").value_or(QString());
    notice.title = text("title");
    notice.body = text("body").value_or(QString());
    notice.style = text("style").value_or(QStringLiteral("info"));
    notice.actionLabel = text("action_label");
    notice.actionUrl = text("action_url");
    return notice;
}

bool InAppNotice::hasAction() const
{
    return actionLabel && !actionLabel->isEmpty() && actionUrl && !actionUrl->isEmpty();
}
