/*
 * Turns a profile's points into exact drawable geometry and maps it to and from the canvas.
 * buildCorners plans each chamfer or fillet with planCorner, then shrinks any trims that overrun a
 * move. expandProfile walks the points with those corners into lines and arcs, and flattenProfile
 * cuts the arcs into chords around the centres arcCenter finds. All the work is done on the half
 * section (z, r) and converted back to [diameter, z] at the end. snapPoint and hitTest turn a
 * canvas pixel into a position or an item, through toCanvas/fromCanvas and the candidates
 * snapCandidates gathers.
 */
#include "designer/geometry.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "designer/geometry_internal.h"
#include "engine/portable_math.h"

namespace tvx::designer {
namespace {

constexpr double kPi = std::numbers::pi;

// A corner as built on an interior point.
struct BuiltCorner {
  bool built = false;
  bool fillet = false;
  ZR at, u, w;  // the point, unit vectors toward the previous and the next point
  double trimIn = 0, trimOut = 0;
  double tanHalf = 0;  // tan(θ/2) of a fillet
  int g = 3;           // a fillet's direction
  ZR in, out;          // the corner's ends after fitting
  double R = 0;        // a fillet's radius after fitting
};

// A corner is built only on a point with a positive corner size whose incoming and outgoing moves
// are both straight. A pair that is almost straight or folded back (θ within 0.001 rad of 0 or π)
// is left unbuilt. θ is the angle between u and w, so a right-angle corner has θ = 90°.
BuiltCorner planCorner(const Profile& pts, size_t i) {
  BuiltCorner k;
  const ProfilePoint& p = pts[i];
  if (!p.c || !(p.c->v > 0) || pts[i - 1].a || p.a) return k;
  const ZR at = toZR(p);
  const ZR du = sub(toZR(pts[i - 1]), at), dw = sub(toZR(pts[i + 1]), at);
  const double lu = length(du), lw = length(dw);
  if (lu < 1e-9 || lw < 1e-9) return k;
  const ZR u = scale(du, 1 / lu), w = scale(dw, 1 / lw);
  const double dot = std::clamp(u.z * w.z + u.r * w.r, -1.0, 1.0);
  const double cr = cross(u, w);
  const double theta = portableAtan2(std::fabs(cr), dot);
  if (theta < 0.001 || theta > kPi - 0.001) return k;
  k.built = true;
  k.at = at;
  k.u = u;
  k.w = w;
  const double v = p.c->v;
  if (p.c->t == 'R') {
    k.fillet = true;
    // tan(θ/2) = sin θ / (1 + cos θ), and the tangent points sit R / tan(θ/2) from the corner: at
    // θ = 90° a fillet of 2 trims 2 from each move, and at θ = 60° about 3.46.
    k.tanHalf = std::fabs(cr) / (1 + dot);
    k.trimIn = k.trimOut = v / k.tanHalf;
    // Travel comes in along −u and leaves along w: a left turn is counter-clockwise.
    k.g = cross(scale(u, -1), w) > 0 ? 3 : 2;
  } else {
    // A move counts as axial when its Z change is at least its radius change; both trims are
    // measured along their own moves.
    const bool axialIn = std::fabs(du.z) >= std::fabs(du.r);
    const bool axialOut = std::fabs(dw.z) >= std::fabs(dw.r);
    k.trimIn = k.trimOut = v;
    if (axialIn != axialOut) {
      // v is the chamfer's length along Z; the other leg follows from its angle.
      const double a = p.c->ang.value_or(45) * kPi / 180;
      const double c = portableCos(a);
      // A 45° angle gives equal legs, and 30° gives the other leg 0.577 × v. A cosine near zero
      // yields 1e300 instead of a division by it, and buildCorners then shrinks that trim to fit
      // the move.
      const double t = std::fabs(c) < 1e-300 ? 1e300 : std::fabs(portableSin(a) / c);
      (axialIn ? k.trimOut : k.trimIn) = v * t;
    }
  }
  return k;
}

// Corners of every point, fitted so that the two corners of one move use at most 99.9% of it.
std::vector<BuiltCorner> buildCorners(const Profile& pts) {
  const size_t n = pts.size();
  std::vector<BuiltCorner> corners(n);
  // The first and last points never get a corner, since each lacks a move on one side.
  for (size_t i = 1; i + 1 < n; ++i) corners[i] = planCorner(pts, i);
  std::vector<double> in(n), out(n);
  for (size_t i = 0; i < n; ++i) in[i] = corners[i].trimIn, out[i] = corners[i].trimOut;
  // Each move j → j+1 carries the out trim of corner j and the in trim of corner j+1. When they
  // exceed 99.9% of the move's length, both shrink by the same factor. Example: a move of 10 with
  // trims 6 and 6 has room 9.99, so f = 0.8325 and each trim becomes 4.995. The 0.1% left keeps a
  // line of positive length between the two corners.
  for (size_t j = 0; j + 1 < n; ++j) {
    const double start = corners[j].built ? corners[j].trimOut : 0;
    const double end = corners[j + 1].built ? corners[j + 1].trimIn : 0;
    const double sum = start + end;
    const double room = 0.999 * length(sub(toZR(pts[j + 1]), toZR(pts[j])));
    if (sum > room && sum > 0) {
      const double f = room / sum;
      out[j] = start * f;
      in[j + 1] = end * f;
    }
  }
  for (size_t i = 0; i < n; ++i) {
    BuiltCorner& k = corners[i];
    if (!k.built) continue;
    if (k.fillet) {
      // A fillet that does not fit is made smaller, the same on both sides.
      const double t = std::min(in[i], out[i]);
      k.in = add(k.at, scale(k.u, t));
      k.out = add(k.at, scale(k.w, t));
      // The radius follows the shrunk tangent length: a right-angle fillet of 2 cut to t = 1.5
      // becomes R = 1.5.
      k.R = t * k.tanHalf;
    } else {
      // A chamfer keeps each side's own fitted trim, so its two legs may shrink by different
      // factors.
      k.in = add(k.at, scale(k.u, in[i]));
      k.out = add(k.at, scale(k.w, out[i]));
    }
  }
  return corners;
}

double distance(Pixel a, Pixel b) {
  const double dx = a.x - b.x, dy = a.y - b.y;
  return std::sqrt(dx * dx + dy * dy);
}

// The pixel's projection onto the segment is clamped to the segment's ends; a zero-length segment
// is measured to a.
double segmentDistance(Pixel p, Pixel a, Pixel b) {
  const double dx = b.x - a.x, dy = b.y - a.y;
  const double len2 = dx * dx + dy * dy;
  double t = len2 > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / len2 : 0;
  t = std::clamp(t, 0.0, 1.0);
  return distance(p, {a.x + t * dx, a.y + t * dy});
}

// Distance to the infinite line through a with the unit direction (dx, dy).
double lineDistance(Pixel p, Pixel a, double dx, double dy) {
  // This holds only for a unit direction, where the cross product equals the perpendicular
  // distance.
  return std::fabs((p.x - a.x) * dy - (p.y - a.y) * dx);
}

double roundGrid(double v, double step) { return std::round(v / step) * step; }

// True when ang − offset lies within 1e-9 of a multiple of step. With step 180 and offset 90,
// angles 90 and 270 pass and 0 does not.
bool angleIsMultipleOf(double ang, double step, double offset) {
  const double m = std::fmod(std::fabs(ang - offset), step);
  return m < 1e-9 || step - m < 1e-9;
}

}  // namespace

double roundTo(double v, int decimals) {
  static constexpr double kPowers[] = {1, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};
  // Decimals 0 to 9 come from the table. Other counts, negative ones included, go through pow, so
  // −1 rounds to tens.
  const double f = decimals >= 0 && decimals <= 9 ? kPowers[decimals] : std::pow(10.0, decimals);
  const double r = std::round(v * f) / f;
  return r == 0 ? 0.0 : r;  // never a negative zero
}

ZR directionOf(double degrees) {
  const double a = degrees * kPi / 180;
  return {portableCos(a), portableSin(a)};
}

std::optional<ZR> meetLines(const InfiniteLine& a, const InfiniteLine& b) {
  const double c = cross(a.d, b.d);
  if (std::fabs(c) < 1e-12) return std::nullopt;
  // Solves a.p + t·a.d = b.p + s·b.d for t with two cross products. The meeting point need not lie
  // between any end points.
  const double t = cross(sub(b.p, a.p), b.d) / c;
  return add(a.p, scale(a.d, t));
}

std::vector<InfiniteLine> straightMoves(const Profile& pts) {
  std::vector<InfiniteLine> lines;
  for (size_t i = 0; i + 1 < pts.size(); ++i) {
    // Moves that start at an arc point are arcs and are skipped; zero-length moves give no line.
    if (pts[i].a) continue;
    if (auto line = lineThrough(toZR(pts[i]), toZR(pts[i + 1]))) lines.push_back(*line);
  }
  return lines;
}

std::optional<InfiniteLine> lineThrough(ZR a, ZR b) {
  const ZR d = sub(b, a);
  const double len = length(d);
  if (len < 1e-12) return std::nullopt;
  return InfiniteLine{a, scale(d, 1 / len)};
}

std::vector<ProfileSegment> expandProfile(const Profile& pts) {
  std::vector<ProfileSegment> segs;
  const size_t n = pts.size();
  if (n < 2) return segs;
  const std::vector<BuiltCorner> corners = buildCorners(pts);
  // pos is where the outline has got to so far: either a point itself or the out end of the
  // previous corner.
  XZ pos{pts[0].x, pts[0].z};
  for (size_t i = 0; i + 1 < n; ++i) {
    const ProfilePoint& from = pts[i];
    const XZ next{pts[i + 1].x, pts[i + 1].z};
    // planCorner refuses a corner at either end of an arc move, so pos here is the arc's own start
    // point. An arc with no positive radius falls through and is drawn as a line.
    if (from.a && from.a->R > 0) {
      segs.push_back({true, pos, next, from.a->g == 2 ? 2 : 3, from.a->R});
      pos = next;
      continue;
    }
    const BuiltCorner& k = corners[i + 1];
    const XZ target = k.built ? toXZ(k.in) : next;
    // The line is dropped when its half-section length (diameter halved) is below 1e-9, for
    // example between repeated points or right up to a corner that starts at pos.
    if (std::hypot((target.x - pos.x) / 2, target.z - pos.z) >= 1e-9)
      segs.push_back({false, pos, target, 3, 0});
    if (k.built) {
      const XZ out = toXZ(k.out);
      if (k.fillet)
        segs.push_back({true, target, out, k.g, k.R});
      else
        segs.push_back({false, target, out, 3, 0});
      pos = out;
    } else {
      pos = next;
    }
  }
  return segs;
}

std::optional<ArcCentre> arcCenter(ZR a, ZR b, double R, int g) {
  const ZR d = sub(b, a);
  const double c = length(d);
  // A chord of 1e-9 or less has no direction, so it has no centre.
  if (c <= 1e-9) return std::nullopt;
  // A radius too small for the chord is raised to just over half of it, which puts the centre on
  // the chord. Example: a = (0, 0), b = (2, 0), R = √2 gives c = 2, h = 1 and left = (0, 1), so
  // direction 3 centres at (1, 1) and direction 2 at (1, −1).
  const double used = std::max(std::fabs(R), c / 2 + 1e-9);
  const double h = std::sqrt(std::max(0.0, used * used - c * c / 4));
  const ZR mid{(a.z + b.z) / 2, (a.r + b.r) / 2};
  const ZR left{-d.r / c, d.z / c};
  const double side = g == 2 ? -1 : 1;
  return ArcCentre{add(mid, scale(left, side * h)), used};
}

std::vector<XZ> flattenProfile(const Profile& pts) {
  const std::vector<ProfileSegment> segs = expandProfile(pts);
  std::vector<XZ> out;
  // No segments means fewer than two points, or only zero-length straight moves; the raw points
  // are then returned.
  if (segs.empty()) {
    for (const ProfilePoint& p : pts) out.push_back({p.x, p.z});
    return out;
  }
  out.push_back(segs[0].a);
  for (const ProfileSegment& s : segs) {
    if (!s.arc) {
      out.push_back(s.b);
      continue;
    }
    const ZR a = toZR(s.a), b = toZR(s.b);
    const std::optional<ArcCentre> c = arcCenter(a, b, s.R, s.g);
    if (!c) {
      // An arc whose chord is too short for a centre is kept as its end point only.
      out.push_back(s.b);
      continue;
    }
    const double a0 = portableAtan2(a.r - c->c.r, a.z - c->c.z);
    const double a1 = portableAtan2(b.r - c->c.r, b.z - c->c.z);
    double sweep = a1 - a0;
    // Clockwise sweeps are kept in [−2π, 0) and counter-clockwise ones in (0, 2π], so the arc
    // turns the way g says even where atan2 wraps.
    if (s.g == 2) {
      if (sweep >= 0) sweep -= 2 * kPi;
    } else if (sweep <= 0) {
      sweep += 2 * kPi;
    }
    // The arc gets at least 6 steps, otherwise one per π/48 (3.75°): a quarter circle takes 24
    // steps and a full turn 96.
    const int steps = std::max(6, static_cast<int>(std::ceil(std::fabs(sweep) / (kPi / 48))));
    // Each step turns the radius vector by the same angle: two products per point instead of
    // a sine and a cosine (96 steps at most, so the rounding stays far below a micron).
    const double step = sweep / steps, cs = portableCos(step), sn = portableSin(step);
    // Sampling starts from the radius actually used, at angle a0. The exact end s.b is pushed in
    // place of the last rotation, so rounding never moves it.
    ZR v{c->R * portableCos(a0), c->R * portableSin(a0)};
    for (int k = 1; k < steps; ++k) {
      v = {v.z * cs - v.r * sn, v.z * sn + v.r * cs};
      out.push_back(toXZ(add(c->c, v)));
    }
    out.push_back(s.b);
  }
  return out;
}

Pixel toCanvas(const CanvasView& v, const XZ& p) {
  // Z runs right and radius up, so X is halved. In the default view (s 40, 800 × 600, origin 0,
  // 0), X = 10, Z = −5 lands at pixel (200, 100), and fromCanvas maps that pixel back to X = 10, Z
  // = −5.
  return {v.w / 2 + (p.z - v.ox) * v.s, v.h / 2 - (p.x / 2 - v.oy) * v.s};
}

XZ fromCanvas(const CanvasView& v, const Pixel& px) {
  return {2 * (v.oy + (v.h / 2 - px.y) / v.s), v.ox + (px.x - v.w / 2) / v.s};
}

const char* snapHowName(SnapHow how) {
  switch (how) {
    case SnapHow::Point:
      return "point";
    case SnapHow::Line:
      return "line";
    case SnapHow::Grid:
      return "grid";
    case SnapHow::None:
      break;
  }
  // SnapHow::None breaks out of the switch to the empty name.
  return "";
}

std::vector<XZ> snapCandidates(const DesignerState& s) {
  std::vector<XZ> cands;
  const Drawing& d = s.d;
  for (const Profile* p : {&d.od, &d.bo})
    for (const ProfilePoint& q : *p) cands.push_back({q.x, q.z});
  std::vector<InfiniteLine> xls, helperLines;
  for (const HelperItem& h : d.geo) {
    switch (h.t) {
      case HelperKind::Point:
        cands.push_back(h.a);
        break;
      case HelperKind::Line:
        cands.push_back(h.a);
        cands.push_back(h.b);
        if (auto line = lineThrough(toZR(h.a), toZR(h.b))) helperLines.push_back(*line);
        break;
      // A circle's radius is radial, so its quadrants lie r away in Z and 2r away in the stored
      // diameter.
      case HelperKind::Circle:
        cands.push_back(h.a);
        cands.push_back({h.a.x, h.a.z + h.r});
        cands.push_back({h.a.x, h.a.z - h.r});
        cands.push_back({h.a.x + 2 * h.r, h.a.z});
        cands.push_back({h.a.x - 2 * h.r, h.a.z});
        break;
      case HelperKind::ConstructionLine:
        xls.push_back({toZR(h.a), directionOf(h.ang)});
        break;
    }
  }
  // Construction lines are crossed with each other and with helper lines and straight moves.
  // Helper lines and moves are never crossed among themselves.
  std::vector<InfiniteLine> others = helperLines;
  for (const Profile* p : {&d.od, &d.bo})
    for (const InfiniteLine& l : straightMoves(*p)) others.push_back(l);
  auto keep = [&](const std::optional<ZR>& m) {
    // Crossings below the axis, or 100000 or more from zero in Z, are dropped; the negated
    // comparison also drops a NaN Z. Kept crossings are stored in diameter form, rounded to 6
    // places.
    if (!m || m->r < -1e-9 || !(std::fabs(m->z) < 100000)) return;
    cands.push_back({roundTo(2 * m->r, 6), roundTo(m->z, 6)});
  };
  for (size_t i = 0; i < xls.size(); ++i) {
    for (size_t j = i + 1; j < xls.size(); ++j) keep(meetLines(xls[i], xls[j]));
    for (const InfiniteLine& l : others) keep(meetLines(xls[i], l));
  }
  cands.push_back({d.st.od, 0});
  cands.push_back({0, 0});
  cands.push_back({d.st.od, -d.st.len});
  cands.push_back({d.st.id, 0});
  return cands;
}

Snap snapPoint(const DesignerState& s, const CanvasView& v, Pixel at, const std::optional<XZ>& ref) {
  // The reach is 10 layout pixels whatever the device pixel ratio.
  const double radius = 10 * v.dpr;
  const XZ mouse = fromCanvas(v, at);
  std::optional<XZ> cand;
  double candDist = 0;
  for (const XZ& c : snapCandidates(s)) {
    const double dist = distance(toCanvas(v, c), at);
    // The nearest candidate within reach wins; on an exact tie, the earlier one stays.
    if (dist <= radius && (!cand || dist < candDist)) cand = c, candDist = dist;
  }
  const bool grid = s.snap > 0;
  XZ pos = mouse;
  if (grid) {
    pos = {roundGrid(mouse.x, s.snap), roundGrid(mouse.z, s.snap)};
    // With the grid on, a grid point that lies closer to the cursor on screen beats the candidate.
    if (cand && distance(toCanvas(v, pos), at) < candDist) cand.reset();
  }
  if (cand) return {cand->x, cand->z, SnapHow::Point};
  std::optional<Snap> onLine;
  double lineDist = 0;
  for (const HelperItem& h : s.d.geo) {
    if (h.t != HelperKind::ConstructionLine) continue;
    const ZR p = toZR(h.a), d = directionOf(h.ang), m = toZR(mouse);
    // t projects the mouse onto the unit direction. The nearest line within reach wins, and its
    // foot is clamped to X ≥ 0.
    const double t = (m.z - p.z) * d.z + (m.r - p.r) * d.r;
    const XZ proj = toXZ(add(p, scale(d, t)));
    const double dist = distance(toCanvas(v, proj), at);
    if (dist > radius || (onLine && dist >= lineDist)) continue;
    double x = std::max(0.0, proj.x), z = proj.z;
    // On a line along Z (0° or 180°) only Z snaps to the grid, and on a line along X (90° or 270°)
    // only X does, so the snapped point stays on the line.
    if (grid && angleIsMultipleOf(h.ang, 180, 0)) z = roundGrid(z, s.snap);
    if (grid && angleIsMultipleOf(h.ang, 180, 90)) x = std::max(0.0, roundGrid(x, s.snap));
    onLine = Snap{roundTo(x, 6), roundTo(z, 6), SnapHow::Line};
    lineDist = dist;
  }
  if (onLine) return *onLine;
  // Within reach of the reference's row or column on screen, the diameter or the Z is copied from
  // the reference, overriding any grid rounding of that coordinate. The result still reports Grid
  // or None.
  if (ref) {
    const Pixel r = toCanvas(v, *ref);
    if (std::fabs(at.y - r.y) <= radius) pos.x = ref->x;
    if (std::fabs(at.x - r.x) <= radius) pos.z = ref->z;
  }
  return {roundTo(std::max(0.0, pos.x), 6), roundTo(pos.z, 6), grid ? SnapHow::Grid : SnapHow::None};
}

std::optional<Hit> hitTest(const DesignerState& s, const CanvasView& v, Pixel at) {
  // Hits reach 9 layout pixels, scaled by the device pixel ratio.
  const double radius = 9 * v.dpr;
  std::optional<Hit> best;
  double bestDist = 0;
  auto consider = [&](double dist, Hit hit) {
    if (dist <= radius && (!best || dist < bestDist)) best = hit, bestDist = dist;
  };
  for (Side side : {Side::Od, Side::Bore}) {
    const Profile& pts = profileOf(s.d, side);
    for (size_t i = 0; i < pts.size(); ++i)
      consider(distance(toCanvas(v, {pts[i].x, pts[i].z}), at), {HitKind::Point, side, static_cast<int>(i)});
  }
  // Any profile point within reach beats every move and helper, however near those are.
  if (best) return best;
  for (Side side : {Side::Od, Side::Bore}) {
    const Profile& pts = profileOf(s.d, side);
    for (size_t i = 0; i + 1 < pts.size(); ++i) {
      const Pixel a = toCanvas(v, {pts[i].x, pts[i].z}), b = toCanvas(v, {pts[i + 1].x, pts[i + 1].z});
      consider(segmentDistance(at, a, b), {HitKind::Move, side, static_cast<int>(i)});
    }
  }
  for (size_t i = 0; i < s.d.geo.size(); ++i) {
    const HelperItem& h = s.d.geo[i];
    const Hit hit{HitKind::Helper, Side::Od, static_cast<int>(i)};
    const Pixel a = toCanvas(v, h.a);
    switch (h.t) {
      case HelperKind::Point:
        consider(distance(a, at), hit);
        break;
      case HelperKind::Line:
        consider(segmentDistance(at, a, toCanvas(v, h.b)), hit);
        break;
      case HelperKind::Circle:
        // A circle is hit near its rim: the measure is the pixel distance to the centre minus the
        // radius in pixels (r · s).
        consider(std::fabs(distance(a, at) - h.r * v.s), hit);
        break;
      case HelperKind::ConstructionLine: {
        const ZR d = directionOf(h.ang);
        consider(lineDistance(at, a, d.z, -d.r), hit);  // the canvas's y runs down
        break;
      }
    }
  }
  return best;
}

double proposedArcRadius(const ProfilePoint& a, const ProfilePoint& b) {
  // Example: a chord from (X 0, Z 0) to (X 8, Z 3) has a true length of 5, which gives 3.75.
  return roundTo(0.75 * length(sub(toZR(b), toZR(a))), 4);
}

int bulgingOutDirection(const ProfilePoint& a, const ProfilePoint& b, double R, Side side) {
  const ZR pa = toZR(a), pb = toZR(b);
  const ZR mid{(pa.z + pb.z) / 2, (pa.r + pb.r) / 2};
  double bulge[2] = {0, 0};
  const int dirs[2] = {3, 2};
  for (int k = 0; k < 2; ++k) {
    const std::optional<ArcCentre> c = arcCenter(pa, pb, R, dirs[k]);
    // Coincident ends have no centre, and the result is then 3.
    if (!c) return 3;
    ZR out = sub(mid, c->c);
    double len = length(out);
    if (len < 1e-12) {
      // A half circle: the arc lies on the side away from where its centre would move.
      const ZR d = sub(pb, pa);
      const double c0 = length(d);
      out = dirs[k] == 3 ? ZR{d.r / c0, -d.z / c0} : ZR{-d.r / c0, d.z / c0};
      len = 1;
    }
    // The apex is the point of the short arc farthest from the chord: R from the centre, in the
    // direction of the chord's middle.
    const ZR apex = add(c->c, scale(out, c->R / len));
    // The score adds the apex's offset in radius (negated on the bore) to its offset in Z; the
    // larger score wins, and ties go to 3. Example on the OD with a = (z 0, r 1), b = (z 2, r 1),
    // R = √2: direction 3 centres at (1, 2) with apex r ≈ 0.586, scoring −0.414. Direction 2
    // centres at (1, 0) with apex r ≈ 1.414, scoring 0.414, so 2 is returned.
    bulge[k] = (apex.r - mid.r) * (side == Side::Bore ? -1 : 1) + (apex.z - mid.z);
  }
  return bulge[0] >= bulge[1] ? 3 : 2;
}

}  // namespace tvx::designer
