#pragma once
// Random Settings and tool tables for the targets that run programs. The choices are taken
// from the end of the input (FuzzedDataProvider's integers), so a plain program file is a
// good seed: its text stays the program and its last bytes pick the machine.
#include <fuzzer/FuzzedDataProvider.h>

#include <nlohmann/json.hpp>

namespace tvx::fuzz {

/// A Settings record as the page stores it: some number and flag fields set to values from
/// ordinary to absurd (0, negative, huge), the machine type and the unit.
nlohmann::json randomSettings(FuzzedDataProvider& in);
/// A tool table as the page stores it: up to eight entries with random types and sizes.
nlohmann::json randomTools(FuzzedDataProvider& in);

}  // namespace tvx::fuzz
