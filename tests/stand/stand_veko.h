#pragma once

#include "stand_http.h"

#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

// The coin wallet of every user (routes_veko): coins held, money in the payment wallet (in
// pesewas), a ledger, the packs for sale and the first answer given to each idempotency key.
struct StandVeko {
    struct Pack {
        qint64 id = 0;
        QString name;
        QJsonValue priceGhs; // as it goes out: a number, or a text such as "12.50"
        qint64 pricePesewas = 0;
        qint64 coins = 0;
        qint64 bonusCoins = 0;
        bool popular = false;
    };

    static constexpr qint64 kStartingCoins = 2500;
    static constexpr qint64 kStartingPesewas = 50'000; // GHS 500.00

    QList<Pack> packs{
        {1, QStringLiteral("Starter"), QJsonValue(5), 500, 100, 0, false},
        {2, QStringLiteral("Party"), QJsonValue(QStringLiteral("12.50")), 1250, 500, 50, true},
        {3, QStringLiteral("Big spender"), QJsonValue(40), 4000, 1500, 200, false},
    };
    QHash<qint64, qint64> coins;    // user id -> balance; absent: kStartingCoins
    QHash<qint64, qint64> pesewas;  // user id -> payment wallet; absent: kStartingPesewas
    QHash<qint64, QList<QJsonObject>> ledger; // user id -> entries, newest first
    QHash<QString, StandResponse> answered;   // "<user>|<path>|<key>" -> the first answer
    qint64 lastEntryId = 0;

    // A fault a test sets: answers of transfers and gifts leave out "group_id" (coins still move).
    bool omitGroupId = false;

    [[nodiscard]] qint64 balanceOf(qint64 user) const { return coins.value(user, kStartingCoins); }
    [[nodiscard]] qint64 moneyOf(qint64 user) const { return pesewas.value(user, kStartingPesewas); }
};
