#pragma once

#include "features/contacts/ui/contacts_screen.h"

class ProviderContainer;

// The contacts screen's collaborators, taken from `container`, which outlives the screen. The
// page form's way back is the route's to add.
[[nodiscard]] ContactsScreenDeps contactsScreenDeps(ProviderContainer &container);
