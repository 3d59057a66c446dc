/*
 * Checks the lathe stock model. stockSamples splits the bar length into a bounded count of evenly
 * spaced samples, and sampleZ, sampleAt and nearestSample convert between sample index and Z on
 * either side. latheGeometry places the raw face, the jaws and the chuck, parseJournals reads the
 * list of stepped ends, and initialProfile fills od, id and eu arrays of count + 1 entries.
 * profileKey must change with every field the profile reads and with nothing else, so a stored
 * profile is only reused while it is still valid. Every record is read from JSON, so defaults fill
 * whatever a case leaves out.
 */
#include "machine/stock.h"

#include <gtest/gtest.h>

#include <cmath>

#include "api/settings_json.h"

namespace tvx {
namespace {

using Json = nlohmann::json;

// Reads a record from JSON text, so the fields a case leaves out take the inch lathe defaults.
Settings lathe(const char* stored) { return readSettings(Json::parse(stored)); }

// In inches the spacing is 0.0015, so 0.9 in gives 600 samples and 30 in gives 20000. Counts are
// held to at least 400 and at most 96000, and a zero or negative length counts as 1 in, which
// gives 667.
TEST(StockSamples, CountIsHeldBetween400And96000) {
  struct Case {
    double b;
    Unit unit;
    int count;
  };
  const Case cases[] = {
      {0.9, Unit::Inch, 600},
      {0.5, Unit::Inch, 400},
      {200, Unit::Inch, 96000},
      {144, Unit::Inch, 96000},
      {0.3, Unit::Inch, 400},
      {30, Unit::Inch, 20000},
      {0, Unit::Inch, 667},
      {-3, Unit::Inch, 667},  // counted as 1 in long    {100, Unit::Millimetre, 2500},
      {3840, Unit::Millimetre, 96000},
      {5000, Unit::Millimetre, 96000},
  };
  for (const Case& c : cases) {
    Settings s;
    s.b = c.b;
    const StockSamples n = stockSamples(s, c.unit);
    EXPECT_EQ(n.count, c.count) << c.b;
    // The spacing is always the length over the count, with 1 standing in for a length that is not
    // positive.
    EXPECT_DOUBLE_EQ(n.spacing, (c.b > 0 ? c.b : 1.0) / c.count) << c.b;
  }
}

TEST(StockSamples, ZAndSampleMapBothWaysOnEachSide) {
  // b 3 gives 2000 samples. On side 1 sample 0 is End A's face at Z.1 and the samples run toward
  // the chuck; on side 2 sample 0 sits at the chuck and sample 2000 at End B's face, Z.2.
  const Settings s = lathe(R"({"stock":1,"b":3,"fa":0.1,"fa2":0.2})");
  const StockSamples n = stockSamples(s, Unit::Inch);
  ASSERT_EQ(n.count, 2000);
  EXPECT_DOUBLE_EQ(sampleZ(s, n, 1, 0), 0.1);           // End A's raw face
  EXPECT_NEAR(sampleZ(s, n, 1, 2000), 0.1 - 3, 1e-12);  // End B's raw face
  EXPECT_NEAR(sampleZ(s, n, 2, 0), 0.2 - 3, 1e-12);     // after the flip End A is at the chuck
  EXPECT_NEAR(sampleZ(s, n, 2, 2000), 0.2, 1e-12);
  // sampleAt inverts sampleZ, fractional indexes included.
  for (int side : {1, 2})
    for (double k : {0.0, 17.25, 1999.5})
      EXPECT_NEAR(sampleAt(s, n, side, sampleZ(s, n, side, k)), k, 1e-9) << side << " " << k;
  EXPECT_EQ(nearestSample(s, n, 1, -1.0004), 734);  // (0.1 + 1.0004) / 0.0015 = 733.6
  // A Z in front of the face gives sample 0, and a Z beyond the far end gives the last sample.
  EXPECT_EQ(nearestSample(s, n, 1, 5), 0);
  EXPECT_EQ(nearestSample(s, n, 1, -50), 2000);
}

TEST(LatheGeometry, JawFaceFollowsTheWorkshiftOnlyWithTheStockOn) {
  // With the part stock off, both workshifts count as 0: the jaw face is at jg − b.
  const LatheGeometry off = latheGeometry(lathe(R"({"stock":0,"fa":0.2,"b":6,"jg":1.5})"), 1);
  EXPECT_DOUBLE_EQ(off.rawFace, 0);
  EXPECT_DOUBLE_EQ(off.jawFace, -4.5);
  // On side 2 the raw face is fa2 0.1 and the chuck end is 0.1 − 6 = −5.9. The jaw face sits jg
  // 1.5 out from the chuck end at −4.4, and jawBack sits jl 2 behind the jaw face at −6.4.
  // chuckRadius is cd / 2 = 5, and restZ is srz negated.
  const LatheGeometry on =
      latheGeometry(lathe(R"({"stock":1,"fa":0.2,"fa2":0.1,"b":6,"jg":1.5,"jl":2,"cd":10,"srz":7})"), 2);
  EXPECT_DOUBLE_EQ(on.rawFace, 0.1);
  EXPECT_DOUBLE_EQ(on.chuckEnd, -5.9);
  EXPECT_DOUBLE_EQ(on.jawFace, -4.4);
  EXPECT_DOUBLE_EQ(on.jawBack, -6.4);
  EXPECT_DOUBLE_EQ(on.chuckBack, -10.4);
  EXPECT_DOUBLE_EQ(on.chuckRadius, 5);
  EXPECT_DOUBLE_EQ(on.restZ, -7);
}

// Entries split on commas and semicolons, and each entry splits on x, X, ×, * or a space. Single
// numbers, zeros, three-part entries, text and negative values are dropped, and the rest are
// sorted by length.
TEST(Journals, ListKeepsOnlyTwoPositiveNumbersShortestFirst) {
  const std::vector<Journal> j =
      parseJournals("1.528x4, 1.165 X 2.75; 2.5; 0x3; 1 × 6 ;3*5, 2 7, 1x2x3, ax1, -1x2");
  ASSERT_EQ(j.size(), 5u);
  const double want[][2] = {{1.165, 2.75}, {1.528, 4}, {3, 5}, {1, 6}, {2, 7}};
  for (size_t i = 0; i < j.size(); ++i) {
    EXPECT_DOUBLE_EQ(j[i].diameter, want[i][0]) << i;
    EXPECT_DOUBLE_EQ(j[i].length, want[i][1]) << i;
  }
}

// The radius of the profile at w from End A's raw face (or from End B's).
double odAt(const StockProfile& p, double w, bool fromB = false) {
  // Rounds the distance to the nearest sample; a distance from End B counts back from the last
  // index.
  const int k = static_cast<int>(std::lround(w / p.samples.spacing));
  return p.od[fromB ? p.samples.count - k : k];
}
double idAt(const StockProfile& p, double w, bool fromB = false) {
  const int k = static_cast<int>(std::lround(w / p.samples.spacing));
  return p.id[fromB ? p.samples.count - k : k];
}

TEST(InitialProfile, PartKindsOnOneOrBothEnds) {
  // Every case is a 30 in roll (Δ = 0.0015 exactly), Ø6 unless it says otherwise.
  struct Probe {
    double w;  // distance from the raw face of the end
    bool fromB;
    double od, id;  // radii
  };
  struct Case {
    const char* name;
    const char* stored;
    std::vector<Probe> probes;
  };
  // Probes sit half a step either side of a boundary. With fa 0.1 and rcz 1, the recess ends 1.1
  // from End A's raw face: 1.0995 is still at the Ø4 recess and 1.1025 is at the Ø2 bore. Journals
  // are measured the same way from Z0, so fa 0.3 with a length of 3 ends at 3.3. The "2.5" and
  // "0x3" entries are dropped.
  const Case cases[] = {
      {"solid bar", R"({"a":6,"b":30})", {{0, false, 3, 0}, {15, false, 3, 0}, {0, true, 3, 0}}},
      {"tube", R"({"a":6,"b":30,"id":2})", {{0, false, 3, 1}, {29, false, 3, 1}}},
      {"bore larger than the bar", R"({"a":6,"b":30,"id":9})", {{3, false, 3, 3}}},
      {"recessed heads, both ends",
       R"({"a":6,"b":30,"id":2,"rcd":4,"rcz":1,"stock":1,"fa":0.1,"fa2":0.2})",
       {{1.0995, false, 3, 2},
        {1.1025, false, 3, 1},
        {1.1985, true, 3, 2},
        {1.2015, true, 3, 1},
        {15, false, 3, 1}}},
      {"recessed head, End A only",
       R"({"a":6,"b":30,"id":2,"rcd":4,"rcz":1,"rce":1})",
       {{0.5, false, 3, 2}, {0.5, true, 3, 1}}},
      {"recess not between bore and OD is ignored",
       R"({"a":6,"b":30,"id":2,"rcd":6,"rcz":1})",
       {{0.5, false, 3, 1}}},
      {"journals on both ends with the blend",
       R"({"a":6,"b":30,"stp":"1.165x2.75, 1.528x4, 2.5, 0x3","stpe":2})",
       {{0, false, 0.5825, 0},
        {2.75, false, 0.5825, 0},
        {2.7515, false, 0.764, 0},
        {3.75, false, 0.764, 0},
        // quarter round of R.25 from Ø1.528 up: at 3.9 the centre is 0.15 back, rise 0.25 − 0.2
        {3.9, false, 0.814, 0},
        {3.999, false, 0.9916617, 0},
        {4.0015, false, 3, 0},
        {1, true, 0.5825, 0},
        {3.9, true, 0.814, 0},
        {15, false, 3, 0}}},
      {"journal on End A only",
       R"({"a":6,"b":30,"stp":"2x20","stpe":1,"stpr":0})",
       {{19.9995, false, 1, 0}, {20.0025, false, 3, 0}, {0.5, true, 3, 0}}},
      {"journals on both ends stop at the middle",
       R"({"a":6,"b":30,"stp":"2x20","stpr":0.5})",
       {{10, false, 1, 0}, {10, true, 1, 0}, {14.4, false, 1, 0}, {15, false, 1.5, 0}}},
      {"journal wider than the bar is the bar", R"({"a":6,"b":30,"stp":"8x2","stpe":1})", {{1, false, 3, 0}}},
      {"journals measured from Z0 past the workshift",
       R"({"a":6,"b":30,"stp":"2x3","stock":1,"fa":0.3,"stpr":0})",
       {{3.2985, false, 1, 0}, {3.3015, false, 3, 0}, {3.2985, true, 1, 0}}},
  };
  for (const Case& c : cases) {
    const StockProfile p = initialProfile(lathe(c.stored), Unit::Inch);
    // 30 in over 0.0015 gives 20000 samples, and each array holds one more entry.
    ASSERT_EQ(p.od.size(), 20001u) << c.name;
    ASSERT_EQ(p.id.size(), 20001u) << c.name;
    ASSERT_EQ(p.eu.size(), 20001u) << c.name;
    // eu starts as NaN.
    EXPECT_TRUE(std::isnan(p.eu[100])) << c.name;
    for (const Probe& q : c.probes) {
      EXPECT_NEAR(odAt(p, q.w, q.fromB), q.od, 2e-6)
          << c.name << " od at " << q.w << (q.fromB ? " from B" : "");
      EXPECT_NEAR(idAt(p, q.w, q.fromB), q.id, 2e-6)
          << c.name << " id at " << q.w << (q.fromB ? " from B" : "");
    }
  }
}

// Each sample from 3.75 to 4 is at least as large as the one before it, so the blend never dips.
TEST(InitialProfile, BlendRisesMonotonicallyIntoTheBody) {
  const StockProfile p = initialProfile(lathe(R"({"a":6,"b":30,"stp":"1.165x2.75, 1.528x4"})"), Unit::Inch);
  const int from = static_cast<int>(std::lround(3.75 / p.samples.spacing));
  const int to = static_cast<int>(std::lround(4 / p.samples.spacing));
  for (int k = from + 1; k <= to; ++k) EXPECT_GE(p.od[k], p.od[k - 1]) << k;
  EXPECT_NEAR(p.od[from], 0.764, 1e-6);
}

// Each overlay changes one field the profile reads, and each must change the key. The unit changes
// it too, through the sample count. hx, chuck, z0 and srz do not shape the profile and must leave
// the key alone.
TEST(InitialProfile, CacheKeyChangesWithEveryFieldTheProfileReads) {
  const Settings base = lathe(R"({"a":6,"b":30,"stock":1,"fa":0.1})");
  const std::string key = profileKey(base, Unit::Inch);
  const char* changes[] = {R"({"a":6.0001})", R"({"b":31})",   R"({"id":1})",      R"({"rcd":2})",
                           R"({"rcz":1})",    R"({"rce":1})",  R"({"stp":"1x2"})", R"({"stpe":1})",
                           R"({"stpr":0.3})", R"({"fa":0.2})", R"({"fa2":0})",     R"({"stock":0})"};
  for (const char* c : changes)
    EXPECT_NE(profileKey(overlaySettings(base, Json::parse(c)), Unit::Inch), key) << c;
  EXPECT_NE(profileKey(base, Unit::Millimetre), key);  // a different sample count
  for (const char* same : {R"({"hx":3})", R"({"chuck":1})", R"({"z0":-50})", R"({"srz":9})"})
    EXPECT_EQ(profileKey(overlaySettings(base, Json::parse(same)), Unit::Inch), key) << same;
}

// A mill record gives empty od and id arrays.
TEST(InitialProfile, MillHasNoProfile) {
  const StockProfile p = initialProfile(readSettings(Json{{"type", "mill"}}), Unit::Inch);
  EXPECT_TRUE(p.od.empty());
  EXPECT_TRUE(p.id.empty());
}

}  // namespace
}  // namespace tvx
