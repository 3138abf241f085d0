#pragma once

class Preferences;

// The wallet terms were once accepted for the whole device; acceptance is per user now, and the
// old device-wide answer is never taken as anyone's. Sign-out removes it.
void clearLegacyVekoTermsAcceptance(Preferences &preferences);
