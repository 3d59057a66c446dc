// API methods of the simulation: cycle time, time formatting, material at a playback
// position, and the playback position's advance, readout and jumps. They work on the caller's
// last analysis (api/analysis_state.h), so a frame never sends the move list again.
#include "api/api_sim.h"

#include <cmath>

#include "api/analysis_state.h"
#include "api/args.h"
#include "api/records_json.h"
#include "sim/playback.h"

namespace tvx::api {
namespace {

Json positionJson(const PlaybackPosition& p) {
  return Json{{"i", p.i}, {"f", p.f}, {"play", p.play}, {"rev", p.rev}, {"cs", p.cs}};
}

Json timeJson(double seconds) { return Json{{"seconds", seconds}, {"text", formatTime(seconds)}}; }

// A profile array, every n-th sample; NaN (no end mark) as null.
Json sampleArray(const std::vector<float>& v, int every) {
  Json out = Json::array();
  for (size_t k = 0; k < v.size(); k += static_cast<size_t>(every)) {
    if (std::isnan(v[k]))
      out.push_back(nullptr);
    else
      out.push_back(static_cast<double>(v[k]));
  }
  return out;
}

}  // namespace

Json cycleJson(const CycleTotals& t) {
  return Json{{"total", t.total}, {"cut", t.cut}, {"rap", t.rap}, {"ex", t.ex}, {"skip", t.skip}};
}

void addSimMethods(Registry& m) {
  // {moves?, xt?, settings?, unit?} -> {cycle, text, tip, t0?, t1?}: the cycle time of the given
  // move list (with every move's t0/t1), or of the kept simulation when no list is given.
  m["cycleTime"] = [](const Json& a, AnalysisState& sim) {
    auto given = a.find("moves");
    if (given == a.end() || given->is_null()) {
      return Json{{"cycle", cycleJson(sim.cycle)},
                  {"text", formatTime(sim.cycle.total)},
                  {"tip", cycleTip(sim.cycle, sim.settings)}};
    }
    if (!given->is_array()) throw BadArgs("'moves' must be a list of Move records");
    std::vector<Move> moves;
    try {
      moves = given->get<std::vector<Move>>();
    } catch (const Json::exception&) {
      throw BadArgs("'moves' must be a list of Move records");
    }
    const Unit unit = unitArg(a);
    const Settings s = programSettingsArg(a, unit);
    const CycleTotals t = estimateCycleTime(moves, numberArg(a, "xt", 0.0), s, unit);
    Json t0 = Json::array(), t1 = Json::array();
    for (const Move& mv : moves) {
      t0.push_back(*mv.t0);
      t1.push_back(*mv.t1);
    }
    return Json{{"cycle", cycleJson(t)},
                {"text", formatTime(t.total)},
                {"tip", cycleTip(t, s)},
                {"t0", std::move(t0)},
                {"t1", std::move(t1)}};
  };

  // {seconds} -> {text}: "m:ss", or "h:mm:ss" from an hour up.
  m["formatTime"] = [](const Json& a) { return Json{{"text", formatTime(numberArg(a, "seconds"))}}; };

  // {i, f} -> {seconds, text}: program time at the playback position.
  m["elapsedTime"] = [](const Json& a, AnalysisState& sim) {
    const PlaybackPosition p = positionArg(a, "");
    return timeJson(elapsedAt(sim.moves, p.i, p.f, sim.cycle.total));
  };

  // {e, f?, every?} -> {count, spacing, every, od, id, eu, lt, lj}: the material after move e
  // with fraction f of it run; every n-th sample (eu null where no end mark).
  m["materialAt"] = [](const Json& a, AnalysisState& sim) {
    const int e = wholeArg(a, "e");
    const double f = numberArg(a, "f", 0.0);
    if (!(f >= 0 && f <= 1)) throw BadArgs("'f' must be a fraction from 0 to 1");
    const int count = static_cast<int>(sim.moves.size());
    if (e < 0 || e > count) throw BadArgs("'e' must be a move from 0 to " + std::to_string(count));
    const double every = numberArg(a, "every", 1.0);
    if (!(every >= 1) || every != std::floor(every) || every > 1e6)
      throw BadArgs("'every' must be a whole number from 1");
    const int n = static_cast<int>(every);
    const MaterialState st = sim.cache.at(sim.moves, e, f, sim.settings, sim.tools, sim.unit);
    Json lt = nullptr;
    if (st.lt)
      lt = Json{{"q", st.lt->q},           {"r", st.lt->r},           {"m", st.lt->m},
                {"inside", st.lt->inside}, {"groove", st.lt->groove}, {"side2", st.lt->side2}};
    return Json{{"count", st.profile.samples.count},
                {"spacing", st.profile.samples.spacing},
                {"every", n},
                {"od", sampleArray(st.profile.od, n)},
                {"id", sampleArray(st.profile.id, n)},
                {"eu", sampleArray(st.profile.eu, n)},
                {"lt", lt},
                {"lj", st.lj}};
  };

  // {} -> {steps, start}: the speed steps and the index used at start.
  m["speedSteps"] = [](const Json&) { return Json{{"steps", speedSteps()}, {"start", kStartSpeedStep}}; };

  // {factor} -> {step, text}: the nearest step (by ratio) and the speed text ("4×", ".5×").
  m["speedText"] = [](const Json& a) {
    const double factor = numberArg(a, "factor");
    return Json{{"step", nearestSpeedStep(factor)}, {"text", speedText(factor)}};
  };

  // {i, f, play, rev, cs, dt, speed} -> {i, f, play, rev, cs, msg}: one animation frame of
  // playing dt wall seconds at the speed factor.
  m["playAdvance"] = [](const Json& a, AnalysisState& sim) {
    const PlaybackFrame fr = advancePlayback(positionArg(a, ""), numberArg(a, "dt"), numberArg(a, "speed"),
                                             sim.moves, sim.durations, sim.settings.crash != 0);
    Json out = positionJson(fr.pos);
    out["msg"] = fr.message;
    return out;
  };

  // {i, f} -> {boxes: [{label, value, sub, tone}…], cur, side, count, x, y, z}: the readout, the
  // current move, the side shown and the tool position (path space).
  m["playReadout"] = [](const Json& a, AnalysisState& sim) {
    const PlaybackPosition p = positionArg(a, "");
    ReadoutContext ctx{&sim.settings, &sim.tools, sim.unit, sim.lineCount, sim.cycle.total};
    Json boxes = Json::array();
    for (const ReadoutBox& b : playbackReadout(sim.moves, p, ctx))
      boxes.push_back(Json{{"label", b.label}, {"value", b.value}, {"sub", b.sub}, {"tone", b.tone}});
    const int count = static_cast<int>(sim.moves.size());
    const int cur = std::min(currentMove(p), count - 1);
    const Settings& s = sim.settings;
    Point home{s.hx, s.hy, s.hz};
    if (isLathe(s)) home = {s.dia ? s.hx / 2 : s.hx, 0, s.hz};
    const Point at = toolPositionAt(sim.moves, p.i, p.f, home);
    return Json{{"boxes", std::move(boxes)},
                {"cur", cur},
                {"ln", cur >= 0 ? sim.moves[cur].ln : -1},
                {"side", cur >= 0 ? sim.moves[cur].side : 1},
                {"count", count},
                {"x", at.x},
                {"y", at.y},
                {"z", at.z}};
  };

  // {line, move?} -> {i}: where a jump to the line puts the playback.
  m["lineJump"] = [](const Json& a, AnalysisState& sim) {
    std::optional<int> mv;
    if (a.contains("move") && !a["move"].is_null()) mv = wholeArg(a, "move");
    return Json{{"i", lineJumpIndex(sim.moves, sim.lnpos, wholeArg(a, "line"), mv)}};
  };

  // {i, f, play, rev, cs, old} -> position: after a new analysis with `old` moves before.
  m["playAfterAnalysis"] = [](const Json& a, AnalysisState& sim) {
    return positionJson(positionAfterAnalysis(positionArg(a, ""), wholeArg(a, "old"), sim.moves));
  };

  // {i, f, play, rev, cs, value} -> position: the slider dragged to value.
  m["playSlider"] = [](const Json& a, AnalysisState& sim) {
    PlaybackPosition p = positionArg(a, "");
    return positionJson(positionFromSlider(p, numberArg(a, "value"), static_cast<int>(sim.moves.size())));
  };
}

}  // namespace tvx::api
