/*
 * Models lathe stock as a row of samples along Z and builds the material it starts with.
 * stockSamples sets the count and spacing from the length and unit, and every other function here
 * takes that result. sampleZ, sampleAt and nearestSample convert between Z and sample index for
 * whichever end faces the turret. latheGeometry chains the jaw, chuck and rest positions off that
 * end's workshift. initialProfile fills per-sample radius arrays, applying recesses first and then
 * journal steps with their blend, and profileKey joins every input that profile reads.
 */
#include "machine/stock.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace tvx {
namespace {

// Short stock still gets 400 intervals and very long stock stops at 96000, so the profile arrays
// hold between 401 and 96001 values.
constexpr int kMinSamples = 400;
constexpr int kMaxSamples = 96000;

// A whole-text number of a journal item; spaces round it allowed.
bool journalNumber(const std::string& text, double& out) {
  // Only spaces are trimmed, and an empty or all-space item fails. strtod must consume the whole
  // remainder, so "2.75in" fails, and a parsed infinity or NaN is refused.
  size_t from = text.find_first_not_of(' ');
  size_t to = text.find_last_not_of(' ');
  if (from == std::string::npos) return false;
  std::string t = text.substr(from, to - from + 1);
  char* end = nullptr;
  out = std::strtod(t.c_str(), &end);
  return end == t.c_str() + t.size() && std::isfinite(out);
}

// At each position the separators are tried in list order and the first match splits. Neighbouring
// separators yield an empty part, and the result always has at least one element: "1x2" with {"x"}
// gives {"1","2"}, and "" gives {""}.
std::vector<std::string> splitAny(const std::string& text, const std::vector<std::string>& seps) {
  std::vector<std::string> parts;
  std::string cur;
  for (size_t i = 0; i < text.size();) {
    bool hit = false;
    for (const std::string& sep : seps) {
      if (text.compare(i, sep.size(), sep) == 0) {
        parts.push_back(cur);
        cur.clear();
        i += sep.size();
        hit = true;
        break;
      }
    }
    if (!hit) cur += text[i++];
  }
  parts.push_back(cur);
  return parts;
}

std::string trim(const std::string& t) {
  size_t from = t.find_first_not_of(" \t\r\n");
  if (from == std::string::npos) return {};
  return t.substr(from, t.find_last_not_of(" \t\r\n") - from + 1);
}

}  // namespace

StockSamples stockSamples(const Settings& s, Unit unit) {
  const double pitch = unit == Unit::Millimetre ? 0.04 : 0.0015;
  const double b = (std::isfinite(s.b) && s.b > 0) ? s.b : 1.0;
  // The small allowance keeps 0.3 ÷ 0.0015 = 200.00000000000003 at 200 samples.
  const double want = std::ceil(b / pitch - 1e-9);
  StockSamples n;
  n.count = static_cast<int>(std::max<double>(kMinSamples, std::min<double>(kMaxSamples, want)));
  n.spacing = b / n.count;
  return n;
}

// Sample 0 is always End A's raw end. With End A to the turret it sits at Z = W1 and higher k runs
// toward the chuck. With End B to the turret, sample count sits at W2 and sample 0 at W2 − b.
double sampleZ(const Settings& s, const StockSamples& n, int side, double k) {
  if (side == 2) return workshift(s, 2) - s.b + k * n.spacing;
  return workshift(s, 1) - k * n.spacing;
}

double sampleAt(const Settings& s, const StockSamples& n, int side, double z) {
  if (side == 2) return (z - workshift(s, 2) + s.b) / n.spacing;
  return (workshift(s, 1) - z) / n.spacing;
}

int nearestSample(const Settings& s, const StockSamples& n, int side, double z) {
  const double k = std::round(sampleAt(s, n, side, z));
  // !(k > 0) also sends a NaN index to sample 0.
  if (!(k > 0)) return 0;
  return k > n.count ? n.count : static_cast<int>(k);
}

// Each position hangs off the one before. For example, W = 0.1, b = 3, jg = 1, jl = 0.75 and cd =
// 6 give chuck end −2.9, jaw face −1.9, jaw back −2.65 and chuck back −5.05.
LatheGeometry latheGeometry(const Settings& s, int side) {
  LatheGeometry g;
  g.workshift = workshift(s, side);
  g.rawFace = g.workshift;
  g.chuckEnd = g.workshift - s.b;
  g.jawFace = g.chuckEnd + s.jg;
  g.jawBack = g.jawFace - s.jl;
  g.jawInner = s.a / 2;
  g.jawOuter = s.a / 2 + s.jh;
  g.chuckFront = g.jawBack;
  g.chuckBack = g.jawBack - 0.4 * s.cd;
  g.chuckRadius = s.cd / 2;
  g.restZ = -s.srz;
  g.restHalfWidth = s.srw / 2;
  g.restHeight = s.srh;
  g.homeX = s.hx;
  g.homeZ = s.hz;
  return g;
}

std::vector<Journal> parseJournals(const std::string& text) {
  std::vector<Journal> out;
  for (const std::string& rawItem : splitAny(text, {",", ";"})) {
    const std::string item = trim(rawItem);
    if (item.empty()) continue;
    std::vector<std::string> parts = splitAny(item, {"x", "X", "\xC3\x97", "*"});
    // Blanks split the item only when no product separator appears; the empty parts left by runs
    // of blanks are dropped, so "1.165  2.75" still makes two parts, while "1x2x3" makes three and
    // is skipped.
    if (parts.size() == 1) {
      parts.clear();
      for (const std::string& p : splitAny(item, {" ", "\t"}))
        if (!trim(p).empty()) parts.push_back(p);
    }
    if (parts.size() != 2) continue;
    Journal j;
    if (!journalNumber(parts[0], j.diameter) || !journalNumber(parts[1], j.length)) continue;
    if (j.diameter > 0 && j.length > 0) out.push_back(j);
  }
  std::stable_sort(out.begin(), out.end(),
                   [](const Journal& p, const Journal& q) { return p.length < q.length; });
  return out;
}

