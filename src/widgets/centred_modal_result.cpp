#include "widgets/centred_modal_result.h"

#include "core/session/next_emission.h"
#include "widgets/centred_modal.h"

#include <memory>

QCoro::Task<QVariant> centredModalResult(CentredModal *modal)
{
    auto result = std::make_shared<QVariant>();
    QObject::connect(modal, &CentredModal::answered, modal, [result](const QVariant &answer) { *result = answer; });
    co_await NextEmission(static_cast<NavigatorSurface *>(modal), &NavigatorSurface::closed);
    // The opener goes on from the event loop, never from inside the close: a modal that goes
    // with its window closes while that window (and the opener) is being torn down.
    auto *hop = new QObject;
    hop->deleteLater();
    co_await NextEmission(hop, &QObject::destroyed);
    co_return *result;
}
