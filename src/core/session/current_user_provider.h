#pragma once

#include "core/providers/state_cell.h"
#include "core/session/user_profile.h"

class ApiService;
class Preferences;

// Loads the signed-in user's profile from "/me" (the payload may be wrapped in "data") and
// refreshes "user_phone" from it. Fails with the request's failure, or with
// "Unexpected response payload for /me" when the body is not an object. Never signs out.
[[nodiscard]] QCoro::Task<UserProfile> loadCurrentUserProfile(ApiService &api, Preferences &prefs);

// The signed-in user's profile, loaded once per container; invalidate it after the profile or
// the account changed.
extern const Provider<FutureCell<UserProfile>> currentUserProvider;
