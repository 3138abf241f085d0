#pragma once

#include "platform/share/share_service.h"

#include <QList>

// Records what was handed over for sharing.
class FakeShareService final : public ShareService {
public:
    struct Shared {
        QString text;
        QString subject;
    };
    void shareText(QWidget *, const QString &text, const QString &subject) override { _shared.append({text, subject}); }
    [[nodiscard]] const QList<Shared> &shared() const { return _shared; }

private:
    QList<Shared> _shared;
};
