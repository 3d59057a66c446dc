#pragma once
// The one reader of each argument record the API takes: Settings, the user's own M codes, a
// playback position, a unit, and the plain numbers, flags and whole numbers. One rule for a
// bad value everywhere: BadArgs with a message that names the member. Absent or null members
// take the documented default.
#include <string>

#include "api/api.h"
#include "engine/codes.h"
#include "machine/settings.h"
#include "sim/playback.h"

namespace tvx::api {

/// A number; absent or null takes the fallback.
double numberArg(const Json& args, const char* name, double fallback);

/// A whole number from -2e9 to 2e9 (a move index, a line).
int wholeArg(const Json& args, const char* name);

/// The same; absent or null takes the fallback.
int wholeArg(const Json& args, const char* name, int fallback);

/// A flag: true or false, or a number (non-zero is true); absent or null takes the fallback.
bool flagArg(const Json& args, const char* name, bool fallback);

/// The Settings record under `name` read over the defaults of the unit and its type; absent
/// or null gives the defaults.
Settings settingsArg(const Json& args, Unit unit, const char* name = "settings");

/// The same record brought to the program's unit: a record written in the other unit (its
/// `unit`, or what its machine sizes tell) has its lengths converted.
Settings programSettingsArg(const Json& args, Unit unit, const char* name = "settings");

/// The user's own M codes under `name`: the stored map from M number ("24" or "M24") to what
/// the code does, or a list of numbers or "M24" texts. An entry that is not an M number from
/// 0 to 9999 is refused.
UserCodes userCodesArg(const Json& args, const char* name = "mcodes");

/// A playback position {i, f, play, rev, cs}: `i` a move index from 0, `f` the fraction of
/// move i run (0 to 1), `cs` the move a crash stop is set for (-1 none). `record` is the
/// arguments themselves or one of their members; `where` prefixes the member names in errors
/// ("pb." for the member pb, "" for the arguments).
PlaybackPosition positionArg(const Json& record, const std::string& where);

/// The playback position under `name`, or the start {0, 0} when absent or null.
PlaybackPosition positionMember(const Json& args, const char* name);

}  // namespace tvx::api
