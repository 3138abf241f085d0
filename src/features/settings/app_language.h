#pragma once

#include "core/providers/state_cell.h"

#include <QColor>
#include <QList>
#include <QString>

class Preferences;

// One row of the language table. The choice is only remembered and shown back: the interface
// stays in US English and left to right whatever is chosen.
struct AppLanguage {
    QString code; // "en", "zh_TW", "fil", or "system" for the device's language
    QString englishName;
    QString nativeName;
    bool rightToLeft = false;

    [[nodiscard]] bool isSystem() const { return code == QLatin1String("system"); }
    bool operator==(const AppLanguage &other) const { return code == other.code; }

    // The 39 rows in the order the list shows them, "System default" first.
    [[nodiscard]] static const QList<AppLanguage> &all();
    // The row with exactly this code (case counts), else the "system" row.
    [[nodiscard]] static AppLanguage fromCode(const QString &code);
    // The rows whose English name, native name or code contains `search` (all lower-cased; the
    // search is not trimmed), in table order; every row for an empty search.
    [[nodiscard]] static QList<AppLanguage> filtered(const QString &search);
    // The badge colour of `code`; grey for a code without one.
    [[nodiscard]] static QColor badgeColor(const QString &code);
};

// The language chosen for the program, stored under "app_language_code". Starts from the stored
// code ("system" when none, or when the stored code is unknown, which is then left as it is).
class AppLanguageNotifier : public StateCell<AppLanguage> {
public:
    explicit AppLanguageNotifier(Preferences &prefs);

    // Makes `language` the current one at once, then stores its code.
    void setLanguage(const AppLanguage &language);

private:
    Preferences &_prefs;
};
