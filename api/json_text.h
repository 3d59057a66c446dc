#pragma once
// JSON text written straight into an output buffer, for the big arrays of an answer (the move
// list, the line positions): no document tree is built for them. The text reads back as the
// same values the records_json writers give.
#include <string>
#include <string_view>
#include <vector>

#include "api/api.h"
#include "engine/records.h"

namespace tvx::api {

/// A number as the JSON writer prints it (shortest round trip; null when not finite).
void appendNumber(std::string& out, double value);
/// A whole number.
void appendInt(std::string& out, long long value);
/// A quoted, escaped string.
void appendString(std::string& out, std::string_view text);
/// One move record, its points as [x, y, z] triples.
void appendMove(std::string& out, const Move& move);
/// The move list as an array of move records.
void appendMoves(std::string& out, const std::vector<Move>& moves);
/// The line positions as an object from line index to move count, lines never reached left out.
void appendLinePositions(std::string& out, const std::vector<int>& lnpos);

/// The move list as a big part of an answer; the list must outlive the answer's writing.
RawPart movesPart(std::string key, const std::vector<Move>& moves);
/// The line positions as a big part of an answer; the list must outlive the answer's writing.
RawPart linePositionsPart(std::string key, const std::vector<int>& lnpos);

}  // namespace tvx::api
