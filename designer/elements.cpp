/*
 * Converts in both directions between a profile's points and rows of elements: lines given by an
 * angle and a point, circles given by a centre, radius and direction, and chamfer and fillet rows.
 * profileToElements writes a row for each move that has length and a corner row after each
 * interior point that carries a corner. It also adds an opening and a closing line that fix the
 * ends. elementsToProfile walks the rows in order with a Builder, placing points where each line
 * or circle meets the element before it. A pending chamfer or fillet goes onto the next point
 * placed. The first faulty row stops the pass and is recorded with its index, and rowsNote turns
 * it into the text shown.
 */
#include "designer/elements.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "designer/geometry.h"
#include "designer/geometry_internal.h"
#include "engine/portable_math.h"

namespace tvx::designer {
namespace {

constexpr double kPi = std::numbers::pi;

// Folds an angle into 0 up to 360: -90 gives 270.
double normalisedDegrees(double a) {
  double d = std::fmod(a, 360.0);
  if (d < 0) d += 360;
  return d >= 360 ? d - 360 : d;
}

GeoElement lineRow(double ang, std::optional<double> lpz, std::optional<double> lpx) {
  GeoElement e;
  e.t = GeoKind::Line;
  e.ang = ang;
  e.lpz = lpz;
  e.lpx = lpx;
  return e;
}

// A move counts as straight unless it carries an arc with a radius above 0.
bool straight(const ProfilePoint& p) { return !(p.a && p.a->R > 0); }

// A straight move as a line row through its start; none for a move of no length.
std::optional<GeoElement> moveRow(const ProfilePoint& a, const ProfilePoint& b) {
  const ZR d = sub(toZR(b), toZR(a));
  const bool horizontal = std::fabs(d.r) <= 1e-7, vertical = std::fabs(d.z) <= 1e-7;
  if (horizontal && vertical) return std::nullopt;
  // The angle is measured from +Z toward +r, so a move toward -Z reads 180 and an outward radial
  // move reads 90. It is rounded to 4 places and folded again, because 359.99999 rounds to 360,
  // which must read as 0.
  const double ang = normalisedDegrees(roundTo(normalisedDegrees(portableAtan2(d.r, d.z) * 180 / kPi), 4));
  // A horizontal move fixes only X and a vertical one only Z; any other move keeps both
  // coordinates of its start.
  if (horizontal) return lineRow(ang, std::nullopt, a.x);
  if (vertical) return lineRow(ang, a.z, std::nullopt);
  return lineRow(ang, a.z, a.x);
}

// The state of the pass over the rows.
struct Builder {
  Profile pts;
  std::optional<InfiniteLine> line;  // the last element when it is a line
  struct Circle {
    ZR c;
    double r = 0;
    bool cw = false;
    ZR from;  // where the arc starts, as computed (the point kept may be the one before)
  };
  std::optional<Circle> circle;  // the last element when it is a circle
  bool started = false;          // a line or circle was read
  // A chamfer or fillet that has been read but not yet placed; it goes onto the next point where
  // two elements meet.
  std::optional<Corner> pending;

