#pragma once
// What each kind of problem is: its record name, its severity group, whether it is a crash
// risk and whether it is about the whole program. Everything that sorts, counts, tags or
// fixes problems asks here by kind, so rewording a message moves nothing.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/records.h"

namespace tvx {

/// The severity groups of the problem list.
enum class Severity : std::uint8_t { Critical, Warning, Note };

/// The fixed facts of one problem kind.
struct ProblemKindInfo {
  ProblemKind kind;
  const char* name;   ///< the record's `kind` text ("cornerTooBig")
  Severity severity;  ///< its group; critical ones have no warning flag
  bool crash;         ///< counted as a crash risk (the crash pill, playback's pause)
  bool programWide;   ///< about the whole program: names no cutting tool
};

/// The facts of a kind.
const ProblemKindInfo& kindInfo(ProblemKind kind);

/// Every kind, Unknown first, in declaration order.
const std::vector<ProblemKind>& allProblemKinds();

/// The kind of a record name; Unknown for a name no kind has.
ProblemKind kindNamed(std::string_view name);

/// A problem of this kind with this message: the warning flag follows the kind's severity.
Problem problemOf(ProblemKind kind, std::string msg);

}  // namespace tvx
