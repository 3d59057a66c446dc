/*
 * Implements the helpers for moves and problems: conversion between program coordinates and path
 * space, names for move, spindle and coolant states, path length, problem de-duplication, and
 * flattening of the move list into parallel arrays.
 */
#include "engine/records.h"

#include <cmath>
#include <limits>

namespace tvx {

Point PathSpace::toPath(const Point& program) const {
  if (!lathe) return program;
  // With diameters, program X2 Z-1 becomes (1, 0, -1); y is always dropped to 0 on a lathe.
  return Point{dia ? program.x * 0.5 : program.x, 0.0, program.z};
}

// Undoes toPath for x only: on a lathe with diameters, a radius of 1 gives program X2.
double PathSpace::programX(double pathX) const { return lathe && dia ? pathX * 2.0 : pathX; }

const char* moveTypeName(MoveType type) { return type == MoveType::Feed ? "feed" : "rapid"; }

const char* spindleCode(Spindle spin) {
  switch (spin) {
    case Spindle::Clockwise:
      return "M3";
    case Spindle::CounterClockwise:
      return "M4";
    case Spindle::Stopped:
      break;
  }
  // Stopped, or any value outside the enumerators, ends here.
  return "M5";
}

const char* coolantName(Coolant cool) {
  switch (cool) {
    case Coolant::Mist:
      return "mist";
    case Coolant::On:
      return "on";
    case Coolant::HighPressure:
      return "high pressure";
    case Coolant::Off:
      break;
  }
  return "";
}

double pathLength(const std::vector<Point>& pts) {
  double length = 0;
  // Fewer than two points give a length of 0.
  for (size_t i = 1; i < pts.size(); ++i) {
    const double dx = pts[i].x - pts[i - 1].x, dy = pts[i].y - pts[i - 1].y, dz = pts[i].z - pts[i - 1].z;
    length += std::sqrt(dx * dx + dy * dy + dz * dz);
  }
  return length;
}

bool ProblemList::add(Problem problem) {
  // Only line and message identify a problem; a repeat is dropped and false is returned.
  if (!seen_.emplace(problem.ln, problem.msg).second) return false;
  items_.push_back(std::move(problem));
  return true;
}

std::vector<Problem> ProblemList::take() {
  // Clearing seen_ too lets the same problems be added again after a take.
  seen_.clear();
  return std::exchange(items_, {});
}

PackedMoves packMoves(const std::vector<Move>& moves) {
  constexpr double kUntimed = std::numeric_limits<double>::quiet_NaN();
  PackedMoves out;
  const size_t m = moves.size();
  size_t points = 0;
  for (const Move& move : moves) points += move.pts.size();
  out.pts.reserve(3 * points);
  out.off.reserve(m + 1);
  for (auto* v : {&out.ln, &out.tn, &out.mode}) v->reserve(m);
  for (auto* v : {&out.t0, &out.t1, &out.xt}) v->reserve(m);
  out.flg.reserve(m);
  // The leading 0 makes move i span off[i] to off[i+1]: moves of 2 and 3 points give {0, 2, 5}.
  out.off.push_back(0);
  for (const Move& move : moves) {
    for (const Point& p : move.pts) {
      out.pts.push_back(p.x);
      out.pts.push_back(p.y);
      out.pts.push_back(p.z);
    }
    out.off.push_back(static_cast<std::uint32_t>(out.pts.size() / 3));
    out.ln.push_back(move.ln);
    out.tn.push_back(move.tn);
    out.mode.push_back(move.mode);
    std::uint8_t flags = 0;
    if (move.feeds()) flags |= kFlagFeed;
    if (move.rest) flags |= kFlagRest;
    // Only side 2 sets the End B bit; any other side value leaves it clear.
    if (move.side == 2) flags |= kFlagSideB;
    if (move.crash) flags |= kFlagCrash;
    out.flg.push_back(flags);
    // An untimed move stores NaN, which the page can test for.
    out.t0.push_back(move.t0.value_or(kUntimed));
    out.t1.push_back(move.t1.value_or(kUntimed));
    out.xt.push_back(move.xt);
  }
  return out;
}

}  // namespace tvx
