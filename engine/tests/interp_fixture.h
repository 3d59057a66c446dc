#pragma once
// Runs small programs through the interpreter and prints moves and problems one per line,
// so that expectations read like the program and a failure shows the whole difference.
#include <string>
#include <vector>

#include "engine/interpret.h"
#include "engine/numfmt.h"

namespace tvx::testing {

inline std::string num(double v) { return formatNumber(v, NumberStyle{4, true, WholeStyle::Bare}); }

/// "L2 feed2 (0.5 0 0)>(0.6 0 -0.3)>(1 0 -0.5) n61": line, kind and mode, first point, middle point
/// and point count when there are more than two, last point.
inline std::string moveLine(const Move& m) {
  // Built with += only: g++ 12 misreads "literal" + std::string&& as an overlapping copy.
  std::string s = "L";
  auto pt = [&s](const auto& p) {
    s += '(';
    s += num(p.x);
    s += ' ';
    s += num(p.y);
    s += ' ';
    s += num(p.z);
    s += ')';
  };
  s += std::to_string(m.ln);
  s += ' ';
  s += moveTypeName(m.type);
  s += std::to_string(m.mode);
  s += ' ';
  pt(m.pts.front());
  if (m.pts.size() > 2) {
    s += '>';
    pt(m.pts[m.pts.size() / 2]);
  }
  s += '>';
  pt(m.pts.back());
  if (m.pts.size() != 2) {
    s += " n";
    s += std::to_string(m.pts.size());
  }
  return s;
}

/// "L3 W: text" for a warning, "L3 E: text" for a critical problem.
inline std::string problemLine(const Problem& p) {
  std::string s = "L";
  s += std::to_string(p.ln);
  s += p.w ? " W: " : " E: ";
  s += p.msg;
  return s;
}

inline std::vector<std::string> moveLines(const InterpResult& r) {
  std::vector<std::string> v;
  for (const Move& m : r.out) v.push_back(moveLine(m));
  return v;
}

inline std::vector<std::string> problemLines(const InterpResult& r) {
  std::vector<std::string> v;
  for (const Problem& p : r.er) v.push_back(problemLine(p));
  return v;
}

/// Lathe settings with home at X2. Z1. so that short programs stay readable.
inline InterpInput latheInput() {
  InterpInput in;
  in.settings.hx = 2;
  in.settings.hz = 1;
  return in;
}

inline InterpInput millInput() {
  InterpInput in;
  in.settings.type = "mill";
  in.settings.hx = 0;
  in.settings.hy = 0;
  in.settings.hz = 1;
  return in;
}

/// Wraps body lines in % ... M30 % so the structure checks stay quiet.
inline std::string program(const std::string& body) { return "%\n" + body + "M30\n%\n"; }

}  // namespace tvx::testing
