/*
 * Reduces phone numbers to their digits and compares them through a few alternative forms. Loose
 * matching collects the forms of each number, looks for an equal pair first and then for a shared
 * ending. Login numbers take a separate path that strips prefixes and rebuilds one fixed shape.
 */
#include "utils/phone_matcher.h"

#include <array>

namespace PhoneMatcher {

namespace {

constexpr qsizetype kNationalLength = 10;
constexpr qsizetype kShortestSuffixMatch = 8;

// The candidates of one number as views into its digits; comparing many pairs then allocates
// only the digits.
struct CandidateSet {
    // Owns the characters the views in items point into, so it must not change once a candidate is
    // added.
    QString digits;
    std::array<QStringView, 4> items;
    int count = 0;

    void add(QStringView candidate)
    {
        if (candidate.isEmpty())
            return;
        for (int i = 0; i < count; ++i)
            if (items[static_cast<size_t>(i)] == candidate)
                return;
        // There is no bounds check: the four slots are enough because fillCandidates calls add at
        // most four times.
        items[static_cast<size_t>(count++)] = candidate;
    }
    [[nodiscard]] auto begin() const { return items.begin(); }
    [[nodiscard]] auto end() const { return items.begin() + count; }
};

void fillCandidates(const QString &text, CandidateSet &set)
{
    set.digits = normalize(text);
    const QStringView digits(set.digits);
    if (digits.isEmpty())
        return;
    qsizetype zeros = 0;
    while (zeros < digits.size() && digits.at(zeros) == u'0')
        ++zeros;
    // For "0244123456" this is "244123456"; the last-10 form repeats the full digits and is
    // skipped by add. A number of zeros alone leaves this empty, which add skips too.
    const QStringView stripped = digits.mid(zeros);
    set.add(digits);
    set.add(stripped);
    if (digits.size() >= kNationalLength)
        set.add(digits.right(kNationalLength));
    if (stripped.size() >= kNationalLength)
        set.add(stripped.right(kNationalLength));
}

} // namespace

QString normalize(const QString &text)
{
    QString digits;
    digits.reserve(text.size());
    for (const QChar c : text)
        if (c >= u'0' && c <= u'9')
            digits.append(c);
    return digits;
}

QStringList candidates(const QString &text)
{
    CandidateSet set;
    fillCandidates(text, set);
    QStringList list;
    for (const QStringView candidate : set)
        list.append(candidate.toString());
    return list;
}

bool matchesLoose(const QString &a, const QString &b)
{
    CandidateSet left;
    CandidateSet right;
    fillCandidates(a, left);
    fillCandidates(b, right);
    if (left.count == 0 || right.count == 0)
        return false;
    for (const QStringView x : left)
        for (const QStringView y : right)
            if (x == y)
                return true;
    // "+233 24 412 3456" and "024 412 3456" share no form, but "233244123456" ends with
    // "244123456", so they match here. The minimum length keeps short numbers from matching on a
    // few last digits.
    for (const QStringView x : left) {
        if (x.size() < kShortestSuffixMatch)
            continue;
        for (const QStringView y : right) {
            if (y.size() >= kShortestSuffixMatch && (x.endsWith(y) || y.endsWith(x)))
                return true;
        }
    }
    return false;
}

QString normalizeGhanaLoginPhone(const QString &text)
{
    QString digits = normalize(text);
    // The country code must go before the trunk zero, which may follow it: "2330244123456" becomes
    // "0244123456", then "244123456", and the zero is put back at the end.
    if (digits.size() > 10 && digits.startsWith(QStringLiteral("233")))
        digits.remove(0, 3);
    if (digits.startsWith(u'0'))
        digits.remove(0, 1);
    if (digits.size() > 9)
        digits = digits.right(9);
    return digits.size() == 9 ? u'0' + digits : QString();
}

bool isValidGhanaLoginPhone(const QString &text)
{
    // The normalised form is either empty or "0" + 9 digits.
    return !normalizeGhanaLoginPhone(text).isEmpty();
}

} // namespace PhoneMatcher
