#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

// What the interests onboarding asks: the service's topics, the least number to pick and what
// the user already has (ids by their text form, so 5 and "5" are one id).
struct WorldInterestsAsk {
    struct Topic {
        QString id;
        QString label;
    };
    static constexpr int kDefaultMinimum = 3;

    QList<Topic> catalog;
    int minRequired = kDefaultMinimum;
    QStringList selected; // in the service's order, without repeats

    // The ask of an interests answer ("data" of GET /world-feed/interests); none when the user
    // need not be asked ("needs_onboarding" not the JSON true) or the answer is of the wrong
    // kind ("catalog" or "selected" not lists, "min_required" not a number).
    [[nodiscard]] static std::optional<WorldInterestsAsk> fromAnswer(const QVariantMap &answer);
};
