#pragma once
// Runs small lathe programs through the interpreter with the machine checks and lists what
// they found, so a case reads like the program and a failure shows every problem.
#include <string>
#include <vector>

#include "checks/checks.h"
#include "engine/tests/interp_fixture.h"

namespace tvx::testing {

/// A short bar set up for the checks: Ø2 × 4 with .05 workshift, chuck and stock on, edge
/// warnings off (the sharp-edge tests switch them on). Jaw face at Z-2.95, jaws back to
/// Z-4.95, chuck body to Z-9.75, home X4. Z1.
inline Settings checkSettings() {
  Settings s;
  s.a = 2;
  s.b = 4;
  s.fa = 0.05;
  s.stock = 1;
  s.chuck = 1;
  s.crash = 1;
  s.jg = 1;
  s.jl = 2;
  s.jh = 2;
  s.cd = 12;
  s.hx = 4;
  s.hz = 1;
  s.edge = 0;
  return s;
}

inline ToolEntry tool(int n, ToolType type, const std::string& name, const std::string& ins = "",
                      double nr = 0.0313) {
  ToolEntry t;
  t.n = n;
  t.type = type;
  t.name = name;
  t.ins = ins;
  t.nr = isDrillType(type) ? 0 : nr;
  return t;
}

/// T1 rougher (CNMG), T2 finisher (DNMG), T3 groover (.125 wide), T4 threader, T5 drill Ø.5,
/// T6 boring bar Ø.75 with 2. stick-out, T7 centre drill #3.
inline ToolTable checkTools() {
  ToolTable t = {
      tool(1, ToolType::ODTurn, "ROUGH TURN", "CNMG"), tool(2, ToolType::Finisher, "FINISH", "DNMG", 0.0156),
      tool(3, ToolType::Groove, "GROOVE", "", 0.0625), tool(4, ToolType::Thread, "THREAD", "", 0.01),
      tool(5, ToolType::Drill, "1/2 DRILL"),           tool(6, ToolType::Boring, "BORING BAR", "", 0.0156),
      tool(7, ToolType::Center, "CENTER DRILL #3")};
  t[4].bd = 0.5;
  t[4].bl = 3;
  t[5].bd = 0.75;
  t[5].bl = 2;
  applyCenterDrillSize(t[6], *findCenterDrill(3), Unit::Inch);
  return t;
}

/// The run of a program with the checks on.
inline InterpResult runChecked(const std::string& text, const Settings& s, const ToolTable& tools,
                               Unit unit = Unit::Inch) {
  MachineChecks checks(s, tools, unit);
  InterpInput in;
  in.settings = interpSettingsFrom(s);
  for (const ToolEntry& t : tools) in.toolKeys.push_back(t.n);
  in.unit = unit;
  in.checks = &checks;
  return interpretProgram(text, in);
}

/// The problem lines ("L3 W: text") whose text holds `part`.
inline std::vector<std::string> problemsWith(const InterpResult& r, const std::string& part) {
  std::vector<std::string> v;
  for (const Problem& p : r.er)
    if (p.msg.find(part) != std::string::npos) v.push_back(problemLine(p));
  return v;
}

/// Indexes of the moves marked as crashes.
inline std::vector<int> crashMoves(const InterpResult& r) {
  std::vector<int> v;
  for (size_t i = 0; i < r.out.size(); ++i)
    if (r.out[i].crash) v.push_back(static_cast<int>(i));
  return v;
}

}  // namespace tvx::testing
