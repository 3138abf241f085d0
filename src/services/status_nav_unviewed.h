#pragma once

#include "core/providers/state_cell.h"

// True when any status of the status list has stories the user has not viewed; false while the
// list loads or when it failed. The navigation rail shows its dot from it.
extern const Provider<StateCell<bool>> statusNavHasUnviewedProvider;
