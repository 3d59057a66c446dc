/*
 * Carries out the designer's edits on a DesignerState. Each edit checks its inputs, then changes
 * the profiles, the helper list, the cut ranges, the stock or the options. It returns an Outcome
 * whose done flag says whether anything changed; its Message holds a kind plus the numbers or text
 * that messageText turns into words. Every refusal returns before any write, so a refused edit
 * leaves the state as it was. Profiles are reached through profileOf with a Side, and tools that
 * take a Hit use its kind, side and index to find a point, a move (point i to i+1) or a helper.
 * The options kept by setOptions (cs, ca, tr, xla) feed later corner, tangent and
 * construction-line edits.
 */
#include "designer/edits.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "designer/elements.h"
#include "designer/geometry_internal.h"
#include "engine/portable_math.h"

namespace tvx::designer {
namespace {

// done and refused wrap a message (kind None by default) in an Outcome. msg gives a kind with
// zeroed numbers, index 0 and the OD side, for callers to fill in.
Outcome done(Message m = {}) { return {true, std::move(m)}; }
Outcome refused(Message m = {}) { return {false, std::move(m)}; }
Message msg(MessageKind k) { return Message{k, 0, 0, 0, Side::Od, {}}; }

// True only for an index inside the chosen side's profile; a negative index fails before the size
// comparison.
bool validPoint(const DesignerState& s, Side p, int i) {
  return i >= 0 && i < static_cast<int>(profileOf(s.d, p).size());
}

// messageText shows this index plus one, so index 4 reads as point 5.
Outcome noSuchPoint(Side p, int i) {
  Message m = msg(MessageKind::NoSuchPoint);
  m.index = i;
  m.side = p;
  return refused(m);
}

// Positions within 1e-7 of each other on both X and Z count as the same point.
bool samePoint(const XZ& a, const XZ& b) {
  return std::fabs(a.x - b.x) <= 1e-7 && std::fabs(a.z - b.z) <= 1e-7;
}

XZ positionOf(const ProfilePoint& p) { return {p.x, p.z}; }

// The straight line a tangent circle may touch: a straight move, a helper line or a
// construction line.
std::optional<InfiniteLine> pickableLine(const DesignerState& s, const Hit& h) {
  // A move counts only if a point follows it and it carries no arc; the line runs through its two
  // end points.
  if (h.k == HitKind::Move) {
    const Profile& pts = profileOf(s.d, h.p);
    if (h.i < 0 || h.i + 1 >= static_cast<int>(pts.size()) || pts[h.i].a) return std::nullopt;
    return lineThrough(toZR(pts[h.i]), toZR(pts[h.i + 1]));
  }
  // A helper line runs through its two ends, and a construction line through its anchor at its
  // angle. A helper circle, or an index out of range, gives no line.
  if (h.k == HitKind::Helper && h.i >= 0 && h.i < static_cast<int>(s.d.geo.size())) {
    const HelperItem& g = s.d.geo[h.i];
    if (g.t == HelperKind::Line) return lineThrough(toZR(g.a), toZR(g.b));
    if (g.t == HelperKind::ConstructionLine) return InfiniteLine{toZR(g.a), directionOf(g.ang)};
  }
  return std::nullopt;
}

// Where the profile passes z: the first move whose Z range holds it, read as a straight line.
std::optional<double> diameterAt(const Profile& pts, double z) {
  for (size_t j = 0; j + 1 < pts.size(); ++j) {
    const double z1 = pts[j].z, z2 = pts[j + 1].z;
    // The Z range is widened by 1e-9 so that a z on a move's end still matches. Moves are tried in
    // order, so where the profile doubles back in Z the first move wins.
    if (z < std::min(z1, z2) - 1e-9 || z > std::max(z1, z2) + 1e-9) continue;
    // A radial move has no single X at its z, so its start X is taken.
    if (std::fabs(z2 - z1) < 1e-12) return pts[j].x;
    // Linear interpolation: a move from X4 Z0 to X2 Z-2 gives X4 + (2 - 4)·(-1 - 0)/(-2 - 0) = 3
    // at Z-1.
    return pts[j].x + (pts[j + 1].x - pts[j].x) * (z - z1) / (z2 - z1);
  }
  // None when z is outside every move, or when there are fewer than two points.
  return std::nullopt;
}

// X, Z and A of the point box, each the first number after its letter.
struct TypedWords {
  std::optional<double> x, z, a;
  std::string aText;
};

// Upper-cases the text so that x, z and a also work. After each letter it skips spaces and takes a
// sign, then digits, dots and slashes; typedNumber decides what that text is worth. Only the first
// readable number counts, so in "X1 X2" X stays 1. A letter whose text typedNumber rejects is
// skipped, and a later copy of that letter may still fill the slot.
TypedWords readTypedWords(const std::string& given) {
  std::string text = given;
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  TypedWords w;
  for (size_t i = 0; i < text.size(); ++i) {
    const char letter = text[i];
    if (letter != 'X' && letter != 'Z' && letter != 'A') continue;
    size_t j = i + 1;
    while (j < text.size() && text[j] == ' ') ++j;
    const size_t start = j;
    if (j < text.size() && (text[j] == '-' || text[j] == '+')) ++j;
    while (j < text.size() &&
           (std::isdigit(static_cast<unsigned char>(text[j])) || text[j] == '.' || text[j] == '/'))
      ++j;
    const std::optional<double> v = typedNumber(text.substr(start, j - start));
    if (!v) continue;
    std::optional<double>& slot = letter == 'X' ? w.x : letter == 'Z' ? w.z : w.a;
    if (slot) continue;
    slot = v;
    // The angle's text is kept for the messages that quote it back.
    if (letter == 'A') w.aText = shortestText(*v);
  }
  return w;
}

}  // namespace

// FilletPut, ZMaxSet and StockSet format their numbers through designerNumber in the given unit.
// Point and helper indices are shown one-based. BadRow and BadOption return the message's own text
// unchanged.
std::string messageText(const Message& m, Unit unit) {
  auto n = [unit](double v) { return designerNumber(v, unit); };
  switch (m.kind) {
    case MessageKind::None:
      return "";
    case MessageKind::BoxNoSize:
      return "Drag a box: its width is the length, its top edge is the diameter";
    case MessageKind::ArcNotMove:
      return "Click a move between two points to make it an arc";
    case MessageKind::CornerNotPoint:
      return "Click a point (a corner) to chamfer or round it";
    case MessageKind::TangentNotLine:
      return "Click a straight line – a move of the profile, a helper line or a construction line";
    case MessageKind::TangentParallel:
      return "Those lines are parallel – no circle touches both at one size";
    case MessageKind::DeleteNothing:
      return "Click a point or a helper line / circle to delete it";
    case MessageKind::SplitArc:
      return "Can’t split an arc – make it straight first";
    case MessageKind::CutOrder:
      return "The start has to come before the end (face → chuck)";
    case MessageKind::RightClickNothing:
      return "Right-click a point (start / end the cut, connect) or a move (disconnect)";
    case MessageKind::TypeNothing:
      return "Type Z and/or X, e.g. Z-1.56 X7.05";
    case MessageKind::TypeWithA:
      return "With A, give either X or Z (not both) – e.g. X2.95 A150";
    case MessageKind::TypeNoX:
      return "At " + m.text + "° the line never changes X – give a Z instead";
    case MessageKind::TypeNoZ:
      return "At " + m.text + "° the line never changes Z – give an X instead";
    case MessageKind::TypeBehind:
      return "At " + m.text + "° the line goes the other way – check the angle";
    case MessageKind::ZMaxMissing:
      return "Type the raw material length and the finished length";
    case MessageKind::ZMaxShort:
      return "The raw material is shorter than finished + .120 – check the lengths";
    case MessageKind::BadRow:
      return m.text;
    case MessageKind::FilletPut:
      return "R" + n(m.a) + " put on point " + std::to_string(m.index + 1);
    case MessageKind::TangentCircleAdded:
      return "Tangent circle added – snap to its points, or use it to place an arc";
    case MessageKind::PointAdded:
      return "Point " + std::to_string(m.index + 1) + " added – drag it or type its Z and X in the table";
    case MessageKind::ZMaxSet:
      return "Document Control: Z Max " + n(m.a) + ", Z Min " + n(m.b);
    case MessageKind::StockSet:
      return "Stock & Machine set to Ø" + n(m.a) + " × " + n(m.b);
    case MessageKind::ShowOn:
      return "The drawn part shows on the simulator graph (dashed)";
    case MessageKind::ShowOff:
      return "Hidden on the simulator graph";
    case MessageKind::NoSuchPoint:
      return std::string("There is no point ") + std::to_string(m.index + 1) + " in the " +
             (m.side == Side::Bore ? "bore" : "OD") + " profile";
    case MessageKind::NoSuchHelper:
      return "There is no helper " + std::to_string(m.index + 1);
    case MessageKind::BadOption:
      return m.text;
  }
  // Reached only for a kind value outside the enumerators.
  return "";
}

// Appends to the active profile, with X clamped to 0 or above. A point equal to the last one
// within 1e-7 is refused without a message, so repeating the same click adds one point.
Outcome addPoint(DesignerState& s, const XZ& at) {
  Profile& pts = profileOf(s.d, s.d.act);
  const XZ p{std::max(0.0, at.x), at.z};
  if (!pts.empty() && samePoint(positionOf(pts.back()), p)) return refused();
  pts.push_back({p.x, p.z, std::nullopt, std::nullopt});
  return done();
}

// Only the position changes; any corner or arc on the point stays. Unlike addPoint, a point may
// land on a neighbour.
Outcome movePoint(DesignerState& s, Side p, int i, const XZ& to) {
  if (!validPoint(s, p, i)) return noSuchPoint(p, i);
  ProfilePoint& q = profileOf(s.d, p)[i];
  q.x = std::max(0.0, to.x);
  q.z = to.z;
  return done();
}

// Works on a copy of the point and writes it back only at the end, so all the given fields take
// effect together.
Outcome setPoint(DesignerState& s, Side p, int i, const PointFields& f) {
  if (!validPoint(s, p, i)) return noSuchPoint(p, i);
  Profile& pts = profileOf(s.d, p);
  ProfilePoint q = pts[i];
  if (f.x) q.x = std::max(0.0, *f.x);
  if (f.z) q.z = *f.z;
  if (f.c) {
    const char t = *f.c;
    // Any letter but 'C' or 'R' (such as 0) makes the corner sharp.
    if (t != 'C' && t != 'R') {
      q.c.reset();
    } else if (!q.c) {
      q.c = Corner{t, s.cs, std::nullopt};
      if (t == 'C') q.c->ang = s.ca;
    } else if (q.c->t != t) {
      q.c->t = t;
      if (t == 'C')
        q.c->ang = s.ca;
      else
        q.c->ang.reset();
    }
  }
  // A size applies only when it is above 0 and the point ends up with a corner; an angle applies
  // only to a chamfer.
  if (f.v && *f.v > 0 && q.c) q.c->v = *f.v;
  if (f.ang && q.c && q.c->t == 'C') q.c->ang = *f.ang;
  // The last point has no move after it, so g is ignored there.
  const bool hasNext = i + 1 < static_cast<int>(pts.size());
  if (f.g && hasNext) {
    // Any g but 2 or 3 makes the move straight. A new arc gets a radius proposed from this point
    // and the next; an existing arc only changes direction and keeps its radius.
    if (*f.g != 2 && *f.g != 3)
      q.a.reset();
    else if (!q.a)
      q.a = Arc{*f.g, proposedArcRadius(q, pts[i + 1])};
    else
      q.a->g = *f.g;
  }
  // R is applied after g, so a move made an arc in this same edit can take the typed radius at
  // once.
  if (f.R && *f.R > 0 && q.a) q.a->R = *f.R;
  pts[i] = q;
  return done();
}

// Chooses by hit kind. A point is erased together with its corner and arc, and a helper is erased
// by index. Any other hit is read as a move, whose arc is removed to leave it straight.
Outcome deleteAt(DesignerState& s, const std::optional<Hit>& hit) {
  if (!hit) return refused(msg(MessageKind::DeleteNothing));
  if (hit->k == HitKind::Point) {
    if (!validPoint(s, hit->p, hit->i)) return noSuchPoint(hit->p, hit->i);
    Profile& pts = profileOf(s.d, hit->p);
    pts.erase(pts.begin() + hit->i);
    return done();
  }
  if (hit->k == HitKind::Helper) {
    if (hit->i < 0 || hit->i >= static_cast<int>(s.d.geo.size())) {
      Message m = msg(MessageKind::NoSuchHelper);
      m.index = hit->i;
      return refused(m);
    }
    s.d.geo.erase(s.d.geo.begin() + hit->i);
    return done();
  }
  // A straight move, or an index with no following point, ends in DeleteNothing.
  Profile& pts = profileOf(s.d, hit->p);
  if (hit->i >= 0 && hit->i + 1 < static_cast<int>(pts.size()) && pts[hit->i].a) {
    pts[hit->i].a.reset();
    return done();
  }
  return refused(msg(MessageKind::DeleteNothing));
}

// out is the direction (2 or 3) that bulgingOutDirection gives for the proposed radius. A straight
// move becomes an arc in that direction. An arc already going that way flips to the other
// direction and keeps its own radius. Any other arc becomes straight. Here any g but 2 counts as
// 3.
Outcome cycleArc(DesignerState& s, const std::optional<Hit>& hit) {
  if (!hit || hit->k != HitKind::Move) return refused(msg(MessageKind::ArcNotMove));
  Profile& pts = profileOf(s.d, hit->p);
  if (hit->i < 0 || hit->i + 1 >= static_cast<int>(pts.size())) return refused(msg(MessageKind::ArcNotMove));
  ProfilePoint& a = pts[hit->i];
  const ProfilePoint& b = pts[hit->i + 1];
  const double R = proposedArcRadius(a, b);
  const int out = bulgingOutDirection(a, b, R, hit->p);
  if (!a.a)
    a.a = Arc{out, R};
  else if ((a.a->g == 2 ? 2 : 3) == out)
    a.a = Arc{out == 3 ? 2 : 3, a.a->R};
  else
    a.a.reset();
  // The corner on the move's start point is cleared in every case.
  a.c.reset();
  // The clicked side becomes the active profile.
  s.d.act = hit->p;
  return done();
}

Outcome cycleCorner(DesignerState& s, const std::optional<Hit>& hit) {
  if (!hit || hit->k != HitKind::Point) return refused(msg(MessageKind::CornerNotPoint));
  if (!validPoint(s, hit->p, hit->i)) return noSuchPoint(hit->p, hit->i);
  ProfilePoint& q = profileOf(s.d, hit->p)[hit->i];
  // A chamfer takes size cs at angle ca, or 30 when ca is not above 0. A chamfer then becomes a
  // fillet of the same size, and a fillet becomes sharp.
  if (!q.c)
    q.c = Corner{'C', s.cs, s.ca > 0 ? s.ca : 30};
  else if (q.c->t == 'C')
    q.c = Corner{'R', q.c->v, std::nullopt};
  else
    q.c.reset();
  return done();
}

Outcome typePoint(DesignerState& s, const std::string& text) {
  const TypedWords w = readTypedWords(text);
  if (!w.x && !w.z && !w.a) return refused(msg(MessageKind::TypeNothing));
  Profile& pts = profileOf(s.d, s.d.act);
  // The reference is the last point. On an empty profile it is the stock's bore (bore side) or
  // outside diameter, at Z 0.
  XZ ref = pts.empty() ? XZ{s.d.act == Side::Bore ? s.d.st.id : s.d.st.od, 0} : positionOf(pts.back());
  XZ p = ref;
  // Without A, the given X and/or Z replace the reference's and the other value is kept: after X2
  // Z0, typing "Z-1" adds X2 Z-1.
  if (!w.a) {
    if (w.x) p.x = *w.x;
    if (w.z) p.z = *w.z;
  } else {
    // With A, exactly one of X and Z must be given; both or neither is refused.
    if (w.x.has_value() == w.z.has_value()) return refused(msg(MessageKind::TypeWithA));
    auto refuse = [&w](MessageKind k) {
      Message m = msg(k);
      m.text = w.aText;  // the angle as typed, in its shortest form
      return refused(m);
    };
    const ZR d = directionOf(*w.a);
    const ZR from = toZR(ref);
    double t = 0;
    if (w.x) {
      if (std::fabs(d.r) < 1e-9) return refuse(MessageKind::TypeNoX);
      // ZR holds half of X, so the typed diameter is halved before solving for the distance t
      // along d.
      t = (*w.x / 2 - from.r) / d.r;
    } else {
      if (std::fabs(d.z) < 1e-9) return refuse(MessageKind::TypeNoZ);
      t = (*w.z - from.z) / d.z;
    }
    // A negative t would put the point behind the reference, against the angle. A t of zero passes
    // and adds the reference itself.
    if (t < -1e-9) return refuse(MessageKind::TypeBehind);
    p = toXZ(add(from, scale(d, t)));
  }
  // X is clamped to 0 or above and both values are rounded to 6 places. Unlike addPoint, there is
  // no repeat check.
  pts.push_back({roundTo(std::max(0.0, p.x), 6), roundTo(p.z, 6), std::nullopt, std::nullopt});
  return done();
}

Outcome applyShapeBox(DesignerState& s, const XZ& a, const XZ& b) {
  // The box's higher Z is the face edge and its lower Z the chuck edge; its larger X is the
  // diameter.
  const double zt = std::max(a.z, b.z), zb = std::min(a.z, b.z), D = std::max(a.x, b.x);
  if (zt - zb <= 1e-6 || D <= 0) return refused(msg(MessageKind::BoxNoSize));
  Profile& pts = profileOf(s.d, s.d.act);
  auto plain = [](double x, double z) { return ProfilePoint{x, z, std::nullopt, std::nullopt}; };
  // On an empty profile the box alone becomes two points.
  if (pts.empty()) {
    pts = {plain(D, zt), plain(D, zb)};
    return done();
  }
  Profile faceSide, chuckSide, middle;
  for (const ProfilePoint& p : pts) {
    // Points beyond the edges are kept in profile order. Points within 1e-9 of an edge count as
    // inside the box and are replaced.
    if (p.z > zt + 1e-9) faceSide.push_back(p);
    if (p.z < zb - 1e-9) chuckSide.push_back(p);
  }
  const std::optional<double> xt = diameterAt(pts, zt), xb = diameterAt(pts, zb);
  // A step point at the old diameter joins the profile to the box only where the old profile has a
  // diameter at the edge, within its Z span, that differs from D. For example, X4 from Z0 to Z-5
  // with a D3 box from Z-1 to Z-3 gives X4 Z0, X4 Z-1, X3 Z-1, X3 Z-3, X4 Z-3, X4 Z-5.
  if (xt && zt <= pts.front().z + 1e-9 && std::fabs(*xt - D) > 1e-7) middle.push_back(plain(*xt, zt));
  middle.push_back(plain(D, zt));
  middle.push_back(plain(D, zb));
  if (xb && zb >= pts.back().z - 1e-9 && std::fabs(*xb - D) > 1e-7) middle.push_back(plain(*xb, zb));
  Profile result;
  // The face side, box and chuck side are joined, and any point that repeats the one before it is
  // dropped.
  for (const Profile* part : {&faceSide, &middle, &chuckSide}) {
    for (const ProfilePoint& p : *part) {
      if (!result.empty() && samePoint(positionOf(result.back()), positionOf(p))) continue;
      result.push_back(p);
    }
  }
  pts = std::move(result);
  return done();
}

Outcome addHelper(DesignerState& s, HelperItem item, bool hasAngle) {
  // The negated test also refuses a NaN radius.
  if (item.t == HelperKind::Circle && !(item.r > 1e-6)) {
    Message m = msg(MessageKind::BadOption);
    m.text = "A circle needs a radius above 0";
    return refused(m);
  }
  if (item.t == HelperKind::ConstructionLine) {
    double ang = hasAngle ? item.ang : s.xla;
    ang = std::fmod(ang, 180.0);
    if (ang < 0) ang += 180;
    item.ang = ang >= 180 ? 0 : ang;
  }
  s.d.geo.push_back(item);
  return done();
}

Outcome placeTangent(DesignerState& s, const std::optional<Hit>& first, const std::optional<Hit>& second,
                     const XZ& at) {
  const std::optional<InfiniteLine> l1 = first ? pickableLine(s, *first) : std::nullopt;
  if (!l1) return refused(msg(MessageKind::TangentNotLine));
  const std::optional<InfiniteLine> l2 = second ? pickableLine(s, *second) : std::nullopt;
  if (!l2) return refused(msg(MessageKind::TangentNotLine));
  // Two hits that are equal are ignored, with no message.
  if (*first == *second) return refused();  // the same line again is ignored
  // Each line is written as n·P = o, with n its direction turned a quarter turn. det is zero when
  // the lines are parallel.
  const ZR n1{-l1->d.r, l1->d.z}, n2{-l2->d.r, l2->d.z};
  const double det = cross(n1, n2);
  if (std::fabs(det) < 1e-12) return refused(msg(MessageKind::TangentParallel));
  const double o1 = dot(n1, l1->p), o2 = dot(n2, l2->p);
  const ZR click = toZR(at);
  std::optional<ZR> centre;
  double best = 0;
  // Shifting each line's offset by plus or minus tr gives four candidate centres, each solved by
  // Cramer's rule. The candidate nearest the click is kept.
  for (double sa : {1.0, -1.0}) {
    for (double sb : {1.0, -1.0}) {
      const double b1 = o1 + sa * s.tr, b2 = o2 + sb * s.tr;
      const ZR c{(b1 * n2.r - n1.r * b2) / det, (n1.z * b2 - b1 * n2.z) / det};
      const double d = length(sub(c, click));
      if (!centre || d < best) centre = c, best = d;
    }
  }
  // When both picks are neighbouring moves of one profile and the centre lies along both of them
  // (1e-6 slack), the circle is taken as a fillet at their shared point. That point is the larger
  // index; it gets an R of tr rounded to 5 places, which replaces any corner there, and no helper
  // is made.
  if (first->k == HitKind::Move && second->k == HitKind::Move && first->p == second->p &&
      std::abs(first->i - second->i) == 1) {
    const Profile& pts = profileOf(s.d, first->p);
    auto within = [&](int i) {
      const ZR a = toZR(pts[i]), d = sub(toZR(pts[i + 1]), a);
      const double len = length(d);
      // t is how far the centre lies along the move from its start, measured on the move's unit
      // direction.
      const double t = dot(sub(*centre, a), scale(d, 1 / len));
      return t >= -1e-6 && t <= len + 1e-6;
    };
    if (within(first->i) && within(second->i)) {
      const int shared = std::max(first->i, second->i);
      const double radius = roundTo(s.tr, 5);
      profileOf(s.d, first->p)[shared].c = Corner{'R', radius, std::nullopt};
      Message m = msg(MessageKind::FilletPut);
      m.a = radius;
      m.index = shared;
      return done(m);
    }
  }
  // Otherwise the circle is kept as a helper, its centre stored as X/Z and its radius as tr.
  HelperItem circle;
  circle.t = HelperKind::Circle;
  circle.a = toXZ(*centre);
  circle.r = s.tr;
  s.d.geo.push_back(circle);
  return done(msg(MessageKind::TangentCircleAdded));
}

Outcome splitMove(DesignerState& s, const std::optional<Hit>& hit, const XZ& at) {
  if (!hit || hit->k != HitKind::Move) return refused(msg(MessageKind::RightClickNothing));
  Profile& pts = profileOf(s.d, hit->p);
  if (hit->i < 0 || hit->i + 1 >= static_cast<int>(pts.size()))
    return refused(msg(MessageKind::RightClickNothing));
  // Only straight moves can be split.
  if (pts[hit->i].a) return refused(msg(MessageKind::SplitArc));
  const ZR a = toZR(pts[hit->i]), d = sub(toZR(pts[hit->i + 1]), a);
  const double len2 = dot(d, d);
  // The click is projected onto the move. The fraction is clamped to 0.02–0.98 so the new point
  // never lands on an end: a click past the end of a move 10 long lands 9.8 from its start. A
  // zero-length move starts from 0 and is clamped to 0.02.
  const double t = std::clamp(len2 > 0 ? dot(sub(toZR(at), a), d) / len2 : 0.0, 0.02, 0.98);
  const XZ p = toXZ(add(a, scale(d, t)));
  // The point is rounded to 5 places and inserted after the move's start, so later points shift up
  // one index.
  pts.insert(pts.begin() + hit->i + 1, {roundTo(p.x, 5), roundTo(p.z, 5), std::nullopt, std::nullopt});
  Message m = msg(MessageKind::PointAdded);
  m.index = hit->i + 1;
  return done(m);
}

Outcome joinAt(DesignerState& s, Side p, int i) {
  Profile& pts = profileOf(s.d, p);
  // Only interior points can be removed: the first, the last and any index outside are refused
  // without a message. The removed point's corner and arc go with it.
  if (i <= 0 || i + 1 >= static_cast<int>(pts.size())) return refused();
  pts.erase(pts.begin() + i);
  return done();
}

Outcome markCut(DesignerState& s, CutMark mark, Side p, int i) {
  std::optional<CutRange>& range = cutRangeOf(s.ops, p);
  // Whole clears the range. Start sets first. End on the last point clears last, which leaves an
  // open end; End on any other point sets last.
  if (mark == CutMark::Whole) {
    range.reset();
    return done();
  }
  if (!validPoint(s, p, i)) return noSuchPoint(p, i);
  const int lastPoint = static_cast<int>(profileOf(s.d, p).size()) - 1;
  CutRange next = range.value_or(CutRange{});
  if (mark == CutMark::Start) {
    next.first = i;
  } else if (i == lastPoint) {
    next.last.reset();
  } else {
    next.last = i;
  }
  // At least one move must lie between first and last, with an open end counting as the last
  // point. With 5 points, start 2 and end 2 give 2 - 2 < 1 and are refused.
  if (next.last.value_or(lastPoint) - next.first < 1) return refused(msg(MessageKind::CutOrder));
  // A range covering the whole profile (first 0, open end) is stored as no range.
  if (next.first == 0 && !next.last)
    range.reset();
  else
    range = next;
  return done();
}

Outcome setRows(DesignerState& s, Side p, const std::vector<GeoElement>& rows) {
  RowsProfile made = elementsToProfile(rows, p);
  // The side's profile becomes whatever points were built, even when a row failed, and the rows
  // are cached with those points.
  profileOf(s.d, p) = made.pts;
  (p == Side::Bore ? s.d.ger.bo : s.d.ger.od) = GeoCache{rows, made.pts};
  Message m;
  // A failed row still returns done, with a BadRow message carrying its index and ready text.
  if (made.bad >= 0) {
    m.kind = MessageKind::BadRow;
    m.index = made.bad;
    m.text = rowsNote(made);
  }
  return done(m);
}

Outcome setStockField(DesignerState& s, StockField field, const std::string& text) {
  const std::optional<double> v = typedNumber(text);
  Stock& st = s.d.st;
  switch (field) {
    case StockField::ZMin:
      // A missing value is refused, and so is any value not below the face; the negated test also
      // refuses NaN. Z Min is kept as a length from the face: face 0.05 and Z Min -3 give len
      // 3.05.
      if (!v || !(*v < st.face)) return refused();
      st.len = roundTo(st.face - *v, 5);
      return done();
    case StockField::ZMax: {
      if (!v) return refused();
      // Z Min is read before the face moves, so len is recomputed to keep it in place while the
      // face (not below 0) changes.
      const double zmin = zMin(st);
      st.face = std::max(0.0, *v);
      st.len = roundTo(st.face - zmin, 5);
      return done();
    }
    case StockField::Xd:
      // The outside diameter must be above 0.
      if (!v || !(*v > 0)) return refused();
      st.od = *v;
      return done();
    case StockField::Id:
      // A negative bore means nothing on a lathe: it reads as a solid bar.
      st.id = std::max(0.0, v.value_or(0));
      return done();
  }
  // Reached only for a field value outside the enumerators.
  return refused();
}

Outcome zMaxFromPrint(DesignerState& s, const std::string& raw, const std::string& finished, bool tube) {
  const std::optional<double> r = typedNumber(raw), f = typedNumber(finished);
  if (!r || !f) return refused(msg(MessageKind::ZMaxMissing));
  // .120 is the shop's facing allowance for both ends, the same number in inches and millimetres.
  const double zmax = roundTo((*r - (*f + .120)) / 2, 4);
  if (zmax < 0) return refused(msg(MessageKind::ZMaxShort));
  s.d.st.face = zmax;
  // A tube's len becomes Z Max plus 5; a bar's becomes the raw length.
  s.d.st.len = tube ? zmax + 5 : *r;
  Message m = msg(MessageKind::ZMaxSet);
  m.a = zmax;
  m.b = zMin(s.d.st);
  return done(m);
}

Outcome stockFromMachine(DesignerState& s, const MachineStock& m) {
  Stock& st = s.d.st;
  // A zero diameter, length or face stock leaves the current value. The bore is always copied, so
  // a bore of 0 makes a solid bar.
  if (m.a != 0) st.od = m.a;
  st.id = m.id;
  if (m.b != 0) st.len = m.b;
  if (m.fa != 0) st.face = m.fa;
  return done();
}

Outcome stockToMachine(const DesignerState& s, StockToMachine& out) {
  const Stock& st = s.d.st;
  // Only reads the state. ptype is "hole" when the bore is above 0, else "bar".
  out = {st.od, st.id, st.len, st.id > 0 ? "hole" : "bar"};
  Message m = msg(MessageKind::StockSet);
  m.a = st.od;
  m.b = st.len;
  return done(m);
}

Outcome openDesigner(DesignerState& s, const MachineStock& m, bool lathe) {
  s.tool = "sel";
  // The select tool is always set. The machine's stock is copied only on a lathe with both
  // profiles empty, and then only a diameter or length above 0; the bore is clamped to 0 or above.
  if (lathe && s.d.od.empty() && s.d.bo.empty()) {
    if (m.a > 0) s.d.st.od = m.a;
    s.d.st.id = std::max(0.0, m.id);
    if (m.b > 0) s.d.st.len = m.b;
  }
  return done();
}

Outcome clearProfile(DesignerState& s) {
  // Only the active side is cleared; helpers, cut ranges and stock stay.
  profileOf(s.d, s.d.act).clear();
  return done();
}

Outcome setOptions(DesignerState& s, const Options& o) {
  auto bad = [](const char* rule) {
    Message m = msg(MessageKind::BadOption);
    m.text = rule;
    return refused(m);
  };
  // Every given value is checked before any is written, so one bad value leaves all the options as
  // they were. The !(x >= 0) and !(x > 0) forms also refuse NaN.
  if (o.snap && !(*o.snap >= 0)) return bad("Snap must be 0 (off) or a step above 0");
  if (o.cs && !(*o.cs > 0)) return bad("The corner size must be above 0");
  // The chamfer angle must equal 30, 45 or 60 exactly.
  if (o.ca && *o.ca != 30 && *o.ca != 45 && *o.ca != 60)
    return bad("The chamfer angle must be 30°, 45° or 60°");
  if (o.tr && !(*o.tr > 0)) return bad("The tangent-circle radius must be above 0");
  if (o.view && *o.view != "pts" && *o.view != "ge") return bad("The side table is pts or ge");
  if (o.act) s.d.act = *o.act;
  if (o.tool) s.tool = *o.tool;
  if (o.view) s.view = *o.view;
  if (o.snap) s.snap = *o.snap;
  if (o.cs) s.cs = *o.cs;
  if (o.ca) s.ca = *o.ca;
  if (o.tr) s.tr = *o.tr;
  // xla is folded into 0 up to 180, in the same way as in addHelper.
  if (o.xla) {
    double a = std::fmod(*o.xla, 180.0);
    if (a < 0) a += 180;
    s.xla = a >= 180 ? 0 : a;
  }
  return done();
}

Outcome toggleShow(DesignerState& s) {
  // show is stored as 0 or 1. Any nonzero value counts as on and flips to 0.
  s.show = s.show ? 0 : 1;
  return done(msg(s.show ? MessageKind::ShowOn : MessageKind::ShowOff));
}

}  // namespace tvx::designer
