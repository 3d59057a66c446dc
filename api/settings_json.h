#pragma once
// The Settings record as the page stores it: JSON read and written at the API edge. Reading
// never fails: absent fields take their defaults and a field of the wrong type falls back to
// its default, so records written by older versions keep loading.
#include <nlohmann/json.hpp>

#include "machine/settings.h"

namespace tvx {

/// Copies a stored record over `base`: absent fields keep the value of `base`; a value of the
/// wrong type keeps it too (numbers may also come as numeric text, flags as true/false).
Settings overlaySettings(Settings base, const nlohmann::json& stored);

/// The unit a stored record names in its `unit` field ("in", "inch" or "mm"), if any.
std::optional<Unit> storedUnit(const nlohmann::json& stored);

/// The unit a stored record's lengths are in: its `unit` field, else what its rapid rate, Max X
/// and chuck size point to (records written before the field), else `fallback`.
Unit settingsUnitOf(const nlohmann::json& stored, Unit fallback);

/// A stored record read over the defaults of its type and of the unit it was written in
/// (settingsUnitOf, `unit` when nothing tells), with `unit` set to that unit. Lengths are not
/// converted: settingsForUnit brings the record to a program's unit.
Settings readSettings(const nlohmann::json& stored, Unit unit = Unit::Inch);

/// The record as stored JSON; absent-by-default fields (`ptype`, `stpr`, `fa2`, `tmem`,
/// `freshStock`) are written only when present.
nlohmann::json settingsJson(const Settings& s);

/// Loading the saved state: the stored record over the defaults, `flip` back to 1, the
/// upgrades of older saved-state formats, and Min Z widened to hold the stock.
Settings loadSettings(const nlohmann::json& stored, Unit unit, int formatVersion);

/// Settings of a new tab: a copy of the current ones, overlaid by the saved default when one
/// is stored (else a lathe gets the default stock), journals, recess and kind cleared; an
/// empty lathe tab starts with the stock off and marked fresh.
Settings newTabSettings(const Settings& current, const nlohmann::json* savedDefault, Unit unit,
                        bool emptyTab);

}  // namespace tvx
