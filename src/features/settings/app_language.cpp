/*
 * Answers language lookups, searches and badge colours from one fixed table. all() turns the raw
 * rows once into a shared list of Qt values, which fromCode() and filtered() walk, while
 * badgeColor() reads the raw table because AppLanguage carries no colour. At start the notifier
 * resolves the stored code through fromCode() into its cell; setLanguage() goes the other way,
 * cell first and preferences second.
 */
#include "features/settings/app_language.h"

#include "core/prefs/preferences.h"

namespace {

// Earlier choices are found by this key, so a changed key would start the program at "system"
// again.
const QString kPreferenceKey = QStringLiteral("app_language_code");

struct LanguageRow {
    const char *code;
    const char *englishName;
    const char *nativeName;
    bool rightToLeft;
    QRgb badge; // 0: no badge colour of its own
};

// Badge colours are shades of the Material palette.
constexpr LanguageRow kRows[] = {
    {"system", "System default", "System default", false, 0},
    {"en", "English", "English", false, 0xFF2196F3},
    {"es", "Spanish", "Español", false, 0xFFFF9800},
    {"fr", "French", "Français", false, 0xFF3F51B5},
    {"de", "German", "Deutsch", false, 0xFFFFC107},
    {"pt", "Portuguese", "Português", false, 0xFF4CAF50},
    {"ru", "Russian", "Русский", false, 0xFFF44336},
    {"ar", "Arabic", "العربية", true, 0xFF009688},
    {"zh", "Chinese (Simplified)", "简体中文", false, 0xFFD32F2F},
    {"zh_TW", "Chinese (Traditional)", "繁體中文", false, 0xFFD32F2F},
    {"ja", "Japanese", "日本語", false, 0xFFE91E63},
    {"ko", "Korean", "한국어", false, 0xFF9C27B0},
    {"hi", "Hindi", "हिन्दी", false, 0xFFFF5722},
    {"it", "Italian", "Italiano", false, 0xFF388E3C},
    {"nl", "Dutch", "Nederlands", false, 0xFFF57C00},
    {"pl", "Polish", "Polski", false, 0xFFEF5350},
    {"tr", "Turkish", "Türkçe", false, 0xFFE53935},
    {"id", "Indonesian", "Bahasa Indonesia", false, 0xFFC62828},
    {"vi", "Vietnamese", "Tiếng Việt", false, 0xFFFBC02D},
    {"th", "Thai", "ไทย", false, 0xFF1976D2},
    {"uk", "Ukrainian", "Українська", false, 0xFF42A5F5},
    {"cs", "Czech", "Čeština", false, 0xFF1565C0},
    {"sv", "Swedish", "Svenska", false, 0xFF1E88E5},
    {"da", "Danish", "Dansk", false, 0xFFE57373},
    {"fi", "Finnish", "Suomi", false, 0xFF90CAF9},
    {"no", "Norwegian", "Norsk", false, 0xFFF44336},
    {"el", "Greek", "Ελληνικά", false, 0xFF0D47A1},
    {"he", "Hebrew", "עברית", true, 0xFF2196F3},
    {"ro", "Romanian", "Română", false, 0xFFF9A825},
    {"hu", "Hungarian", "Magyar", false, 0xFF43A047},
    {"ms", "Malay", "Bahasa Melayu", false, 0xFFFDD835},
    {"bn", "Bengali", "বাংলা", false, 0xFF2E7D32},
    {"ta", "Tamil", "தமிழ்", false, 0xFFEF6C00},
    {"te", "Telugu", "తెలుగు", false, 0xFFFB8C00},
    {"mr", "Marathi", "मराठी", false, 0xFFFFA726},
    {"ur", "Urdu", "اردو", true, 0xFF66BB6A},
    {"fa", "Persian", "فارسی", true, 0xFF4CAF50},
    {"sw", "Swahili", "Kiswahili", false, 0xFF000000},
    {"fil", "Filipino", "Filipino", false, 0xFF64B5F6},
};

constexpr QRgb kGrey500 = 0xFF9E9E9E;

} // namespace

const QList<AppLanguage> &AppLanguage::all()
{
    // Built at the first call and kept for the rest of the run, so callers may hold on to the
    // reference.
    static const QList<AppLanguage> rows = [] {
        QList<AppLanguage> list;
        for (const LanguageRow &row : kRows)
            list.append({QString::fromUtf8(row.code), QString::fromUtf8(row.englishName), QString::fromUtf8(row.nativeName), row.rightToLeft});
        return list;
    }();
    return rows;
}

AppLanguage AppLanguage::fromCode(const QString &code)
{
    for (const AppLanguage &language : all())
        if (language.code == code)
            return language;
    // Relies on "system" being the first row of kRows: "ZH" or "xx" equals no code and ends here.
    return all().first();
}

QList<AppLanguage> AppLanguage::filtered(const QString &search)
{
    if (search.isEmpty())
        return all();
    // Both sides are lower-cased, so "CHIN" becomes "chin" and finds the two Chinese rows.
    const QString wanted = search.toLower();
    QList<AppLanguage> rows;
    for (const AppLanguage &language : all())
        if (language.englishName.toLower().contains(wanted) || language.nativeName.toLower().contains(wanted) || language.code.toLower().contains(wanted))
            rows.append(language);
    return rows;
}

QColor AppLanguage::badgeColor(const QString &code)
{
    // A row with badge 0, such as "system", fails the test and the loop runs on to the grey below.
    // Zero can be the mark because the real colours have FF as their top byte.
    for (const LanguageRow &row : kRows)
        if (code == QLatin1String(row.code) && row.badge != 0)
            return QColor::fromRgba(row.badge);
    return QColor::fromRgba(kGrey500);
}

// The base cell is built before _prefs is bound, so it first takes the "system" row; the body then
// replaces it.
AppLanguageNotifier::AppLanguageNotifier(Preferences &prefs)
    : StateCell<AppLanguage>(AppLanguage::all().first()), _prefs(prefs)
{
    // The preference file is already in memory, so the stored choice is there from the start.
    set(AppLanguage::fromCode(_prefs.getString(kPreferenceKey).value_or(QStringLiteral("system"))));
}

void AppLanguageNotifier::setLanguage(const AppLanguage &language)
{
    set(language);
    // Only the code is stored and the names are looked up again at the next start, so a row's
    // names may change but its code must stay.
    _prefs.setString(kPreferenceKey, language.code);
}
