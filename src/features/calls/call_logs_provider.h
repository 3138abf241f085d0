#pragma once

#include "core/providers/state_cell.h"
#include "features/calls/call_records.h"

#include <QList>

// The call history of the calls tab (GET /calls), loaded the first time it is read and kept for
// the life of the program; only the tab's "Retry" loads it again.
extern const Provider<FutureCell<QList<CallLog>>> callLogsProvider;
