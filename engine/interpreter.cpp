// Executing one line: the words, the modal state, and the motion they make.
#include "engine/interpreter.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <optional>

#include "engine/comment_events.h"
#include "engine/interp_problems.h"
#include "engine/portable_math.h"
#include "engine/program_text.h"

namespace tvx {
namespace {

// Hard ceiling on the move list: once it holds this many moves, addMove refuses every further one,
// and the first refusal outside profile capture raises the cap problem and sets stop.
constexpr size_t kMoveCap = 150000;

// Built-in lengths, each with the number a millimetre program gets. A turned rest spot is
// longer than kRestSpan, and a rapid moving Z by more leaves it; an arc end within kArcEndFloor
// of its circle is no mismatch; R may fall short of half the chord by kArcChordSlack.
constexpr UnitLength kRestSpan{0.05, 1.25};
constexpr UnitLength kArcEndFloor{0.005, 0.125};
constexpr UnitLength kArcChordSlack{0.001, 0.025};

// Lines searched after a comma corner for the move it turns into.
constexpr int kCornerLookahead = 50;

// sqrt is exact under IEEE everywhere; hypot is not.
double distance(double dx, double dy) { return std::sqrt(dx * dx + dy * dy); }

// Keeps first-insertion order with a linear search; used for the used-tool and idt lists.
void addOnce(std::vector<int>& set, int value) {
  if (std::find(set.begin(), set.end(), value) == set.end()) set.push_back(value);
}

// Where an M98 with a bare P sits in the raw line: the P (with its blanks and sign) and the
// M98 word, so both can be cut out before the block is read again. Comments are left alone.
struct BareCall {
  // Half-open offsets into the scanned string: pFrom..pTo runs from the P through its blanks and
  // optional sign, and mFrom..mTo from the M through the last digit of 98.
  size_t pFrom = 0, pTo = 0, mFrom = 0, mTo = 0;
  bool found = false;
};

// Upper-cases as it scans, skips parenthesised comments and stops at ';'. Only the first bare P
// and the first M98 are kept; a P followed by a digit or a point is an ordinary argument and
// leaves the search open for a later bare one. Example "M98 P": the M at 0 reads 98 with a blank
// after it, so mFrom 0 and mTo 3; the P at 4 has nothing after it, so pFrom 4 and pTo 5, and found
// becomes true.
BareCall findBareM98(std::string_view raw) {
  BareCall bare;
  bool haveP = false, haveM = false;
  bool paren = false;
  for (size_t i = 0; i < raw.size(); ++i) {
    char c = static_cast<char>(std::toupper(static_cast<unsigned char>(raw[i])));
    if (paren) {
      if (c == ')') paren = false;
      continue;
    }
    if (c == '(') {
      paren = true;
      continue;
    }
    if (c == ';') break;
    if (c == 'P' && !haveP) {
      size_t j = i + 1;
      while (j < raw.size() && isBlank(raw[j])) ++j;
      if (j < raw.size() && (raw[j] == '+' || raw[j] == '-')) ++j;
      bool number = j < raw.size() && (std::isdigit(static_cast<unsigned char>(raw[j])) || raw[j] == '.');
      if (!number) {
        haveP = true;
        bare.pFrom = i;
        bare.pTo = j;
      }
    } else if (c == 'M' && !haveM) {
      size_t j = i + 1;
      while (j < raw.size() && isBlank(raw[j])) ++j;
      size_t d = j;
      long v = 0;
      // Accumulation stops once v reaches 100000, so a long run of digits cannot overflow; the
      // digit check below then rejects it because d stops before the last digit.
      while (d < raw.size() && std::isdigit(static_cast<unsigned char>(raw[d])) && v < 100000)
        v = v * 10 + (raw[d++] - '0');
      // The number must be exactly 98 and end there: M0098 matches, M980 reads 980, and M98.1
      // fails on the point.
      if (d > j && v == 98 &&
          !(d < raw.size() && (raw[d] == '.' || std::isdigit(static_cast<unsigned char>(raw[d]))))) {
        haveM = true;
        bare.mFrom = i;
        bare.mTo = d;
      }
    }
  }
  // A P without an M98, or an M98 whose P carries a number, is left for the normal reader.
  bare.found = haveP && haveM;
  return bare;
}

}  // namespace

// Each accessor reads the interpreter's state at the moment of the call; the list accessors return
// references into the live lists rather than copies.
bool RunView::lathe() const { return run_.lathe; }
double RunView::xf() const { return run_.xf; }
int RunView::side() const { return run_.st.side; }
Point RunView::position() const { return run_.pos; }
Point RunView::reference() const { return run_.ref; }
const std::vector<std::string_view>& RunView::lines() const { return run_.lines; }
const std::vector<Move>& RunView::moves() const { return run_.out; }
const std::vector<Problem>& RunView::problems() const { return run_.er.items(); }
// report and reportAt go through problemAt, which stamps the line and, when a tool is active, its
// name and number; add passes the problem on untouched.
void RunView::report(Problem p) { run_.problem(std::move(p)); }
void RunView::reportAt(int line, Problem p) { run_.problemAt(line, std::move(p)); }
void RunView::add(Problem p) { run_.er.add(std::move(p)); }

// Values up to 99 are the key itself. Above that the value splits into t = v / 100 and o = v %
// 100: T0303 and T0300 give 3; T0313 gives 313 only when 313 is a listed key and v is at most
// 9999, else 3; T12345 gives 123.
int toolKeyOf(long v, const std::vector<int>& toolKeys) {
  if (v <= 99) return static_cast<int>(v);
  const long t = v / 100, o = v % 100;
  if (o == t || o == 0) return static_cast<int>(t);
  if (v <= 9999 && std::find(toolKeys.begin(), toolKeys.end(), static_cast<int>(v)) != toolKeys.end())
    return static_cast<int>(v);
  return static_cast<int>(t);
}

// Rebuilds the tables for the current block: the first index of each letter A..Z, the first comma
// word, and a bitset of the whole G numbers 0..99 present. Comma words stay out of the letter
// table, and fractional or larger G numbers such as G12.1 or G112 never enter the bitset. The
// 32000 limit keeps each stored index within int16_t.
void BlockWords::index() {
  std::fill(std::begin(first), std::end(first), static_cast<int16_t>(-1));
  comma = -1;
  g.reset();
  for (size_t i = 0; i < block.words.size() && i < 32000; ++i) {
    const Word& w = block.words[i];
    if (w.comma) {
      if (comma < 0) comma = static_cast<int16_t>(i);
      continue;
    }
    if (w.letter < 'A' || w.letter > 'Z') continue;
    int16_t& f = first[w.letter - 'A'];
    if (f < 0) f = static_cast<int16_t>(i);
    if (w.letter == 'G' && w.value >= 0 && w.value < 100 && w.value == std::floor(w.value))
      g.set(static_cast<size_t>(w.value));
  }
}

// Compares values exactly, so M98 matches 98 and M98.1 does not; every word is scanned, not just
// the first M.
bool BlockWords::hasM(double n) const {
  for (const Word& w : block.words)
    if (w.letter == 'M' && w.value == n) return true;
  return false;
}

// With tn 0 in effect, the problem keeps whatever tc and tn it arrived with.
void Interpreter::problemAt(int line, Problem p) {
  p.ln = line;
  if (st.tn != 0) {
    p.tc = st.tool;
    p.tn = st.tn;
  }
  er.add(std::move(p));
}

void Interpreter::problem(Problem p) { problemAt(ln, std::move(p)); }

int Interpreter::nLine(std::uint64_t number, int start) const {
  if (!nLinesRead_) {
    nLinesRead_ = true;
    for (size_t i = 0; i < lines.size(); ++i)
      if (const std::optional<std::uint64_t> n = nLineNumber(lines[i]))
        nLines_[*n].push_back(static_cast<int>(i));
  }
  const auto found = nLines_.find(number);
  if (found == nLines_.end()) return -1;
  const std::vector<int>& at = found->second;  // ascending
  const auto next = std::lower_bound(at.begin(), at.end(), std::max(0, start));
  return next != at.end() ? *next : at.front();
}

// The caller fills pts with the path polyline first. addMove measures it, copies the modal state
// into a Move, lets the checks see and adjust it, and appends it. It returns false, recording
// nothing, when the list is full or the polyline has no length.
bool Interpreter::addMove(bool rapid, int mode, const Pos& tgt) {
  if (moves->size() >= kMoveCap) {
    if (!capturing && !capHit) {
      capHit = true;
      problem(problems::moveCap());
      stop = true;
    }
    return false;
  }
  double len = 0;
  for (size_t i = 1; i < pts.size(); ++i)
    len += std::sqrt((pts[i].x - pts[i - 1].x) * (pts[i].x - pts[i - 1].x) +
                     (pts[i].y - pts[i - 1].y) * (pts[i].y - pts[i - 1].y) +
                     (pts[i].z - pts[i - 1].z) * (pts[i].z - pts[i - 1].z));
  // The test is negated so that a NaN length is also dropped; a dropped move leaves st.xt pending
  // for the next recorded move.
  if (!(len > 1e-9)) return false;
  Move m;
  m.side = st.side;
  if (st.fln >= 0) m.fln = st.fln;
  m.rest = st.rest;
  m.rz = st.rz;
  m.cool = st.cool;
  m.tail = st.tail;
  m.tn = st.tn;
  m.ln = ln;
  m.type = rapid ? MoveType::Rapid : MoveType::Feed;
  m.mode = mode;
  m.pts.assign(pts.begin(), pts.end());
  m.len = len;
  m.tgt = tgt;
  m.tool = st.tool;
  m.feed = st.feed;
  m.speed = st.speed;
  m.css = st.css;
  m.spin = st.spin;
  m.gear = st.gear;
  m.smax = st.smax;
  m.fpr = st.fpr;
  m.xt = st.xt;
  m.abs = st.abs;
  // Clearing xt only here ties pending seconds, such as a tool change or a dwell, to exactly one
  // recorded move.
  st.xt = 0;
  // The hook runs before the push, so it sees the list without this move and may still change the
  // move itself.
  if (!capturing && in.checks) in.checks->move(view_, m);
  moves->push_back(std::move(m));
  return true;
}

// Order matters. First come lnpos and the comments, then the bare-call cut, reading, modal words
// and program flow. Only then comes one kind of motion: a dwell, G50, a reference return, a canned
// cycle, or a corner, comma corner, arc or straight move, and each of these ends the line.
void Interpreter::executeLine(int line) {
  ln = line;
  // Records how many moves existed when the line was first reached; later visits through loops or
  // calls keep the first value.
  if (!capturing && lnpos[static_cast<size_t>(line)] < 0)
    lnpos[static_cast<size_t>(line)] = static_cast<int>(out.size());
  const std::string_view raw = lines[static_cast<size_t>(line)];
  // Comments are handled before blockCode, so a flip or rest comment counts even on a line the
  // reader skips, and applies to any move on the same line.
  if (!capturing && lathe) flipAndRestComments(raw);

  std::optional<std::string> code = blockCode(raw, set.bdel != 0);
  if (!code) return;
  // Only a block whose code contains 'P' is searched for the bare-call pattern.
  if (code->find('P') != std::string::npos) {
    BareCall bare = findBareM98(*code);
    if (bare.found) {
      // The problem is raised and both spans are cut out, so the line still runs as whatever
      // remains rather than as a call.
      problem(problems::bareM98());
      // Cut the later span first so the earlier one keeps its place.
      if (bare.pFrom > bare.mFrom) {
        code->erase(bare.pFrom, bare.pTo - bare.pFrom);
        code->erase(bare.mFrom, bare.mTo - bare.mFrom);
      } else {
        code->erase(bare.mFrom, bare.mTo - bare.mFrom);
        code->erase(bare.pFrom, bare.pTo - bare.pFrom);
      }
    }
  }
  BlockRead r = readCode(*code, vars, in.unit);
  if (r.kind == BlockKind::Skipped) return;
  if (r.kind == BlockKind::Malformed) {
    problem(r.why == MalformedWhy::CommaAngle ? problems::commaAngle(r.code)
                                              : problems::malformedBlock(r.code));
    return;
  }
  bw.block = std::move(r.block);
  bw.index();

  applyWords();
  flowWords();
  // Returning here keeps a dwell's X or U from being read as a move to that position.
  if (bw.hasG(4)) {
    dwell();
    return;
  }
  // A G70/G71 with P and a negative U marks the current tool in idt; with tn 0 nothing is added.
  if ((bw.hasG(70) || bw.hasG(71)) && bw.has('P') && bw.has('U') && bw.value('U') < 0 && st.tn != 0)
    addOnce(idt, st.tn);
  decimalWarning();
  if (bw.hasG(50)) {
    coordinateSetting();
    return;
  }
  if (bw.hasG(28) || bw.hasG(30)) {
    referenceReturn();
    return;
  }
  if (bw.hasG(0) || bw.hasG(1) || bw.hasG(2) || bw.hasG(3)) {
    // The modal box cycle ends, and its remembered X, Z and taper with it.
    st.cyc = 0;
    st.box = BoxValues{};
  }
  // applyG ignores G90 on a lathe, where G90 with axis words is the box cycle; only a G90 standing
  // without axis words switches to absolute here.
  if (lathe && bw.hasG(90) && !bw.hasAxis()) {
    st.abs = true;
    return;
  }
  if (cannedCycleStep(*this)) return;
  const bool arcMode = st.mode == 2 || st.mode == 3;
  // Without axis words nothing moves, except that in G2/G3 a block with only centre or radius
  // words runs as an arc ending where it starts.
  if (!bw.hasAxis() && !(arcMode && (bw.has('I') || bw.has('J') || bw.has('K') || bw.has('R')))) return;
  const Pos tgt = target();
  // corner and commaCorner return true when they have drawn the block; a false return falls
  // through to the plain arc or straight move.
  if (corner(tgt)) return;
  if (bw.commaCorner() && commaCorner(tgt)) return;
  if (arcMode)
    arc(tgt);
  else
    straight(tgt);
}

// Both kinds of event need a parenthesis, so a line without '(' returns at once. A flip toggles
// side between 1 and 2, records this line in fln, opens the rest unless sr is 2, sets rz back to
// -srz and forgets the turned spot. With sr 0 rest comments are ignored; otherwise a spot comment
// marks the current move count and side, and a close comment places the rest through restPosition.
void Interpreter::flipAndRestComments(std::string_view raw) {
  if (raw.find('(') == std::string_view::npos) return;
  if (set.autoflip != 0 && !startsLikeOLine(raw) && hasFlipComment(raw)) {
    st.side = st.side == 1 ? 2 : 1;
    st.fln = ln;
    if (set.sr != 2) st.rest = 0;
    st.rz = -set.srz;
    st.spot = RestSpot{};
  }
  if (set.sr == 0) return;
  if (hasRestSpotComment(raw)) st.spot = RestSpot{static_cast<int>(out.size()), st.side};
  switch (restComment(raw)) {
    case RestEvent::Close:
      st.rest = 1;
      st.rz = restPosition();
      break;
    case RestEvent::Open:
      st.rest = 0;
      break;
    case RestEvent::None:
      break;
  }
}

// The rest closes on the middle of the Z range turned since the spot was marked.
double Interpreter::restPosition() {
  // A spot from before the last flip, or no spot at all, gives the default -srz. The scan is
  // incremental: restScan_ keeps lo, hi and the next index across calls while the spot stays the
  // same. Feed points widen the Z range; once a later non-feed move travels more than the span in
  // Z from its first point, scanning stops for good. Example: feeds from Z -0.2 to -3.0 put the
  // rest at -1.6, because the range of 2.8 exceeds the span.
  if (st.spot.index < 0 || st.spot.side != st.side) return -set.srz;
  const double span = length(kRestSpan);
  RestScan& s = restScan_;
  // A new spot restarts the scan at the spot's move index.
  if (s.from != st.spot.index) s = RestScan{st.spot.index, static_cast<size_t>(st.spot.index)};
  for (; s.next < out.size() && !s.left; ++s.next) {
    const Move& m = out[s.next];
    if (m.feeds()) {
      for (const auto& p : m.pts) {
        if (!s.seenFeed) s.lo = s.hi = p.z;
        s.seenFeed = true;
        s.lo = std::min(s.lo, p.z);
        s.hi = std::max(s.hi, p.z);
      }
    } else if (s.seenFeed && !m.pts.empty()) {
      for (const auto& p : m.pts) s.left = s.left || std::fabs(p.z - m.pts.front().z) > span;
    }
  }
  if (s.seenFeed && s.hi - s.lo > span) return (s.lo + s.hi) / 2;
  return -set.srz;
}

// Words act in written order, but S looks for G50 anywhere in the block, so G50 S2000 and S2000
// G50 both set smax.
void Interpreter::applyWords() {
  for (const Word& w : bw.block.words) {
    switch (w.letter) {
      case 'G':
        applyG(w.value);
        break;
      case 'M':
        applyM(w.value);
        break;
      case 'T':
        applyT(w.value);
        break;
      case 'F':
        applyF(w);
        break;
      case 'S':
        if (bw.hasG(50))
          st.smax = w.value;
        else
          st.speed = w.value;
        break;
      case 'V':
        problem(problems::unsupportedWord('V', w.raw));
        break;
      default:
        break;  // arguments, N, O, and the ignored A, B, E
    }
  }
}

// Only whole numbers below 1000 are looked up; G12.1 and negative values become -1 and are
// reported as unsupported. G0 to G3 set the mode and clear th, and G32 is mode 1 with th 1. The
// canned cycles and G92 pass silently only on a lathe, and G95 only on a mill. Lathe feed mode
// follows G98/G99 instead, and the plane changes only on a mill.
void Interpreter::applyG(double g) {
  const bool whole = g == std::floor(g) && g >= 0 && g < 1000;
  const int n = whole ? static_cast<int>(g) : -1;
  switch (n) {
    case 0:
    case 1:
    case 2:
    case 3:
      st.mode = n;
      st.th = 0;
      return;
    case 32:
      st.mode = 1;
      st.th = 1;
      return;
    case 4:
    case 20:
    case 21:
    case 28:
    case 30:
    case 50:
      return;
    case 17:
    case 18:
    case 19:
      if (!lathe) st.plane = n;
      return;
    case 70:
    case 71:
    case 72:
    case 73:
    case 74:
    case 75:
    case 76:
      // On a mill these fall through to the unsupported problem.
      if (lathe) return;
      break;
    case 90:
      if (!lathe) st.abs = true;
      return;
    case 91:
      st.abs = false;
      return;
    case 92:
      if (lathe) return;
      break;
    case 94:
      if (!lathe) st.fpr = false;
      return;
    case 95:
      if (lathe) break;
      st.fpr = true;
      return;
    case 96:
      st.css = true;
      return;
    case 97:
      st.css = false;
      return;
    case 98:
      if (lathe) st.fpr = false;
      return;
    case 99:
      if (lathe) st.fpr = true;
      return;
    case 40:
    case 41:
    case 42:
    case 43:
    case 44:
    case 49:
    case 53:
    case 54:
    case 55:
    case 56:
    case 57:
    case 58:
    case 59:
    case 61:
    case 64:
    case 80:
      return;
    default:
      break;
  }
  problem(problems::unsupportedG(g));
}

// Only whole numbers below 1e9 are matched, and M40 to M44 store their own name as the gear. An
// unmatched number passes silently when in.mcodes lists it, which needs that list ascending for
// binary_search. Otherwise a whole number is reported once per run through warnedM_, while a
// fractional one such as M8.5 is reported every time. M21 sets the tailstock only on a lathe; M22
// clears it on both.
void Interpreter::applyM(double m) {
  const bool whole = m == std::floor(m) && m >= 0 && m < 1e9;
  const long n = whole ? static_cast<long>(m) : -1;
  switch (n) {
    case 3:
      st.spin = Spindle::Clockwise;
      return;
    case 4:
      st.spin = Spindle::CounterClockwise;
      return;
    case 5:
    case 19:
      st.spin = Spindle::Stopped;
      return;
    case 7:
      st.cool = Coolant::Mist;
      return;
    case 8:
      st.cool = Coolant::On;
      return;
    case 88:
      st.cool = Coolant::HighPressure;
      return;
    case 9:
    case 89:
      st.cool = Coolant::Off;
      return;
    case 21:
      if (lathe) st.tail = "in";
      return;
    case 22:
      st.tail = "";
      return;
    case 40:
      st.gear = "M40";
      return;
    case 41:
      st.gear = "M41";
      return;
    case 42:
      st.gear = "M42";
      return;
    case 43:
      st.gear = "M43";
      return;
    case 44:
      st.gear = "M44";
      return;
    case 2:
    case 30:
    case 97:
    case 98:
    case 99:
      return;
    default:
      break;
  }
  if (whole && std::binary_search(in.mcodes.begin(), in.mcodes.end(), n)) return;
  if (std::find(warnedM_.begin(), warnedM_.end(), n) != warnedM_.end() && whole) return;
  if (whole) warnedM_.push_back(n);
  problem(problems::unknownMCode(m));
}

void Interpreter::applyT(double t) {
  // The hook fires before any state changes, so checks still see the outgoing tool.
  if (!capturing && in.checks) in.checks->toolChange(view_);
  const double v = std::fabs(t);
  // Negative values count as their magnitude and huge ones are clamped, so the conversion to long
  // cannot overflow.
  const long value = v < 1e9 ? static_cast<long>(v) : 999999999L;
  const int key = toolKeyOf(value, in.toolKeys);
  // Change time is added only when the key differs, so repeating T0101 while tool 1 is current
  // costs nothing.
  if (key != st.tn) st.xt += set.tc;
  std::string digits = std::to_string(value);
  // Short numbers are zero-padded to four digits: T5 becomes T0005, T0313 stays as it is, and
  // T12345 keeps all five digits.
  if (digits.size() < 4) digits.insert(0, 4 - digits.size(), '0');
  st.tool = "T" + digits;
  st.tn = key;
  if (key != 0) addOnce(used, key);
}

void Interpreter::applyF(const Word& w) {
  // A G99 or G98 in the same block overrides the modal flag, whatever the word order. On a lathe
  // in per-revolution mode, an F without dp outside threading (th, G32, G76, G92) is divided by
  // 1000, so F5 becomes 0.005. Any other F keeps its value.
  const bool fprBlock = bw.hasG(99) ? true : bw.hasG(98) ? false : st.fpr;
  if (lathe && !w.dp && fprBlock && st.th == 0 && !bw.hasG(32) && !bw.hasG(76) && !bw.hasG(92))
    st.feed = w.value / 1000;
  else
    st.feed = w.value;
}

bool Interpreter::dwell() {
  // Only the first X, U or P word is used. Its raw text is reparsed with strtod so unit conversion
  // does not touch the count: P1000 without dp gives 1 second, and X1.5 with dp gives 1.5. A
  // negative result adds nothing.
  for (const Word& w : bw.block.words) {
    if (w.letter != 'X' && w.letter != 'U' && w.letter != 'P') continue;
    // The number as written: X1000 is a thousand milliseconds, not 0.1 inch.
    const double written = std::strtod(w.raw.c_str(), nullptr);
    const double seconds = w.dp ? written : written / 1000;
    st.xt += std::max(seconds, 0.0);
    return true;
  }
  return false;
}

// Canned-cycle blocks are exempt. Each line warns at most once, even when loops or calls run it
// again. The first five such lines each get their own warning, the sixth adds a single summary,
// and later lines are silent.
void Interpreter::decimalWarning() {
  const auto& entries = bw.block.dpl;
  if (entries.empty()) return;
  for (int c = 70; c <= 76; ++c)
    if (bw.hasG(c)) return;
  if (decimalLineSeen_[static_cast<size_t>(ln)]) return;
  decimalLineSeen_[static_cast<size_t>(ln)] = 1;
  ++decimalLines_;
  if (decimalLines_ == 6) problem(problems::moreNoDecimal());
  if (decimalLines_ > 5) return;
  problem(problems::noDecimalPoint(entries, in.unit == Unit::Millimetre));
}

// G50 with axis words renames the current position without motion, and shifts ref by the same
// amount so it stays the same physical point: with pos.x 4, G50 X10 moves ref.x up by 6. Y counts
// only on a mill, and a G50 without axis words changes nothing here. Clearing cornerPoint keeps
// the next block from measuring from a corner in the old coordinates.
bool Interpreter::coordinateSetting() {
  const bool anyAxis = bw.has('X') || bw.has('Z') || (!lathe && bw.has('Y'));
  if (!anyAxis) return false;
  Pos now = pos;
  if (bw.has('X')) now.x = bw.value('X');
  if (bw.has('Z')) now.z = bw.value('Z');
  if (!lathe && bw.has('Y')) now.y = bw.value('Y');
  // The machine has not moved: the same physical home now has other coordinates.
  ref.x += now.x - pos.x;
  ref.y += now.y - pos.y;
  ref.z += now.z - pos.z;
  pos = now;
  cornerPoint.reset();
  return true;
}

// Makes two rapids: first to the block's axis words as an intermediate point (the current position
// when there are none), then the named axes, or all axes when none are named, to ref. G28 and G30
// go to the same ref. Example: G28 U0 makes a zero-length first leg, which addMove drops, and then
// sends only X to ref.
void Interpreter::referenceReturn() {
  const bool nx = bw.has('X') || bw.has('U');
  const bool ny = !lathe && bw.has('Y');
  const bool nz = bw.has('Z') || bw.has('W');
  const bool all = !nx && !ny && !nz;
  const Pos mid = bw.hasAxis() ? target() : pos;
  pts.clear();
  pts.push_back(path(pos));
  pts.push_back(path(mid));
  addMove(true, 0, mid);
  Pos end = mid;
  if (all || nx) end.x = ref.x;
  if (!lathe && (all || ny)) end.y = ref.y;
  if (all || nz) end.z = ref.z;
  // A lathe keeps Y at 0.
  if (lathe) end.y = 0;
  pts.clear();
  pts.push_back(path(mid));
  pts.push_back(path(end));
  addMove(true, 0, end);
  pos = end;
}

// Relative words measure from cornerPoint when a comma corner has left pos at the end of its round
// or chamfer, so the programmed corner stays the reference; absolute words ignore it. cornerPoint
// is cleared here so it serves a single block. The incremental-mode problem is raised on each
// block with X, Y or Z while G91 is in effect.
Pos Interpreter::target() {
  Pos t = pos;
  const Pos from = cornerPoint.value_or(pos);
  cornerPoint.reset();
  const bool inc = !st.abs;
  if (inc && (bw.has('X') || bw.has('Z') || bw.has('Y'))) problem(problems::incrementalMode());
  if (bw.has('X')) t.x = inc ? from.x + bw.value('X') : bw.value('X');
  if (bw.has('Z')) t.z = inc ? from.z + bw.value('Z') : bw.value('Z');
  // On a lathe U and W are always incremental, and Y is reported and dropped; on a mill U and W
  // are reported and ignored.
  if (lathe) {
    if (bw.has('U')) t.x = from.x + bw.value('U');
    if (bw.has('W')) t.z = from.z + bw.value('W');
    if (bw.has('Y')) problem(problems::yOnLathe());
    t.y = 0;
  } else {
    if (bw.has('Y')) t.y = inc ? from.y + bw.value('Y') : bw.value('Y');
    if (bw.has('U') || bw.has('W')) problem(problems::uwOnMill());
  }
  return t;
}

bool Interpreter::corner(const Pos& tgt) {
  if (!lathe || st.mode != 1 || st.th != 0) return false;
  const bool movesX = bw.has('X') || bw.has('U');
  const bool movesZ = bw.has('Z') || bw.has('W');
  if (movesX == movesZ) return false;
  const char* order = movesZ ? "RCI" : "RCK";
  char letter = 0;
  for (const char* c = order; *c; ++c)
    if (bw.has(*c)) {
      letter = *c;
      break;
    }
  if (!letter) return false;
  const double v = bw.value(letter);
  if (v == 0 || !std::isfinite(v)) return false;
  const bool round = letter == 'R';
  const double size = std::fabs(v);
  const double s = v > 0 ? 1 : -1;
  Pos start = tgt, end = tgt;
  Point centre;
  if (movesZ) {
    const double dz = tgt.z - pos.z;
    const double d = dz > 0 ? 1 : -1;
    // An oversized corner is reported but still drawn.
    if (size > std::fabs(dz) + 1e-9) problem(problems::cornerTooBig(round, size, std::fabs(dz), false));
    start.z = tgt.z - d * size;
    end.x = tgt.x + s * size / xf;
    // The round's centre lies at the end's X and the start's Z, one size from each, so the arc is
    // tangent to both the Z feed and the following X move.
    centre = {path(end).x, 0, start.z};
  } else {
    const double dx = tgt.x - pos.x;
    const double d = dx >= 0 ? 1 : -1;
    const double length = std::fabs(dx) * xf;
    if (size > length + 1e-9) problem(problems::cornerTooBig(round, size, length, true));
    start.x = tgt.x - d * size / xf;
    end.z = tgt.z + s * size;
    centre = {path(start).x, 0, end.z};
  }
  pts.clear();
  pts.push_back(path(pos));
  pts.push_back(path(start));
  addMove(false, 1, start);
  const Point a = path(start), b = path(end);
  pts.clear();
  pts.push_back(a);
  int mode = 1;
  if (round) {
    // Angles from +Z toward +X in path space; the short way round.
    const double a0 = portableAtan2(a.x - centre.x, a.z - centre.z);
    const double a1 = portableAtan2(b.x - centre.x, b.z - centre.z);
    double sweep = a1 - a0;
    while (sweep > kPi) sweep -= 2 * kPi;
    while (sweep < -kPi) sweep += 2 * kPi;
    const double r = distance(a.x - centre.x, a.z - centre.z);
    for (int i = 1; i < 10; ++i) {
      const double ang = a0 + sweep * i / 10;
      pts.push_back({centre.x + r * portableSin(ang), 0, centre.z + r * portableCos(ang)});
    }
    // A positive sweep in these angles, from +Z toward +X, records the arc as G3.
    mode = sweep > 0 ? 3 : 2;
  }
  pts.push_back(b);
  addMove(false, mode, end);
  pos = end;
  return true;
}

namespace {

Point minus(const Point& a, const Point& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Point plus(const Point& a, const Point& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Point times(const Point& a, double k) { return {a.x * k, a.y * k, a.z * k}; }
double dot(const Point& a, const Point& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
double norm(const Point& a) { return std::sqrt(dot(a, a)); }

// The move a comma corner turns into: the next block that moves, read ahead without running it.
struct NextMove {
  enum class Kind { None, Straight, Arc } kind = Kind::None;
  Pos tgt;
};

// Reads the lines after the executing one, as the control reads ahead to cut a comma corner.
// Blocks without axis words (M8, F.005) are passed over; a call, return, end, cycle, dwell or
// reference move comes first means there is no move to turn into.
NextMove moveAfter(const Interpreter& it, const Pos& from) {
  NextMove next;
  // The variables, mode and absolute flag are copies, so reading ahead leaves the real run
  // untouched. The search stops at an O line, at a malformed block or after kCornerLookahead
  // lines, and it skips closed-outline lines.
  Variables vars = it.vars;
  int mode = it.st.mode;
  bool abs = it.st.abs;
  const int last = std::min(it.lineCount(), it.ln + 1 + kCornerLookahead);
  for (int line = it.ln + 1; line < last; ++line) {
    const size_t i = static_cast<size_t>(line);
    if (it.isOLine[i]) break;
    if (it.closedLine[i]) continue;
    std::optional<std::string> code = blockCode(it.lines[i], it.set.bdel != 0);
    if (!code) continue;
    BlockRead read = readCode(*code, vars, it.in.unit);
    if (read.kind == BlockKind::Skipped) continue;
    if (read.kind == BlockKind::Malformed) break;
    BlockWords bw;
    bw.block = std::move(read.block);
    bw.index();
    for (double m : {2.0, 30.0, 97.0, 98.0, 99.0})
      if (bw.hasM(m)) return next;
    for (int g : {4, 28, 30, 50})
      if (bw.hasG(g)) return next;
    if (it.lathe) {
      for (int g : {70, 71, 72, 73, 74, 75, 76, 92, 94})
        if (bw.hasG(g)) return next;
      if (bw.hasG(90) && bw.hasAxis()) return next;  // a box cycle
    }
    // Only whole G0 to G3 values update the copied mode. A G91 in the same block makes its X, Y
    // and Z incremental from the corner target.
    for (const Word& w : bw.block.words)
      if (w.letter == 'G' && (w.value == 0 || w.value == 1 || w.value == 2 || w.value == 3))
        mode = static_cast<int>(w.value);
    if (bw.hasG(90)) abs = true;
    if (bw.hasG(91)) abs = false;
    if (!bw.hasAxis()) continue;
    Pos t = from;
    if (bw.has('X')) t.x = abs ? bw.value('X') : from.x + bw.value('X');
    if (bw.has('Z')) t.z = abs ? bw.value('Z') : from.z + bw.value('Z');
    if (it.lathe) {
      if (bw.has('U')) t.x = from.x + bw.value('U');
      if (bw.has('W')) t.z = from.z + bw.value('W');
    } else if (bw.has('Y')) {
      t.y = abs ? bw.value('Y') : from.y + bw.value('Y');
    }
    next.kind = mode == 2 || mode == 3 ? NextMove::Kind::Arc : NextMove::Kind::Straight;
    next.tgt = t;
    return next;
  }
  return next;
}

}  // namespace

// ",C" and ",R": a chamfer or round between this straight feed and the next straight move,
// whatever their directions. ",C" cuts the corner that far back along both moves; ",R" rounds
// it with an arc tangent to both. Where both moves run along an axis this is the same corner
// as the C and R words above, turned the way the next move goes.
bool Interpreter::commaCorner(const Pos& tgt) {
  // The turn is measured in path space from u1 and u2, the unit directions of this move and the
  // next. A skip raises a problem and returns false, so the block still runs as a plain move; a
  // zero-length first move fails without a problem.
  const Word& w = *bw.commaCorner();
  const bool round = w.letter == 'R';
  const double size = std::fabs(w.value);
  if (!(size > 0) || !std::isfinite(size)) return false;
  auto skip = [&](problems::CornerSkip why) {
    problem(problems::cornerNotDrawn(round, size, why));
    return false;
  };
  if (st.mode != 1 || st.th != 0) return skip(problems::CornerSkip::NotLineFeed);
  const Point p0 = path(pos), p1 = path(tgt);
  const double len1 = norm(minus(p1, p0));
  if (!(len1 > 1e-9)) return false;
  const NextMove next = moveAfter(*this, tgt);
  if (next.kind == NextMove::Kind::None) return skip(problems::CornerSkip::NoNextMove);
  if (next.kind == NextMove::Kind::Arc) return skip(problems::CornerSkip::NextArc);
  const Point p2 = path(next.tgt);
  const double len2 = norm(minus(p2, p1));
  if (!(len2 > 1e-9)) return skip(problems::CornerSkip::NoTurn);
  const Point u1 = times(minus(p1, p0), 1 / len1), u2 = times(minus(p2, p1), 1 / len2);
  const double cosTurn = std::clamp(dot(u1, u2), -1.0, 1.0);
  const Point across = minus(u2, times(u1, cosTurn));  // toward the inside of the turn, length sin(turn)
  const double sinTurn = norm(across);
  if (!(sinTurn > 1e-9)) return skip(problems::CornerSkip::NoTurn);
  // A round tangent to both moves starts r·tan(turn/2) before the corner: r itself at 90°.
  const double back = round ? size * sinTurn / (1 + cosTurn) : size;
  // This is the same per-side flag that corner() passes for an X-only move, so the oversize
  // message reads the same way.
  const bool perSide = lathe && (bw.has('X') || bw.has('U')) && !(bw.has('Z') || bw.has('W'));
  if (back > len1 + 1e-9) problem(problems::cornerTooBig(round, size, len1, perSide));
  const Point a = minus(p1, times(u1, back)), b = plus(p1, times(u2, back));
  pts.clear();
  pts.push_back(p0);
  pts.push_back(a);
  addMove(false, 1, program(a));
  pts.clear();
  pts.push_back(a);
  int mode = 1;
  if (round) {
    const Point n = times(across, 1 / sinTurn);
    // The centre lies size from a toward the inside of the turn; the arc points start at a and
    // sweep the turn angle to b.
    const Point centre = plus(a, times(n, size));
    const double turn = portableAtan2(sinTurn, cosTurn);
    for (int i = 1; i < 10; ++i) {
      const double ang = turn * i / 10;
      pts.push_back(
          plus(centre, plus(times(n, -size * portableCos(ang)), times(u1, size * portableSin(ang)))));
    }
    // Counter-clockwise is a turn from +Z toward +X on the lathe, from +X toward +Y on the mill.
    const double side = lathe ? u1.z * u2.x - u1.x * u2.z : u1.x * u2.y - u1.y * u2.x;
    mode = side > 0 ? 3 : 2;
  }
  pts.push_back(b);
  addMove(false, mode, program(b));
  pos = program(b);
  // pos is the end of the corner, but cornerPoint keeps the programmed corner so the next block's
  // relative words measure from it.
  cornerPoint = tgt;
  return true;
}

// G0 is recorded as a rapid of mode 0; a feed is recorded as mode 32 when th is set, else as mode
// 1.
void Interpreter::straight(const Pos& tgt) {
  pts.clear();
  pts.push_back(path(pos));
  pts.push_back(path(tgt));
  const bool rapid = st.mode == 0;
  addMove(rapid, rapid ? 0 : (st.th ? 32 : 1), tgt);
  pos = tgt;
}

namespace {

// Plane coordinates of a path point: first axis, second axis, third axis.
struct PlanePt {
  double a = 0, b = 0, t = 0;
};

// G17 maps X, Y, Z; G19 maps Y, Z, X; any other plane, including the lathe's G18, maps Z, X, Y.
// fromPlane undoes the mapping: in G18 the point (1, 2, 3) becomes a 3, b 1, t 2, and converts
// back to (1, 2, 3).
PlanePt toPlane(int plane, const Point& p) {
  if (plane == 17) return {p.x, p.y, p.z};
  if (plane == 19) return {p.y, p.z, p.x};
  return {p.z, p.x, p.y};
}

Point fromPlane(int plane, const PlanePt& q) {
  if (plane == 17) return {q.a, q.b, q.t};
  if (plane == 19) return {q.t, q.a, q.b};
  return {q.b, q.t, q.a};
}

}  // namespace

void Interpreter::arc(const Pos& tgt) {
  const int plane = lathe ? 18 : st.plane;
  const char ca = plane == 17 ? 'I' : plane == 19 ? 'J' : 'K';
  const char cb = plane == 17 ? 'J' : plane == 19 ? 'K' : 'I';
  bool ccw = st.mode == 3;
  if (lathe && set.arcRev) ccw = !ccw;
  const PlanePt s = toPlane(plane, path(pos));
  const PlanePt e = toPlane(plane, path(tgt));
  double centreA = 0, centreB = 0, radius = 0;
  if (bw.has('R')) {
    const double da = e.a - s.a, db = e.b - s.b;
    const double chord = std::sqrt(da * da + db * db);
    if (!(chord >= 1e-9)) {
      problem(problems::arcSameEnds());
      return;
    }
    const double r = bw.value('R');
    radius = std::fabs(r);
    const double h2 = r * r - chord * chord / 4;
    const double slack = length(kArcChordSlack);
    // The slack lets R fall a little short of half the chord; the square root below is clamped at
    // zero for that case.
    if (!(h2 >= -slack * slack)) {
      problem(problems::arcRadiusTooSmall());
      return;
    }
    double h = std::sqrt(std::max(0.0, h2));
    // The centre sits left of the chord for a counter-clockwise arc and right for a clockwise one;
    // a negative R moves it to the other side, giving the arc longer than a half circle.
    if (!ccw) h = -h;
    if (r < 0) h = -h;
    centreA = (s.a + e.a) / 2 + h * (-db / chord);
    centreB = (s.b + e.b) / 2 + h * (da / chord);
  } else {
    if (!bw.has(ca) && !bw.has(cb)) {
      problem(problems::arcWordsMissing(st.mode, ca, cb));
      return;
    }
    // I, J and K are offsets from the start, a missing one counts as 0, and the radius is taken
    // from the start point.
    centreA = s.a + (bw.has(ca) ? bw.value(ca) : 0);
    centreB = s.b + (bw.has(cb) ? bw.value(cb) : 0);
    radius = distance(s.a - centreA, s.b - centreB);
  }
  const double endRadius = distance(e.a - centreA, e.b - centreB);
  // The end may miss the circle by the larger of the floor length and 1% of the radius before a
  // problem is raised.
  if (std::fabs(endRadius - radius) > std::max(length(kArcEndFloor), 0.01 * radius))
    problem(problems::arcRadiusMismatch(radius, endRadius));
  const double a0 = portableAtan2(s.b - centreB, s.a - centreA) * 180 / kPi;
  const double a1 = portableAtan2(e.b - centreB, e.a - centreA) * 180 / kPi;
  double sweep = a1 - a0;
  // A non-finite sweep drops the block with no move and no problem.
  if (!std::isfinite(sweep)) return;
  // Counter-clockwise sweeps land in (0, 360] and clockwise ones in [-360, 0), so an identical
  // start and end give a full circle.
  if (ccw)
    while (sweep <= 1e-9) sweep += 360;
  else
    while (sweep >= -1e-9) sweep -= 360;
  // A quarter arc computed as 90.0000000001° still gets 60 segments, not 61.
  const int n = std::max(8, static_cast<int>(std::ceil(std::fabs(sweep) / 1.5 - 1e-9)));
  pts.clear();
  // The third axis moves linearly with the angle, giving a helix when it changes; a full circle
  // gets 240 segments and a 5° arc the minimum of 8.
  for (int i = 0; i < n; ++i) {
    const double ang = (a0 + sweep * i / n) * kPi / 180;
    const PlanePt q{centreA + radius * portableCos(ang), centreB + radius * portableSin(ang),
                    s.t + (e.t - s.t) * i / n};
    pts.push_back(fromPlane(plane, q));
  }
  // The first point is replaced and the exact target appended, so rounding in sin and cos leaves
  // no gap at either end.
  pts.front() = path(pos);
  pts.push_back(path(tgt));
  addMove(false, st.mode, tgt);
  pos = tgt;
}

}  // namespace tvx
