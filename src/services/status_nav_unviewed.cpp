#include "services/status_nav_unviewed.h"

const Provider<StateCell<bool>> statusNavHasUnviewedProvider = stateProvider<bool>("statusNavHasUnviewedProvider", false);