  // Adds a point unless it repeats the last one; the corner and arc go onto the point kept.
  // No diameter below the axis.
  ProfilePoint& addPoint(ZR at) {
    // at.r is a radius, so X is twice it.
    const XZ p{std::max(0.0, 2 * at.r), at.z};
    if (pts.empty() || std::fabs(pts.back().x - p.x) > 1e-7 || std::fabs(pts.back().z - p.z) > 1e-7)
      pts.push_back({p.x, p.z, std::nullopt, std::nullopt});
    return pts.back();
  }
};

// Parameters t of the points where the line p + t·d meets the circle, in increasing order.
std::optional<std::vector<double>> lineCircle(const InfiniteLine& l, ZR c, double r) {
  const ZR pc = sub(l.p, c);
  // Solves |pc + t·d|² = r² as t² + 2At + E = 0, so t = -A ± sqrt(A² - E), which assumes d is of
  // unit length.
  const double A = dot(pc, l.d);
  const double E = dot(pc, pc) - r * r;
  const double disc = A * A - E;
  // A slightly negative discriminant, within 1e-6·r², is taken as a touch rather than a miss.
  if (disc < -1e-6 * r * r) return std::nullopt;
  const double root = std::sqrt(std::max(0.0, disc));
  // A near-zero root gives the single touching point.
  if (root < 1e-6) return std::vector<double>{-A};
  return std::vector<double>{-A - root, -A + root};
}

}  // namespace

std::string rowFaultText(RowFault fault) {
  switch (fault) {
    case RowFault::ChamferNeedsSize:
      return "Chamfer needs a size";
    case RowFault::FilletNeedsSize:
      return "Fillet needs a size";
    case RowFault::LineNeedsPoint:
      return "This line needs more information: an LP (Z or Xd) or an EP";
    case RowFault::ParallelLines:
      return "This line is parallel to the one before – they never meet";
    case RowFault::CircleNeedsData:
      return "Circle needs a radius and its center (CP Z and CP Xd)";
    case RowFault::CircleNeedsLine:
      return "A circle has to come after a line";
    case RowFault::LineMissesCircle:
      return "That line never reaches the circle";
    case RowFault::CircleMissesLine:
      return "The circle never reaches this line";
  }
  return "";
}

std::vector<GeoElement> profileToElements(const Profile& pts, Side side) {
  std::vector<GeoElement> rows;
  const size_t n = pts.size();
  if (n == 0) return rows;
  const bool od = side == Side::Od;
  if (n == 1) {
    // A lone point becomes one line along Z (180°) through it.
    rows.push_back(lineRow(180, pts[0].z, pts[0].x));
    return rows;
  }
  const bool firstRadial = straight(pts[0]) && std::fabs(pts[0].z - pts[1].z) <= 1e-7;
  // A radial first move's own line fixes no point on it: a line along Z through the first
  // point carries it.
  rows.push_back(firstRadial ? lineRow(180, pts[0].z, pts[0].x)
                             : lineRow(od ? 90 : 270, pts[0].z, std::nullopt));
  for (size_t i = 0; i + 1 < n; ++i) {
    const ProfilePoint& a = pts[i];
    const ProfilePoint& b = pts[i + 1];
    std::optional<ArcCentre> centre;
    // An arc whose centre cannot be found is written as a straight line row instead.
    if (!straight(a)) centre = arcCenter(toZR(a), toZR(b), a.a->R, a.a->g == 2 ? 2 : 3);
    if (centre) {
      GeoElement e;
      e.t = GeoKind::Circle;
      e.cw = a.a->g == 2;
      e.r = a.a->R;
      e.cpz = roundTo(centre->c.z, 5);
      e.cpx = roundTo(2 * centre->c.r, 5);
      rows.push_back(e);
    } else if (std::optional<GeoElement> row = moveRow(a, b)) {
      rows.push_back(*row);
    }
    // Corners are written only for interior points. A chamfer without its own angle is written as
    // 45°.
    if (i + 2 < n && b.c) {
      GeoElement e;
      e.v = b.c->v;
      if (b.c->t == 'R') {
        e.t = GeoKind::Fillet;
      } else {
        e.t = GeoKind::Chamfer;
        e.ang = b.c->ang.value_or(45);
      }
      rows.push_back(e);
    }
  }
  const bool lastRadial = straight(pts[n - 2]) && std::fabs(pts[n - 2].z - pts[n - 1].z) <= 1e-7;
  // Likewise a radial last move ends on a line along Z through the last point.
  rows.push_back(lastRadial ? lineRow(180, pts[n - 1].z, pts[n - 1].x)
                            : lineRow(od ? 270 : 90, pts[n - 1].z, std::nullopt));
  return rows;
}

RowsProfile elementsToProfile(const std::vector<GeoElement>& rows, Side side) {
  Builder b;
  RowsProfile out;
  // Records the failing row. The loop runs only while out.bad is below 0, so the pass stops there
  // and keeps the points built so far.
  auto fail = [&](size_t k, RowFault f) {
    out.bad = static_cast<int>(k);
    out.faults.push_back(f);
  };
  for (size_t k = 0; k < rows.size() && out.bad < 0; ++k) {
    const GeoElement& row = rows[k];
    switch (row.t) {
      case GeoKind::Chamfer:
      case GeoKind::Fillet: {
        const bool chamfer = row.t == GeoKind::Chamfer;
        // A corner row only sets pending. A second corner row before any point is placed replaces
        // the first.
        if (!(row.v.value_or(0) > 0)) {
          fail(k, chamfer ? RowFault::ChamferNeedsSize : RowFault::FilletNeedsSize);
          break;
        }
        Corner c{chamfer ? 'C' : 'R', *row.v, std::nullopt};
        if (chamfer) c.ang = row.ang.value_or(45);
        b.pending = c;
        break;
      }
      case GeoKind::Line: {
        // The direction is cos on Z and sin on r. Parts within 1e-12 of 0 are snapped to 0, so 90°
        // and 180° are exactly vertical or horizontal.
        const double ang = normalisedDegrees(row.ang.value_or(0)) * kPi / 180;
        ZR d{portableCos(ang), portableSin(ang)};
        if (std::fabs(d.z) < 1e-12) d.z = 0;
        if (std::fabs(d.r) < 1e-12) d.r = 0;
        const bool horizontal = d.r == 0, vertical = d.z == 0;
        std::optional<ZR> p;
        // The line's point is chosen in this order: LP with both coordinates, then EP with both.
        // Next, a horizontal line takes one X (at Z 0) and a vertical line one Z (at X 0). Failing
        // all of these, the last point built is used.
        if (row.lpz && row.lpx)
          p = ZR{*row.lpz, *row.lpx / 2};
        else if (row.epz && row.epx)
          p = ZR{*row.epz, *row.epx / 2};
        else if (horizontal && (row.lpx || row.epx))
          p = ZR{0, (row.lpx ? *row.lpx : *row.epx) / 2};
        else if (vertical && (row.lpz || row.epz))
          p = ZR{row.lpz ? *row.lpz : *row.epz, 0};
        else if (!b.pts.empty())
          p = toZR(b.pts.back());
        if (!p) {
          fail(k, RowFault::LineNeedsPoint);
          break;
        }
        const InfiniteLine line{*p, d};
        // The first line only sets where the profile starts. A vertical first line adds no point,
        // so the profile then starts where the next element meets it.
        if (!b.started) {
          b.started = true;
          if (!vertical) b.addPoint(*p);
        } else if (b.line) {
          const std::optional<ZR> meet = meetLines(*b.line, line);
          if (!meet) {
            fail(k, RowFault::ParallelLines);
            break;
          }
          if (b.pts.empty() && b.pending) {
            // A corner needs a move on both sides: lead in a little along the line before.
            ZR lead = sub(*meet, scale(b.line->d, .1));
            lead.r = std::max(0.0, lead.r);
            b.addPoint(lead);
          }
          ProfilePoint& q = b.addPoint(*meet);
          // A pending corner goes onto the meeting point and is then cleared.
          if (b.pending) q.c = b.pending;
          b.pending.reset();
        } else if (b.circle) {
          // The line leaves the circle at the intersection reached first when turning from the
          // arc's start in the arc's direction (cw reverses the angle). A turn of 0 is skipped, so
          // the start itself is never picked.
          const std::optional<std::vector<double>> ts = lineCircle(line, b.circle->c, b.circle->r);
          std::optional<ZR> first;
          double best = 0;
          if (ts) {
            const ZR from = sub(b.circle->from, b.circle->c);
            const double a0 = std::atan2(from.r, from.z);
            for (double t : *ts) {
              const ZR q = add(line.p, scale(line.d, t));
              const ZR rel = sub(q, b.circle->c);
              double change = std::atan2(rel.r, rel.z) - a0;
              if (b.circle->cw) change = -change;
              change = std::fmod(change, 2 * kPi);
              if (change < 0) change += 2 * kPi;
              if (change > 1e-9 && (!first || change < best)) first = q, best = change;
            }
          }
          if (!first) {
            fail(k, RowFault::CircleMissesLine);
            break;
          }
          // A corner pending across an arc is dropped.
          b.pending.reset();
          b.addPoint(*first);
        }
        // Each line becomes the reference for the element after it, and any stored circle is
        // forgotten.
        b.line = line;
        b.circle.reset();
        break;
      }
      case GeoKind::Circle: {
        if (!(row.r.value_or(0) > 0) || !row.cpz || !row.cpx) {
          fail(k, RowFault::CircleNeedsData);
          break;
        }
        if (!b.line) {
          fail(k, RowFault::CircleNeedsLine);
          break;
        }
        const ZR c{*row.cpz, *row.cpx / 2};
        const double r = *row.r;
        const std::optional<std::vector<double>> ts = lineCircle(*b.line, c, r);
        if (!ts) {
          fail(k, RowFault::LineMissesCircle);
          break;
        }
        // The arc starts at the first intersection lying past the last point along the previous
        // line; when there is none, the nearer intersection is used.
        double t = ts->front();
        if (!b.pts.empty()) {
          const double tLast = dot(sub(toZR(b.pts.back()), b.line->p), b.line->d);
          for (double cand : *ts) {
            if (cand > tLast + 1e-7) {
              t = cand;
              break;
            }
          }
        }
        const ZR start = add(b.line->p, scale(b.line->d, t));
        ProfilePoint& q = b.addPoint(start);
        if (b.pending) q.c = b.pending;
        b.pending.reset();
        // The arc goes on its start point: cw as direction 2, otherwise 3.
        q.a = Arc{row.cw ? 2 : 3, r};
        // The circle is stored with its computed start, so the next line can measure the arc's
        // turn from there.
        b.circle = Builder::Circle{c, r, row.cw, start};
        b.line.reset();
        b.started = true;
        break;
      }
    }
  }
  out.pts = std::move(b.pts);
  // On the OD, trailing points on the axis (X below 1e-6) are trimmed, keeping at least one point.
  if (side == Side::Od)
    while (out.pts.size() > 1 && out.pts.back().x < 1e-6) out.pts.pop_back();
  return out;
}

std::string rowsNote(const RowsProfile& made) {
  // Empty when no row failed. Only the first fault is told, with a one-based row number.
  if (made.bad < 0 || made.faults.empty()) return "";
  return "Row " + std::to_string(made.bad + 1) + ": " + rowFaultText(made.faults.front());
}

}  // namespace tvx::designer
