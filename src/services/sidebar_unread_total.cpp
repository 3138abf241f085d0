#include "services/sidebar_unread_total.h"

const Provider<StateCell<int>> sidebarUnreadTotalProvider = stateProvider<int>("sidebarUnreadTotalProvider", 0);
