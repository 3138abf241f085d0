#pragma once

#include <QCoroTask>
#include <QVariant>

class CentredModal;

// What `modal` was closed with (invalid for no answer), on the next turn of the event loop after
// it closed. Also ends, with no answer, when the modal goes with its window, so that no opener
// waits forever; the opener then finds itself gone.
[[nodiscard]] QCoro::Task<QVariant> centredModalResult(CentredModal *modal);
