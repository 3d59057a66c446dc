#pragma once
// How the problem list is shown: the severity of each problem, which problems count as crash
// risks, the tool tag of a row, the key a problem is ignored by and the likeness of "Ignore
// all like this". Pure functions of the Problem records, sorted by kind, so the page, the
// command line and the tests sort them the same way.
#include <string>
#include <string_view>
#include <vector>

#include "engine/records.h"
#include "machine/tools.h"

namespace tvx {

/// Severity of a problem: "c" critical, "n" a note, "w" a warning; a record without a kind is
/// critical or a warning by its warning flag.
std::string problemCategory(const Problem& problem);

/// True for a crash risk: a problem of a crash kind.
bool isCrashRisk(const Problem& problem);

/// The tool tag of a row ("T0101 · OD ROUGH"), or "" when the problem has no tool or is about
/// the whole program.
std::string problemToolTag(const Problem& problem, const ToolTable& tools);

/// The key a problem is ignored by: the message, "|", and its line's text trimmed of blanks
/// (and of a CRLF file's carriage return). Stored workspaces hold these keys, so an ignored
/// problem stays ignored until its message or its line changes.
std::string problemKey(const Problem& problem, const std::vector<std::string_view>& lines);

/// The key that "Ignore all like this" compares: every number replaced by #, every “…”
/// quotation by “…”, then the first 60 characters.
std::string likenessKey(std::string_view message);

/// True when "Ignore all like this" on `one` takes `other` too: both warnings or notes of the
/// same kind whose messages have the same likeness key.
bool isLike(const Problem& one, const Problem& other);

}  // namespace tvx
