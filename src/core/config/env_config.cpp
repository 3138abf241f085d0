/*
 * Parses KEY=value text into a map and answers lookups from it. load() reads the file and hands
 * its text to loadFromText(), which takes one line at a time, checks the key, and either unquotes
 * the value or cuts its trailing comment. Lookups throw until a text has been parsed; the provider
 * loads the default path when it creates the config.
 */
#include "core/config/env_config.h"

#include "core/async/exceptions.h"
#include "core/config/packaged_assets.h"
#include "core/logging/log_categories.h"

#include <QDebug>
#include <QFile>

#include <algorithm>

namespace {

// Reads a quoted value starting at `text[0]` (the quote). Returns none when it is not closed.
std::optional<QString> unquote(const QString &text)
{
    const QChar quote = text.front();
    QString out;
    for (qsizetype i = 1; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == quote) {
            // Only blanks or a comment may follow the closing quote: "a" # note gives a, while
            // "a"b is refused.
            const QString rest = text.mid(i + 1).trimmed();
            if (!rest.isEmpty() && !rest.startsWith(u'#'))
                return std::nullopt;
            return out;
        }
        // Escapes count in double quotes only. Apart from \n and \t the escaped character stands
        // for itself, so \" does not close the value.
        if (quote == u'"' && c == u'\\' && i + 1 < text.size()) {
            const QChar next = text.at(++i);
            out.append(next == u'n' ? QChar(u'\n') : next == u't' ? QChar(u'\t') : next);
            continue;
        }
        out.append(c);
    }
    return std::nullopt;
}

// A key as shells write them: a letter or an underscore, then letters, digits, underscores or
// dots (ASCII). Checked by hand: as a regular expression it was the one the program's start
// compiled, which brought PCRE2's compiler and JIT in (0.3 MiB of code resident).
bool isKey(QStringView key)
{
    const auto letter = [](QChar c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_'; };
    const auto following = [&letter](QChar c) { return letter(c) || (c >= u'0' && c <= u'9') || c == u'.'; };
    return !key.isEmpty() && letter(key.front()) && std::all_of(key.begin() + 1, key.end(), following);
}

} // namespace

bool EnvConfig::load(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    loadFromText(QString::fromUtf8(file.readAll()));
    return true;
}

void EnvConfig::loadFromText(const QString &text)
{
    // A second load replaces the earlier values instead of merging with them.
    _values.clear();
    const QStringList lines = text.split(u'\n');
    for (int n = 0; n < lines.size(); ++n) {
        // Trimming also removes the carriage return left by CRLF line ends.
        QString line = lines.at(n).trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        if (line.startsWith(QStringLiteral("export ")))
            line = line.mid(7).trimmed();
        // The first = splits the line, so A=b=c gives b=c. A line without one, or starting with
        // one, gets an empty key, which isKey() refuses.
        const qsizetype eq = line.indexOf(u'=');
        const QString key = eq > 0 ? line.left(eq).trimmed() : QString();
        if (!isKey(key)) {
            qCDebug(lcConfig).noquote() << QStringLiteral(".env line %1 skipped: not KEY=value").arg(n + 1);
            continue;
        }
        QString raw = line.mid(eq + 1).trimmed();
        QString value;
        if (!raw.isEmpty() && (raw.front() == u'"' || raw.front() == u'\'')) {
            const auto unquoted = unquote(raw);
            if (!unquoted) {
                qCDebug(lcConfig).noquote() << QStringLiteral(".env line %1 skipped: unbalanced quotes").arg(n + 1);
                continue;
            }
            value = *unquoted;
        } else {
            // The # needs a space before it to start a comment: a#b stays whole, a #b becomes a.
            const qsizetype comment = raw.indexOf(QStringLiteral(" #"));
            value = (comment >= 0 ? raw.left(comment) : raw).trimmed();
        }
        // A key given twice keeps its last value.
        _values.insert(key, value);
    }
    // Set even when no line was valid: value() then returns empty texts instead of throwing.
    _loaded = true;
}

QString EnvConfig::value(const QString &key) const
{
    return find(key).value_or(QString());
}

std::optional<QString> EnvConfig::find(const QString &key) const
{
    if (!_loaded)
        throw ConfigException(QStringLiteral("NotInitializedError: the .env configuration was never loaded"));
    const auto it = _values.constFind(key);
    if (it == _values.constEnd())
        return std::nullopt;
    return *it;
}

QString EnvConfig::defaultPath()
{
    const QString fromEnv = qEnvironmentVariable("CORVESSA_ENV_FILE");
    if (!fromEnv.isEmpty())
        return fromEnv;
    return packagedAssetPath(QStringLiteral(".env"));
}

const Provider<EnvConfig> envConfigProvider("envConfigProvider", [](ProviderContainer &) {
    auto config = std::make_unique<EnvConfig>();
    // A failed load is logged, not thrown. The config is still handed out, and lookups on it throw
    // ConfigException.
    if (!config->load(EnvConfig::defaultPath()))
        qCDebug(lcShell).noquote() << QStringLiteral("Warning: Could not load .env file");
    return config;
});
