#pragma once
// The Move and Problem records as JSON with their field names: how they are stored and
// how they cross the API. Flags are the numbers 1 and 0; optional fields are left out
// when unset, and absent fields read back as their defaults.
#include <nlohmann/json.hpp>

#include "engine/outline.h"
#include "engine/records.h"

namespace tvx {

/// A point as {"x":…,"y":…,"z":…}.
void to_json(nlohmann::json& j, const Point& p);
/// Reads a point; absent coordinates are 0.
void from_json(const nlohmann::json& j, Point& p);

/// A Move with every field of its record, `fln` null before the first flip, and `crash`,
/// `t0`, `t1` only once set.
void to_json(nlohmann::json& j, const Move& m);
/// Reads a Move; absent fields take their start values.
void from_json(const nlohmann::json& j, Move& m);

/// A Problem: `kind` by its name, `w` only for warnings, `pt`, `key`, `ckey` and the fix values
/// (`ramp`, `corner`, `dec`, `prog`, `span`, `part`) only when set.
void to_json(nlohmann::json& j, const Problem& p);
/// Reads a Problem; absent fields take their defaults.
void from_json(const nlohmann::json& j, Problem& p);

/// An outline block as {"kind","ln","end","label","note","key"}.
void to_json(nlohmann::json& j, const OutlineBlock& b);
/// Reads an outline block; absent fields are empty or 0.
void from_json(const nlohmann::json& j, OutlineBlock& b);

}  // namespace tvx