// stp goes in verbatim, so "1x2" and "1 x 2" give different keys. An absent stpr is written "-",
// which no number matches.
std::string profileKey(const Settings& s, Unit unit) {
  // 17 significant digits give every double back exactly: records that differ at all never
  // share a cached profile.
  auto n = [](double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.17g", v);
    return std::string(buf);
  };
  return s.type + "|" + n(s.a) + "|" + n(s.b) + "|" + n(s.id) + "|" + n(s.rcd) + "|" + n(s.rcz) + "|" +
         std::to_string(s.rce) + "|" + s.stp + "|" + std::to_string(s.stpe) + "|" +
         (s.stpr ? n(*s.stpr) : "-") + "|" + n(workshift(s, 1)) + "|" + n(workshift(s, 2)) + "|" +
         std::to_string(stockSamples(s, unit).count);
}

StockProfile initialProfile(const Settings& s, Unit unit) {
  StockProfile p;
  p.samples = stockSamples(s, unit);
  if (!isLathe(s)) return p;
  const int count = p.samples.count;
  const double dz = p.samples.spacing;
  const double outer = s.a / 2;
  const double bore = std::max(0.0, std::min(s.id, s.a)) / 2;
  p.od.assign(count + 1, static_cast<float>(outer));
  p.id.assign(count + 1, static_cast<float>(bore));
  p.eu.assign(count + 1, std::numeric_limits<float>::quiet_NaN());

  // Recessed heads: an open pocket in front of each head.
  if (s.id < s.rcd && s.rcd < s.a && s.rcz > 0) {
    const float r = static_cast<float>(s.rcd / 2);
    // Sample k lies k × spacing from End A's raw face, so the pocket spans W1 + rcz. For example,
    // W1 = 0.25, rcz = 0.5 and spacing 0.015625 reach sample 48, and a negative total leaves the
    // loop empty.
    const int lastA = static_cast<int>(std::min<double>(count, std::floor((workshift(s, 1) + s.rcz) / dz)));
    for (int k = 0; k <= lastA; ++k) p.id[k] = std::max(p.id[k], r);
    // An rce of 1 recesses End A only. End B's pocket is counted back from sample count.
    if (s.rce != 1) {
      const int depthB =
          static_cast<int>(std::min<double>(count, std::floor((workshift(s, 2) + s.rcz) / dz)));
      for (int k = count - depthB; k <= count; ++k) p.id[k] = std::max(p.id[k], r);
    }
  }

  // Journals from each end, shortest first; on both ends no step passes the middle.
  const std::vector<Journal> journals = parseJournals(s.stp);
  if (journals.empty()) return p;
  const bool bothEnds = s.stpe != 1;
  // Capping each reach at limit − w0 keeps steps within limit of the raw end. For example, b = 6
  // on both ends with W = 0.1 caps at 2.9 past Z0, which is 3.0 from the raw end, the middle of
  // the stock.
  const double limit = bothEnds ? s.b / 2 : s.b;
  const double blendWanted = s.stpr.value_or(0.25);
  for (int side = 1; side <= (bothEnds ? 2 : 1); ++side) {
    const double w0 = workshift(s, side);
    // w: distance of sample k from this end's Z0 face, growing as k walks away from the end.
    auto kOf = [&](int i) { return side == 1 ? i : count - i; };
    auto wOf = [&](int k) { return side == 1 ? k * dz - w0 : (count - k) * dz - w0; };
    size_t j = 0;
    // w only grows with i and journals run shortest first, so j only moves forward. Each sample
    // takes the shortest journal still reaching it, and past the longest the rest stays body.
    for (int i = 0; i <= count && j < journals.size(); ++i) {
      const int k = kOf(i);
      const double w = wOf(k);
      while (j < journals.size() && w > std::min(journals[j].length, limit - w0)) ++j;
      if (j == journals.size()) break;
      const float r = static_cast<float>(std::min(s.a, journals[j].diameter) / 2);
      p.od[k] = std::min(p.od[k], r);
    }
    // A concave quarter round of radius g from the longest journal up into the body.
    const Journal& last = journals.back();
    const double m = std::min(last.length, limit - w0);
    const double f = std::min(s.a, last.diameter) / 2;
    // Capping g at outer − f keeps the round from rising above the body. A journal as large as the
    // bar leaves g ≤ 0, and that side gets no blend.
    const double g = std::min(blendWanted, outer - f);
    if (!(g > 0.0001)) continue;
    for (int i = 0; i <= count; ++i) {
      const int k = kOf(i);
      const double w = wOf(k);
      if (w <= m - g) continue;
      if (w > m + 1e-9) break;
      // Over the last g of the journal, u runs from 0 to g and rise = g − √(g² − u²) climbs from 0
      // to g. For example, g = 0.25 and u = 0.125 give 0.0335. The radius goes from f up to f + g
      // at the shoulder, and the max below only ever adds material.
      const double u = w - m + g;
      const double rise = g - std::sqrt(std::max(0.0, g * g - u * u));
      p.od[k] = static_cast<float>(std::min(outer, std::max<double>(p.od[k], f + rise)));
    }
  }
  return p;
}

}  // namespace tvx
