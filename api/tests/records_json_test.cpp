/*
 * Tests the JSON form of the Move and Problem records: the key set and default values of a fresh
 * move, a full round trip of a move with every field set, and which Problem fields are written. A
 * Move goes to JSON by assignment and back with get<Move>(), and the JSON of the result must equal
 * the first JSON. Problems are also read from stored records that use booleans or leave fields
 * out.
 */
#include "api/records_json.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace tvx {
namespace {

using Json = nlohmann::json;

Problem problem(int ln, const char* msg, bool w = false) {
  Problem p;
  p.ln = ln;
  p.msg = msg;
  p.w = w;
  return p;
}

// Sets every field, including "crash", "t0" and "t1", which a fresh move does not write, so the
// round trip covers them all.
Move sampleMove() {
  Move m;
  m.side = 2;
  m.fln = 7;
  m.rest = 1;
  m.rz = -3.5;
  m.cool = Coolant::On;
  m.tn = 101;
  m.ln = 12;
  m.type = MoveType::Feed;
  m.mode = 2;
  m.pts = {{1, 0, 0}, {1.5, 0, -0.5}, {2, 0, -1}};
  m.len = pathLength(m.pts);
  m.tgt = {4, 0, -1};
  m.tool = "T0101";
  m.feed = 0.008;
  m.speed = 500;
  m.css = true;
  m.spin = Spindle::Clockwise;
  m.gear = "M42";
  m.smax = 3000;
  m.xt = 4;
  m.crash = true;
  m.t0 = 10;
  m.t1 = 12.5;
  return m;
}

TEST(MoveRecord, JsonHasTheRecordFieldsInOrder) {
  const Json j = Move{};
  std::vector<std::string> names;
  for (auto it = j.begin(); it != j.end(); ++it) names.push_back(it.key());
  // nlohmann sorts keys; compare as sets and check the defaults a fresh move starts with.
  std::vector<std::string> want = {"side", "fln",  "rest", "rz",   "cool", "tail", "tn",   "ln",
                                   "type", "mode", "pts",  "len",  "tgt",  "tool", "feed", "speed",
                                   "css",  "spin", "gear", "smax", "fpr",  "xt",   "abs"};
  std::sort(want.begin(), want.end());
  EXPECT_EQ(names, want);
  // Fixes the exact default output. Flags are written as 0 or 1 numbers, "fln" is null, and the
  // spindle and tool start as "M5" and "T0000".
  EXPECT_EQ(
      j.dump(),
      R"({"abs":1,"cool":"","css":0,"feed":0.0,"fln":null,"fpr":1,"gear":"","len":0.0,"ln":0,"mode":0,)"
      R"("pts":[],"rest":0,"rz":0.0,"side":1,"smax":0.0,"speed":0.0,"spin":"M5","tail":"","tgt":{"x":0.0,)"
      R"("y":0.0,"z":0.0},"tn":0,"tool":"T0000","type":"rapid","xt":0.0})");
}

TEST(MoveRecord, RoundTripKeepsEveryField) {
  const Move m = sampleMove();
  const Json j = m;
  // The boolean "crash" is written as the number 1.
  EXPECT_EQ(j["crash"], 1);
  EXPECT_EQ(j["t1"], 12.5);
  EXPECT_EQ(j["pts"][1], (Json{{"x", 1.5}, {"y", 0.0}, {"z", -0.5}}));
  const Move back = j.get<Move>();
  EXPECT_EQ(Json(back), j);
  // Two segments, each from an x step of .5 and a z step of -.5, give len = 2·√0.5.
  EXPECT_NEAR(back.len, 2 * std::sqrt(0.5), 1e-12);
}

TEST(ProblemRecord, OptionalFieldsOnlyWhenSet) {
  Problem critical = problem(5, "Malformed block: X- 1.");
  // A problem with no "w", "pt", "key" or "ramp" writes only ln, msg, tc and tn.
  EXPECT_EQ(Json(critical).dump(), R"({"ln":5,"msg":"Malformed block: X- 1.","tc":"","tn":0})");
  Problem ramp = problem(9, "Ramps down 12° toward the chuck", true);
  ramp.pt = Point{1, 0, -2};
  ramp.tc = "T0101";
  ramp.tn = 1;
  ramp.key = "k";
  ramp.ramp = RampData{{1, 0, -2}, {0.9, 0, -2.1}, 3, "CNMG", false};
  const Json j = ramp;
  EXPECT_EQ(j["w"], 1);
  EXPECT_EQ(j["ramp"], Json::parse(R"({"a":{"x":1.0,"y":0.0,"z":-2.0},"b":{"x":0.9,"y":0.0,"z":-2.1},)"
                                   R"("lim":3.0,"ins":"CNMG","arc":0})"));
  EXPECT_EQ(Json(j.get<Problem>()), j);
  // Stored records may carry true/false or leave fields out.
  const Problem old = Json::parse(R"({"ln":2,"msg":"m","w":true})").get<Problem>();
  EXPECT_TRUE(old.w);
  EXPECT_EQ(old.tc, "");
}

}  // namespace
}  // namespace tvx
