/*
 * Turns drawing text into typed dimensions, and typed step rows into a lathe profile and G-code.
 * PDF text (pdfDimensions, which places each item through the page transform) and OCR words
 * (keepWords, then ocrDimensions) both go through readDimensions. readDimensions normalizes the
 * text and removes chamfers, diameters, radii and plain lengths with regexes, blanking each match
 * before the next pattern runs. The user fills a Blueprint's rows from those dimensions (useDim,
 * guessSteps). stepProfile turns the rows into a Profile of drawing points, G1/G2/G3 moves and
 * messages, which summarize, fitStock and writeProgram then read. Messages stay as Msg codes until
 * msgText renders them in the current unit.
 */
#include "designer/blueprint.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <numbers>
#include <regex>

namespace tvx::bp {
namespace {

// Stand-ins for the signs the patterns look for, so that they are one byte each.
constexpr char kDia = '\x01';
constexpr char kDeg = '\x02';
constexpr char kPlusMinus = '\x03';

// Rounds to four decimals: 12.34567 becomes 12.3457, so equal numbers read from different texts
// compare equal later.
double round4(double v) { return std::round(v * 1e4) / 1e4; }

std::string num(double v, Unit unit) { return programNumber(v, unit); }

// substr from 0 never throws, so a head longer than s simply compares unequal.
bool startsWith(std::string_view s, std::string_view head) { return s.substr(0, head.size()) == head; }

// The text upper-cased, signs folded to one spelling, inch marks gone, between blanks.
std::string normalized(std::string_view text) {
  struct Swap {
    std::string_view from, to;
  };
  // At each position the multi-byte signs are tried first, and the first match in table order
  // wins.
  static const Swap swaps[] = {
      {"\xC3\xB8", {&kDia, 1}},        // ø
      {"\xC3\x98", {&kDia, 1}},        // Ø
      {"\xE2\x8C\x80", {&kDia, 1}},    // ⌀
      {"\xE2\x88\x85", {&kDia, 1}},    // ∅
      {"\xCE\xA6", {&kDia, 1}},        // Φ
      {"\xCF\x86", {&kDia, 1}},        // φ
      {"\xC3\x97", "X"},               // ×
      {"\xE2\x80\xB3", ""},            // ″
      {"\xE2\x80\x9D", ""},            // ”
      {"\xC2\xBA", {&kDeg, 1}},        // º
      {"\xC2\xB0", {&kDeg, 1}},        // °
      {"\xC2\xB1", {&kPlusMinus, 1}},  // ±
  };
  // The blank at each end gives every pattern a non-digit, non-letter character to match before
  // and after, so rules that require a preceding character, such as TVX_LEAD or [^A-Z], also work
  // at the very start of the text.
  std::string out = " ";
  for (size_t i = 0; i < text.size();) {
    bool swapped = false;
    for (const Swap& s : swaps) {
      if (startsWith(text.substr(i), s.from)) {
        out += s.to;
        i += s.from.size();
        swapped = true;
        break;
      }
    }
    if (swapped) continue;
    const char c = text[i++];
    // Straight double quotes are dropped, and an asterisk is read as a multiplication sign.
    if (c == '"') continue;
    if (c == '*') {
      out += 'X';
      continue;
    }
    // Only ASCII letters change. Bytes of multi-byte characters not in the table pass through
    // unchanged, since as char they fall outside 'a'..'z'.
    out += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  }
  out += ' ';
  // Runs after upper-casing, so "%%c" is caught too. For example, "%%C12" becomes the one-byte
  // diameter sign followed by "12". The search resumes at the same index because the string has
  // just shrunk by two.
  for (size_t at = out.find("%%C"); at != std::string::npos; at = out.find("%%C", at)) {
    out[at] = kDia;
    out.erase(at + 1, 2);
  }
  return out;
}

// A number read whole: digits with an optional decimal part, or a decimal part alone.
#define TVX_NUM R"((\d+(?:\.\d+)?|\.\d+))"
// Not the start of a longer number (the character before a number is matched by the pattern).
#define TVX_LEAD R"([^\d./])"
// Not followed by more of a number or by a fraction's slash.
#define TVX_WHOLE R"((?!\d|\.\d|/\d))"

// Lookup compares pointers, not text, so two separate literals with equal text each get their own
// compiled pattern. Each thread builds its own cache.
const std::regex& re(const char* pattern) {
  // Patterns are compiled once per program; each call site passes its own literal.
  static thread_local std::vector<std::pair<const char*, std::regex>> cache;
  for (auto& [p, r] : cache)
    if (p == pattern) return r;
  cache.emplace_back(pattern, std::regex(pattern, std::regex::ECMAScript | std::regex::optimize));
  return cache.back().second;
}

// Each match of the pattern gives the number in group `group` as one dimension (when above
// 0) and is blanked out, so later patterns do not see it.
void take(std::string& text, const std::regex& pattern, int group, DimKind kind, std::vector<Dim>& out) {
  std::smatch m;
  // Each search restarts from the front. Blanking with spaces keeps every length and position, and
  // it removes the digits, so the same text cannot match again and the loop ends.
  while (std::regex_search(text, m, pattern)) {
    // A value that rounds to 0, such as "0", is still blanked but never recorded.
    const double v = round4(std::strtod(m.str(group).c_str(), nullptr));
    if (v > 0) out.push_back({kind, v});
    const size_t at = static_cast<size_t>(m.position(0)), n = static_cast<size_t>(m.length(0));
    text.replace(at, n, std::string(n, ' '));
  }
}

// Builds the text, an optional OCR warning, then each dimension as its label and number, separated
// by commas.
std::string titleOf(const std::string& text, const std::vector<Dim>& dims, bool ocr, Unit unit) {
  std::string out = text + (ocr ? " (read by OCR – check it)" : "") + " – click to use ";
  for (size_t i = 0; i < dims.size(); ++i) {
    if (i) out += ", ";
    out += std::string(kindLabel(dims[i].kind)) + " " + num(dims[i].value, unit);
  }
  return out;
}

// The smallest box holding both. This assumes each box has x0 <= x1 and y0 <= y1.
Box unite(const Box& a, const Box& b) {
  return {std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
}

// Each byte is cast to unsigned char before isspace, as the standard requires for bytes above
// 0x7F.
std::string trimmed(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
  return std::string(s.substr(b, e - b));
}

// Counts every byte that is not a UTF-8 continuation byte (10xxxxxx). For example, "Ø12" is 4
// bytes but 3 code points.
size_t codePoints(std::string_view s) {
  size_t n = 0;
  for (char c : s)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
  return n;
}

// A text item that is only a diameter sign or "R": it belongs to the number after it.
bool loneSign(const std::string& str) {
  // normalized wraps the text in blanks, hence the comparison with " sign ".
  const std::string t = normalized(trimmed(str));
  return t == std::string(" ") + kDia + " " || t == " R ";
}

const char* const kHint =
    "Click a box in the table below, then click a number here or on the drawing to fill it in.";

void addHit(PageDims& out, const std::string& text, const Box& box, bool ocr, Unit unit) {
  // Text with no dimension is dropped. Otherwise its dimensions join the page-wide list and one
  // clickable hit with its box and title.
  std::vector<Dim> dims = readDimensions(text);
  if (dims.empty()) return;
  out.dims.insert(out.dims.end(), dims.begin(), dims.end());
  out.hits.push_back({text, box, dims, titleOf(text, dims, ocr, unit)});
}

// A step box's number: the whole trimmed text, or nothing.
std::optional<double> rowNumber(const std::string& text) {
  const std::string t = trimmed(text);
  if (t.empty()) return std::nullopt;
  char* end = nullptr;
  const double v = std::strtod(t.c_str(), &end);
  // The end check rejects trailing text ("12mm" gives nothing, " 12.5 " gives 12.5), and isfinite
  // rejects the "inf" and "nan" that strtod accepts.
  if (end != t.c_str() + t.size() || !std::isfinite(v)) return std::nullopt;
  return v;
}

bool positive(const std::string& text) {
  const auto v = rowNumber(text);
  return v && *v > 0;
}

// Rounds up to a multiple of `step`, a value already on one staying.
double ceilTo(double v, double step) { return std::ceil(v / step - 1e-9) * step; }

}  // namespace

// ---- Dimensions ----

const char* kindName(DimKind kind) {
  // These short names and kindOf form a round trip. An enum value outside the four kinds falls
  // back to "len".
  switch (kind) {
    case DimKind::Dia:
      return "dia";
    case DimKind::Len:
      return "len";
    case DimKind::Rad:
      return "rad";
    case DimKind::Ch:
      return "ch";
  }
  return "len";
}

// Returns nothing for a name that is not one of the four.
std::optional<DimKind> kindOf(std::string_view name) {
  for (DimKind k : {DimKind::Dia, DimKind::Len, DimKind::Rad, DimKind::Ch})
    if (name == kindName(k)) return k;
  return std::nullopt;
}

// The user-facing labels used in hit titles.
const char* kindLabel(DimKind kind) {
  switch (kind) {
    case DimKind::Dia:
      return "Ø";
    case DimKind::Len:
      return "length";
    case DimKind::Rad:
      return "R";
    case DimKind::Ch:
      return "chamfer";
  }
  return "length";
}

std::vector<Dim> readDimensions(std::string_view raw) {
  std::string t = normalized(raw);
  // Title blocks, dates and tolerances.
  if (std::regex_search(t, re(R"(\d+/\d+/\d+|SCALE|DATE|DWG|\+/-|\x03)")) ||
      std::regex_search(t, re(R"([^A-Z]REV(?![A-Z]))")))
    return {};
  std::vector<Dim> out;
  // Chamfers go first so that neither the size nor the 45 is later taken as a length. " 1.5 X 45°
  // (2) " gives a chamfer of 1.5, with the optional counts before or after blanked along with it.
  take(t, re(R"((?:\(\d+\)\s*|)" TVX_LEAD R"()?)" TVX_NUM R"(\s*X\s*45(?!\d)\s*\x02?(?:\s*\(\d+\))?)"), 1,
       DimKind::Ch, out);
  // A C before the size, not preceded by a letter: " C.5 " gives a chamfer of 0.5.
  take(t, re(R"([^A-Z]C)" TVX_NUM R"((?![\d.]))"), 1, DimKind::Ch, out);
  // A sign followed by a number: "Ø 12.5" gives a diameter of 12.5. TVX_WHOLE stops a partial read
  // of "12/3" or "12.5.1".
  take(t, re(R"(\x01\s*)" TVX_NUM TVX_WHOLE), 1, DimKind::Dia, out);
  // A number followed by DIA or the sign: "12 DIA" gives a diameter of 12.
  take(t, re(TVX_LEAD TVX_NUM R"(\s*(?:DIA(?![A-Z])|\x01))"), 1, DimKind::Dia, out);
  // R followed by a number, not preceded by a letter: " R3 " gives a radius of 3.
  take(t, re(R"([^A-Z]R\s?)" TVX_NUM R"((?:\.\d+)?(?![\d/]))"), 1, DimKind::Rad, out);
  // Plain lengths only when no word of the notes is left; angles are not lengths.
  t = std::regex_replace(t, re(R"(([^A-Z])(?:TYP|NOM|REF|OAL|FACE|MAX|MIN|BSC|THRU)(?![A-Z]))"), "$1 ");
  // The class leaves out R and X, which survive as parts of the earlier notations. Any other run
  // of three letters means the text is prose: " 25 " gives a length of 25, while " 25 HOLES "
  // gives none. A number followed by the degree sign is never taken.
  if (!std::regex_search(t, re(R"([A-QS-WYZ]{3,})")))
    take(t, re(TVX_LEAD TVX_NUM R"((?!\d|/|\.\d|\s*\x02))"), 1, DimKind::Len, out);
  return out;
}

// A diameter of 12 renders as "Ø" plus the formatted 12. A chamfer renders as the size followed by
// "× 45°".
std::string chipText(const Dim& d, Unit unit) {
  const std::string v = num(d.value, unit);
  switch (d.kind) {
    case DimKind::Dia:
      return "Ø" + v;
    case DimKind::Rad:
      return "R" + v;
    case DimKind::Ch:
      return v + " × 45°";
    case DimKind::Len:
      break;
  }
  return v;
}

// Distinct values of one kind, smallest first. Exact duplicates collapse, which relies on the
// rounding done when the values were read.
std::vector<double> groupValues(const std::vector<Dim>& dims, DimKind kind) {
  std::vector<double> out;
  for (const Dim& d : dims)
    if (d.kind == kind) out.push_back(d.value);
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

bool ignored(const Box& box, const std::vector<Box>& areas) {
  // A box counts as ignored when its centre lies in an area. The area's corners may come in either
  // order.
  const double cx = (box.x0 + box.x1) / 2, cy = (box.y0 + box.y1) / 2;
  for (const Box& a : areas) {
    if (cx >= std::min(a.x0, a.x1) && cx <= std::max(a.x0, a.x1) && cy >= std::min(a.y0, a.y1) &&
        cy <= std::max(a.y0, a.y1))
      return true;
  }
  return false;
}

// ---- A PDF page's text ----

Transform multiply(const Transform& m1, const Transform& m2) {
  // Six-number affine matrices [a b c d e f] mapping (x, y) to (a x + c y + e, b x + d y + f). The
  // result applies m2 first and then m1.
  return {m1[0] * m2[0] + m1[2] * m2[1],         m1[1] * m2[0] + m1[3] * m2[1],
          m1[0] * m2[2] + m1[2] * m2[3],         m1[1] * m2[2] + m1[3] * m2[3],
          m1[0] * m2[4] + m1[2] * m2[5] + m1[4], m1[1] * m2[4] + m1[3] * m2[5] + m1[5]};
}

PlacedText placeText(const TextItem& item, const Transform& view, double scale) {
  // The item's own transform is applied first, then the page view.
  const Transform m = multiply(view, item.transform);
  // The first column gives the baseline direction, and its length is the fallback height.
  const double ul = std::hypot(m[0], m[1]);
  const double ux = ul > 0 ? m[0] / ul : 1, uy = ul > 0 ? m[1] / ul : 0;
  const double side = std::hypot(m[2], m[3]);
  const double height = side > 0 ? side : ul;
  // Without a positive width, each code point is taken as 0.6 of the height wide: 3 characters at
  // height 10 give 18.
  const double width = item.width && *item.width > 0
                           ? *item.width * scale
                           : static_cast<double>(codePoints(item.str)) * height * .6;
  // Up the text: the second column, or square to the baseline when it is missing.
  const double vx = side > 0 ? m[2] / side * height : uy * height;
  const double vy = side > 0 ? m[3] / side * height : -ux * height;
  const double xs[4] = {m[4], m[4] + ux * width, m[4] + vx, m[4] + ux * width + vx};
  const double ys[4] = {m[5], m[5] + uy * width, m[5] + vy, m[5] + uy * width + vy};
  PlacedText out;
  // The box bounds all four corners of the possibly rotated text rectangle.
  out.box = {*std::min_element(xs, xs + 4), *std::min_element(ys, ys + 4), *std::max_element(xs, xs + 4),
             *std::max_element(ys, ys + 4)};
  const double deg = std::atan2(-m[1], m[0]) * 180 / std::numbers::pi;
  // The angle is rounded to the nearest quarter turn and wrapped into 0..270. For example, -90°
  // gives lround(-1) = -1, then (-1 % 4 + 4) % 4 = 3, which is 270.
  out.angle = ((static_cast<int>(std::lround(deg / 90)) % 4 + 4) % 4) * 90;
  return out;
}

PageDims pdfDimensions(const PdfPage& page, Unit unit) {
  PageDims out;
  struct Placed {
    std::string text;
    Box box;
  };
  std::vector<Placed> placed;
  double byAngle[4] = {0, 0, 0, 0}, all = 0;
  for (const TextItem& item : page.items) {
    // Blank items are skipped. Each angle's count is weighted by its number of code points.
    if (trimmed(item.str).empty()) continue;
    const PlacedText p = placeText(item, page.view, page.scale);
    const double n = static_cast<double>(codePoints(item.str));
    byAngle[p.angle / 90] += n;
    all += n;
    placed.push_back({item.str, p.box});
  }
  if (placed.empty()) {
    // A page with no text at all is left for OCR.
    out.needOcr = true;
    return out;
  }
  // Picks the strongest of 90, 180 and 270, with ties going to the lower angle.
  int best = 1;
  for (int k = 2; k < 4; ++k)
    if (byAngle[k] > byAngle[best]) best = k;
  // The page is turned only when that angle beats upright by 30% and holds over 40% of all
  // characters. For example, 100 characters with 30 upright and 60 at 90° gives turn 90, since 60
  // > 39 and 60 > 40.
  if (byAngle[best] > 1.3 * byAngle[0] && byAngle[best] > .4 * all) out.turn = best * 90;
  for (size_t i = 0; i < placed.size(); ++i) {
    Placed item = placed[i];
    // A lone sign absorbs the next item's text and box however far apart they are, and that item
    // is consumed.
    if (loneSign(item.text) && i + 1 < placed.size()) {
      ++i;
      item.text += placed[i].text;
      item.box = unite(item.box, placed[i].box);
    }
    // The ignore test uses the merged box.
    if (ignored(item.box, page.ignore)) continue;
    addHit(out, item.text, item.box, false, unit);
  }
  if (out.dims.empty())
    out.notes.push_back(
        "No dimension text was found on this page. The drawing may be a scan, or its text was saved as "
        "lines. "
        "Read the numbers off the drawing and type them below.");
  else
    out.notes.push_back(kHint);
  return out;
}

// ---- Recognised words ----

std::optional<std::string> cleanWord(std::string_view raw) {
  // Upper-cases ASCII only. Stray marks are then stripped from both ends, repeatedly, until none
  // is left.
  std::string t = trimmed(raw);
  for (char& c : t)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  static const std::string_view edges[] = {"-", "\xE2\x80\x93", "/", "|", "_"};
  for (bool cut = true; cut && !t.empty();) {
    cut = false;
    for (std::string_view e : edges) {
      if (t.size() >= e.size() && t.compare(0, e.size(), e) == 0) {
        t.erase(0, e.size());
        cut = true;
      }
      if (t.size() >= e.size() && t.compare(t.size() - e.size(), e.size(), e) == 0) {
        t.erase(t.size() - e.size());
        cut = true;
      }
    }
  }
  // A diameter sign the reader cannot know often comes out as a 2 or a 0.
  if (!t.empty() && (t[0] == '2' || t[0] == '0') && std::regex_match(t.substr(1), re(R"(\(\d*\.\d+\))")))
    t.erase(0, 1);
  // A word without a digit is never a dimension.
  if (std::none_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
  std::string plain = t;
  // The two-byte degree sign is removed only from the copy used for checks. The returned word
  // keeps it.
  for (size_t at = plain.find("\xC2\xB0"); at != std::string::npos; at = plain.find("\xC2\xB0"))
    plain.erase(at, 2);
  // A leading single-digit count such as "(2)" is dropped, and then only digits and dots are kept.
  // An empty remainder reads as 0 and fails the .01 floor.
  std::string digits = std::regex_replace(plain, re(R"(^\(\d\))"), "");
  digits.erase(std::remove_if(digits.begin(), digits.end(),
                              [](char c) { return !(c == '.' || (c >= '0' && c <= '9')); }),
               digits.end());
  if (!(std::strtod(digits.c_str(), nullptr) >= .01)) return std::nullopt;
  // Accepted shapes, for example: ".500", "(1.25)", "R.06" and "(2).03X45". Each of them needs a
  // decimal point, so a bare "12" is refused.
  if (!std::regex_match(
          plain, re(R"(\d{0,3}\.\d{1,4}|\(\d{0,3}\.\d{1,4}\)|R\d{0,2}\.\d{1,4}|(\(\d\))?\d?\.\d{1,4}X45)")))
    return std::nullopt;
  return t;
}

// Maps a box found on an image turned by `turn` back onto the upright page. Any other turn value
// leaves the box as it is.
Box boxToUpright(const Box& b, int turn, double w, double h) {
  switch (turn) {
    case 90:
      return {b.y0, h - b.x1, b.y1, h - b.x0};
    case 180:
      return {w - b.x1, h - b.y1, w - b.x0, h - b.y0};
    case 270:
      return {w - b.y1, b.x0, w - b.y0, b.x1};
    default:
      return b;
  }
}

// The inverse of boxToUpright: boxToUpright(turnBox(b, t, w, h), t, w, h) returns b for 90, 180,
// 270 and no turn.
Box turnBox(const Box& b, int turn, double w, double h) {
  switch (turn) {
    case 90:
      return {h - b.y1, b.x0, h - b.y0, b.x1};
    case 180:
      return {w - b.x1, h - b.y1, w - b.x0, h - b.y0};
    case 270:
      return {b.y0, w - b.x1, b.y1, w - b.x0};
    default:
      return b;
  }
}

std::vector<KeptWord> keepWords(const std::vector<OcrPass>& passes, double w, double h) {
  std::vector<KeptWord> all;
  for (const OcrPass& pass : passes)
    for (const OcrWord& word : pass.words)
      if (auto text = cleanWord(word.text))
        all.push_back({*text, boxToUpright(word.box, pass.turn, w, h), word.confidence + 100, pass.turn});
  // Highest score first. The stable sort keeps the pass order among equal scores.
  std::stable_sort(all.begin(), all.end(),
                   [](const KeptWord& a, const KeptWord& b) { return a.score > b.score; });
  const auto area = [](const Box& b) { return std::max(0.0, b.x1 - b.x0) * std::max(0.0, b.y1 - b.y0); };
  std::vector<KeptWord> kept;
  for (KeptWord& word : all) {
    const bool overlaps = std::any_of(kept.begin(), kept.end(), [&](const KeptWord& k) {
      const double iw = std::min(word.box.x1, k.box.x1) - std::max(word.box.x0, k.box.x0);
      const double ih = std::min(word.box.y1, k.box.y1) - std::max(word.box.y0, k.box.y0);
      // Greedy overlap removal: a word is dropped when it shares more than half of the smaller box
      // with a word already kept. Two 10×10 boxes overlapping by 6×10 = 60 > 50 keep only the
      // better one.
      return iw > 0 && ih > 0 && iw * ih > .5 * std::min(area(word.box), area(k.box));
    });
    if (!overlaps) kept.push_back(std::move(word));
  }
  return kept;
}

int ocrTurn(const std::vector<KeptWord>& words) {
  int upright = 0, right = 0, left = 0;
  for (const KeptWord& w : words) {
    // Only words that read as dimensions vote. A 180° pass counts as upright.
    if (readDimensions(w.text).empty()) continue;
    (w.turn == 90 ? right : w.turn == 270 ? left : upright) += 1;
  }
  const int best = right >= left ? 90 : 270;
  const int count = std::max(right, left);
  // At least 4 turned words, and more than 1.5 times the upright ones, are needed. Right 5, left
  // 2, upright 3 gives 90, since 5 > 4.5. Ties between right and left go to 90.
  return count >= 4 && count > 1.5 * upright ? best : 0;
}

PageDims ocrDimensions(const std::vector<KeptWord>& words, const std::vector<Box>& ignore, Unit unit) {
  PageDims out;
  for (const KeptWord& w : words)
    if (!ignored(w.box, ignore)) addHit(out, w.text, w.box, true, unit);
  // The turn is computed from every word, including words inside ignored areas.
  out.turn = ocrTurn(words);
  if (out.dims.empty()) {
    out.notes.push_back(
        "No numbers could be read on this drawing. Read them off the drawing and type them below.");
  } else {
    out.notes.push_back(kHint);
    out.notes.push_back("These were read like a scan – check each one against the drawing.");
  }
  return out;
}

// ---- The number reader's image ----

void cleanOcrImage(uint8_t* rgba, int w, int h) {
  // An empty or negative size leaves the image untouched.
  if (w <= 0 || h <= 0) return;
  const size_t width = static_cast<size_t>(w), n = width * static_cast<size_t>(h);
  // Every byte is written before it is read: no zero fill of a page-sized buffer.
  const std::unique_ptr<uint8_t[]> grey(new uint8_t[n]);
  uint8_t* g = grey.get();
  // Frame and dimension lines would be read as strings of ones and dashes.
  const int limit = std::max(40, static_cast<int>(std::lround(std::max(w, h) / 80.0)));
  for (int y = 0; y < h; ++y) {
    uint8_t* row = g + static_cast<size_t>(y) * width;
    const uint8_t* p = rgba + 4 * static_cast<size_t>(y) * width;
    for (int x = 0; x < w; ++x, p += 4)
      row[x] = static_cast<uint8_t>((30 * p[0] + 59 * p[1] + 11 * p[2] + 50) / 100);
    int start = -1;
    // x runs one past the row so that a dark run reaching the right edge is still closed and
    // measured.
    for (int x = 0; x <= w; ++x) {
      const bool dark = x < w && row[x] < 128;
      if (dark && start < 0) start = x;
      if (!dark && start >= 0) {
        if (x - start >= limit) std::fill(row + start, row + x, uint8_t{255});
        start = -1;
      }
    }
  }
  // Vertical runs are measured on the grey image after horizontal lines are whitened, so a
  // whitened line can split a vertical run in two.
  std::vector<int> start(width, -1);
  // As across the row, y runs one past the bottom to close runs touching the edge.
  for (int y = 0; y <= h; ++y) {
    for (int x = 0; x < w; ++x) {
      const bool dark = y < h && g[static_cast<size_t>(y) * width + static_cast<size_t>(x)] < 128;
      int& s = start[static_cast<size_t>(x)];
      if (dark && s < 0) s = y;
      if (!dark && s >= 0) {
        if (y - s >= limit)
          for (int k = s; k < y; ++k) g[static_cast<size_t>(k) * width + static_cast<size_t>(x)] = 255;
        s = -1;
      }
    }
  }
  // The darkest of 3 × 3, as a row pass and a column pass.
  const std::unique_ptr<uint8_t[]> across(new uint8_t[n]);
  // Taking the minimum widens dark strokes by one pixel on each side.
  for (int y = 0; y < h; ++y) {
    const uint8_t* row = g + static_cast<size_t>(y) * width;
    uint8_t* out = across.get() + static_cast<size_t>(y) * width;
    for (int x = 0; x < w; ++x) {
      uint8_t v = row[x];
      if (x > 0) v = std::min(v, row[x - 1]);
      if (x + 1 < w) v = std::min(v, row[x + 1]);
      out[x] = v;
    }
  }
  for (int y = 0; y < h; ++y) {
    const uint8_t* mid = across.get() + static_cast<size_t>(y) * width;
    // At the top and bottom edges the row itself stands in for the missing neighbour.
    const uint8_t* up = y > 0 ? mid - width : mid;
    const uint8_t* down = y + 1 < h ? mid + width : mid;
    uint8_t* out = rgba + 4 * static_cast<size_t>(y) * width;
    for (int x = 0; x < w; ++x) {
      const uint8_t v = std::min(mid[x], std::min(up[x], down[x]));
      // The result is written back into the caller's buffer as grey with full alpha.
      out[4 * x] = out[4 * x + 1] = out[4 * x + 2] = v;
      out[4 * x + 3] = 255;
    }
  }
}

// ---- Messages ----

std::string msgText(const Msg& m, Unit unit) {
  // Distances are carried in a and b as positive numbers. The alt flag means step-by-step lengths
  // for EnterLength and a radius for FrontSmaller.
  const std::string step = "Step " + std::to_string(m.n) + ": ";
  switch (m.kind) {
    case MsgKind::EnterDiameter:
      return step + "enter a diameter";
    case MsgKind::EnterLength:
      return step + "enter a " + (m.alt ? "length" : "distance from the face");
    case MsgKind::OutOfOrder:
      return step + "ends at " + num(m.a, unit) + " but the step before ends at " + num(m.b, unit) +
             " – distances from the face must keep getting bigger";
    case MsgKind::FrontSmaller:
      return step + "front " + (m.alt ? "radius" : "chamfer") + " made smaller to fit (" + num(m.a, unit) +
             ")";
    case MsgKind::GetsSmaller:
      return "Some steps get smaller toward the chuck – that is fine for the drawing, but G71 roughing needs "
             "diameters that only get bigger.";
    case MsgKind::ClickSizeBox:
      return "Click the size box (front edge or fillet) where this goes, then click the dimension again";
    case MsgKind::Added:
      return "Added " + std::to_string(m.n) + (m.n == 1 ? " step" : " steps") +
             " from the Ø dimensions, smallest first – check the order and fill in the lengths";
    case MsgKind::ImportFirst:
      return "Import a drawing first";
    case MsgKind::ScannerNoDia:
      return "The scanner can’t read the Ø sign, so it can’t tell which numbers are diameters – click a box "
             "below (OD, Bore…), then click its number on the drawing";
    case MsgKind::NoDiameters:
      return "No diameters (Ø) were found on this drawing – click a box below, then click its number on the "
             "drawing";
    case MsgKind::FillStepsFirst:
      return "Fill in the steps first";
    case MsgKind::NeedsBigger:
      return "G71 needs diameters that only get bigger toward the chuck – change the steps or program this "
             "part "
             "by hand";
    case MsgKind::SwitchToLathe:
      return "Switch Stock & Machine to Lathe first";
    case MsgKind::StockSet:
      return "Stock set to Ø" + num(m.a, unit) + " × " + num(m.b, unit) + " " +
             (unit == Unit::Millimetre ? "mm" : "in") + " (part + jaw grip + a little extra)";
    case MsgKind::ProgramInserted:
      return "G71 roughing + G70 finishing inserted – press ▶ Play to watch it";
  }
  return "";
}

// ---- Steps ----

namespace {

// The profile as it is built: the pen's place, the drawing points and the program moves.
struct Pen {
  // Every point and move is appended to this profile.
  Profile& p;
  // The current radius and Z, starting on the axis at the face.
  double r = 0, z = 0;

  void line(double r1, double z1) {
    // Zero-length moves are skipped, so no repeated point or empty G1 is emitted.
    if (std::abs(r1 - r) < 1e-12 && std::abs(z1 - z) < 1e-12) return;
    p.moves.push_back({1, r1, z1, 0});
    p.pts.push_back({r1, z1});
    r = r1;
    z = z1;
  }

  // A quarter arc about (cr, cz), counter-clockwise (G3) or clockwise (G2) with +Z to the
  // right and the radius up.
  void arc(double r1, double z1, double cr, double cz, bool ccw) {
    // Angles are measured from +Z toward +radius, which is why sin gives the radius and cos gives
    // Z below.
    double a0 = std::atan2(r - cr, z - cz), a1 = std::atan2(r1 - cr, z1 - cz);
    // Unwraps the end angle so that a counter-clockwise arc always runs through increasing angles.
    if (ccw && a1 < a0) a1 += 2 * std::numbers::pi;
    if (!ccw && a1 > a0) a1 -= 2 * std::numbers::pi;
    const double rad = std::hypot(r1 - cr, z1 - cz);
    // Eleven points inside the arc plus the end point draw it in 12 chords. The program gets a
    // single G2/G3 move with the radius.
    for (int k = 1; k < 12; ++k) {
      const double a = a0 + (a1 - a0) * k / 12;
      p.pts.push_back({cr + rad * std::sin(a), cz + rad * std::cos(a)});
    }
    p.pts.push_back({r1, z1});
    p.moves.push_back({ccw ? 3 : 2, r1, z1, rad});
    r = r1;
    z = z1;
  }
};

enum class Edge { None, Chamfer, Radius };

Edge edgeOf(const std::string& kind, const std::string& size) {
  // A size that is not a positive number means no edge, whatever the type says.
  if (!positive(size)) return Edge::None;
  return kind == "ch" ? Edge::Chamfer : kind == "r" ? Edge::Radius : Edge::None;
}

}  // namespace

Profile stepProfile(const Blueprint& bp, Unit /*unit*/) {
  Profile p;
  // Any mode other than "step", including an empty one, is read as cumulative.
  const bool cum = bp.mode != "step";
  const size_t n = bp.rows.size();
  std::vector<double> rad(n), end(n);
  bool bad = false;
  double previous = 0;
  for (size_t i = 0; i < n; ++i) {
    const Row& row = bp.rows[i];
    const int step = static_cast<int>(i + 1);
    const auto d = rowNumber(row.d), l = rowNumber(row.l);
    if (!(d && *d > 0)) {
      p.msgs.push_back({MsgKind::EnterDiameter, step});
      bad = true;
    }
    if (!(l && *l > 0)) {
      p.msgs.push_back({MsgKind::EnterLength, step, 0, 0, !cum});
      bad = true;
      // A row without a length keeps `previous` unchanged, so the next row is measured from the
      // last good end.
      continue;
    }
    // Z is negative toward the chuck. Cumulative lengths 10 and 25, or step lengths 10 and 15,
    // both give ends of -10 and -25.
    const double e = cum ? -*l : previous - *l;
    // Ends must strictly decrease.
    if (!(e < previous - 1e-9)) {
      p.msgs.push_back({MsgKind::OutOfOrder, step, -e, -previous});
      bad = true;
    }
    if (d) rad[i] = *d / 2;
    end[i] = e;
    previous = e;
  }
  // Any message stops the drawing: a profile with moves exists only for fully valid rows.
  if (bad || n == 0) return p;

  Pen pen{p};
  p.pts.push_back({0, 0});
  for (size_t i = 0; i < n; ++i) {
    const Row& row = bp.rows[i];
    // zs is where this step starts, and before is the radius of the step in front of it, or the
    // axis for the first step.
    const double r = rad[i], before = i ? rad[i - 1] : 0, zs = i ? end[i - 1] : 0, ze = end[i];
    const double rise = r - before;
    const Edge front = edgeOf(row.ft, row.fs);
    // A front edge is cut only where the step rises from the previous radius.
    if (front != Edge::None && rise > 0) {
      const double asked = *rowNumber(row.fs);
      // The size is limited by the rise and by 95% of the step's length. Asked 2, rise 1.5 and
      // length 10 give 1.5, plus a message.
      const double size = std::min({asked, rise, .95 * (zs - ze)});
      if (size < asked - 1e-12)
        p.msgs.push_back({MsgKind::FrontSmaller, static_cast<int>(i + 1), size, 0, front == Edge::Radius});
      pen.line(r - size, zs);
      if (front == Edge::Chamfer)
        pen.line(r, zs - size);
      else
        pen.arc(r, zs - size, r - size, zs - size, true);
    } else {
      pen.line(r, zs);
    }
    const Edge back = edgeOf(row.bt, row.bs);
    const bool last = i + 1 == n;
    // What is left of the step after the front edge.
    const double left = pen.z - ze;
    // A back edge is cut only before a larger step, or on the last step, where it turns down
    // toward the axis and is limited by the radius.
    if (back != Edge::None && !last && rad[i + 1] > r) {
      const double size = std::min({*rowNumber(row.bs), rad[i + 1] - r, .95 * left});
      pen.line(r, ze + size);
      if (back == Edge::Chamfer)
        pen.line(r + size, ze);
      else
        pen.arc(r + size, ze, r + size, ze + size, false);
    } else if (back != Edge::None && last) {
      const double size = std::min({*rowNumber(row.bs), r, .95 * left});
      pen.line(r, ze + size);
      if (back == Edge::Chamfer)
        pen.line(r - size, ze);
      else
        pen.arc(r - size, ze, r - size, ze + size, true);
    } else {
      pen.line(r, ze);
    }
    p.maxd = std::max(p.maxd, 2 * r);
    // A step equal in size to the one before also counts as not getting bigger.
    if (i > 0 && !(r > before)) p.smaller = true;
  }
  // The profile closes by returning to the axis at the back end.
  pen.line(0, end[n - 1]);
  p.len = -end[n - 1];
  if (p.smaller) p.msgs.push_back({MsgKind::GetsSmaller});
  return p;
}

Summary summarize(const Blueprint& bp, const Profile& p, const Settings& s, Unit unit) {
  Summary out;
  const std::string u = unit == Unit::Millimetre ? "mm" : "in";
  // The part line appears only when stepProfile produced moves.
  if (!p.moves.empty()) {
    const size_t n = bp.rows.size();
    out.part = "Finished part: " + std::to_string(n) + (n == 1 ? " step" : " steps") + " · largest Ø " +
               num(p.maxd, unit) + " " + u + " · length " + num(p.len, unit) + " " + u;
  }
  out.stock = "Stock now: Ø" + num(s.a, unit) + " × " + num(s.b, unit) + " " + u;
  for (const Msg& m : p.msgs) out.msgs.push_back(msgText(m, unit));
  return out;
}

Blueprint switchMode(Blueprint bp, const std::string& to, Unit unit) {
  // Anything but "step" means cumulative. Converting cumulative 10, 25 gives step 10, 15, and the
  // reverse.
  const std::string target = to == "step" ? "step" : "cum";
  if (target == bp.mode) return bp;
  double running = 0;
  for (Row& row : bp.rows) {
    const auto l = rowNumber(row.l);
    // Rows without a positive length are left as they are and do not move the running total.
    if (!(l && *l > 0)) continue;
    if (target == "step") {
      row.l = num(*l - running, unit);
      running = *l;
    } else {
      running += *l;
      row.l = num(running, unit);
    }
  }
  bp.mode = target;
  return bp;
}

Dim chooseDim(const std::vector<Dim>& dims, const std::optional<Focus>& focus) {
  // An empty list gives a default Dim. Otherwise the first dimension whose kind suits the focused
  // box is used, else the first of all.
  if (dims.empty()) return {};
  if (focus) {
    const std::string& b = focus->box;
    const auto first = [&](auto pred) -> const Dim* {
      auto it = std::find_if(dims.begin(), dims.end(), pred);
      return it == dims.end() ? nullptr : &*it;
    };
    const Dim* pick = nullptr;
    if (b == "d") pick = first([](const Dim& d) { return d.kind == DimKind::Dia; });
    if (b == "l") pick = first([](const Dim& d) { return d.kind == DimKind::Len; });
    if (b == "fs" || b == "bs" || b == "ft" || b == "bt")
      pick = first([](const Dim& d) { return d.kind == DimKind::Rad || d.kind == DimKind::Ch; });
    if (pick) return *pick;
  }
  return dims.front();
}

namespace {

// The order matters: nextBox walks the boxes in this order.
const char* const kBoxes[] = {"d", "l", "ft", "fs", "bt", "bs"};

bool validBox(const std::string& box) {
  return std::any_of(std::begin(kBoxes), std::end(kBoxes), [&](const char* b) { return box == b; });
}

// Any name not listed falls through to the back size. Callers pass only names checked by validBox,
// or "d" or "l".
std::string& field(Row& row, const std::string& box) {
  if (box == "d") return row.d;
  if (box == "l") return row.l;
  if (box == "ft") return row.ft;
  if (box == "fs") return row.fs;
  if (box == "bt") return row.bt;
  return row.bs;
}

// The number box after `from` that takes a value: diameter, length, and a size whose edge is set.
std::optional<Focus> nextBox(const Blueprint& bp, const Focus& from) {
  static const char* const numbers[] = {"d", "l", "fs", "bs"};
  int at = 0;
  while (at < 6 && from.box != kBoxes[at]) ++at;
  for (size_t r = static_cast<size_t>(from.row); r < bp.rows.size(); ++r) {
    for (const char* b : numbers) {
      int k = 0;
      while (std::string(kBoxes[k]) != b) ++k;
      // Boxes at or before the current one on its own row are passed over.
      if (r == static_cast<size_t>(from.row) && k <= at) continue;
      const Row& row = bp.rows[r];
      // A size box is skipped while its edge type is empty. From row 0's "l", with ft empty and bt
      // set, the next box is row 0's "bs".
      if ((std::string(b) == "fs" && row.ft.empty()) || (std::string(b) == "bs" && row.bt.empty())) continue;
      return Focus{static_cast<int>(r), b};
    }
  }
  return std::nullopt;
}

}  // namespace

FillResult useDim(Blueprint bp, const Dim& dim, const std::optional<Focus>& focus, Unit unit) {
  FillResult out;
  const bool edgeSize = dim.kind == DimKind::Rad || dim.kind == DimKind::Ch;
  Focus target;
  // A valid focus wins. Without one, an edge size cannot be placed, because the front and back
  // sizes are ambiguous.
  if (focus && focus->row >= 0 && static_cast<size_t>(focus->row) < bp.rows.size() && validBox(focus->box)) {
    target = *focus;
  } else if (edgeSize) {
    out.bp = std::move(bp);
    out.msg = Msg{MsgKind::ClickSizeBox};
    return out;
  } else {
    const bool dia = dim.kind == DimKind::Dia;
    size_t r = 0;
    while (r < bp.rows.size() && (dia ? positive(bp.rows[r].d) : !trimmed(bp.rows[r].l).empty())) ++r;
    if (r == bp.rows.size()) bp.rows.push_back({});
    target = {static_cast<int>(r), dia ? "d" : "l"};
  }
  Row& row = bp.rows[static_cast<size_t>(target.row)];
  const std::string value = num(dim.value, unit);
  const std::string kind = dim.kind == DimKind::Rad ? "r" : "ch";
  if (target.box == "fs" || target.box == "ft") {
    // Only a radius or a chamfer sets the edge type. A plain number put into an edge box leaves
    // the type unchanged.
    if (edgeSize) row.ft = kind;
    row.fs = value;
  } else if (target.box == "bs" || target.box == "bt") {
    if (edgeSize) row.bt = kind;
    row.bs = value;
  } else {
    field(row, target.box) = value;
  }
  out.done = true;
  out.filled = target;
  // The next box is looked up on the updated rows, so a type set just now counts.
  out.next = nextBox(bp, target);
  out.bp = std::move(bp);
  return out;
}

GuessResult guessSteps(Blueprint bp, const std::vector<Dim>& dims, bool drawing, bool ocr, Unit unit) {
  GuessResult out;
  const std::vector<double> dias = groupValues(dims, DimKind::Dia);
  if (dias.empty()) {
    // The message says whether there is no drawing, no diameter sign for the scanner, or no
    // diameters at all.
    out.msg = {!drawing ? MsgKind::ImportFirst : ocr ? MsgKind::ScannerNoDia : MsgKind::NoDiameters};
    out.bp = std::move(bp);
    return out;
  }
  // Replaces every row with one per distinct diameter, smallest first, with the lengths left
  // blank.
  bp.rows.clear();
  for (double d : dias) {
    Row row;
    row.d = num(d, unit);
    bp.rows.push_back(row);
  }
  out.done = true;
  out.msg = {MsgKind::Added, static_cast<int>(dias.size())};
  out.bp = std::move(bp);
  return out;
}

StockResult fitStock(const Profile& p, Settings s, Unit unit) {
  StockResult out;
  if (p.moves.empty()) {
    out.settings = std::move(s);
    out.msg = {MsgKind::FillStepsFirst};
    return out;
  }
  const bool mm = unit == Unit::Millimetre;
  s.type = "lathe";
  // The maximum diameter plus 3 mm is rounded up to a whole millimetre (24.2 gives 28), or plus
  // .125 in is rounded up to an eighth.
  s.a = mm ? ceilTo(p.maxd + 3, 1) : ceilTo(p.maxd + .125, .125);
  // s.b is the length plus s.jg plus 5 mm or .25 in, rounded to three decimals.
  s.b = std::round((p.len + s.jg + (mm ? 5 : .25)) * 1000) / 1000;
  // The following fields are only ever widened, never reduced.
  if (-s.z0 < s.b) s.z0 = -std::ceil(s.b + 2);
  if (s.xm < 1.5 * s.a) s.xm = std::ceil(2 * s.a);
  if (s.hx <= s.a) s.hx = std::ceil(s.a + (mm ? 25 : 1));
  out.ok = true;
  out.msg = {MsgKind::StockSet, 0, s.a, s.b};
  out.settings = std::move(s);
  return out;
}

ProgramResult writeProgram(const Profile& p, const Settings& s, Unit unit, bool editorEmpty) {
  ProgramResult out;
  if (p.moves.empty()) {
    out.msg = {MsgKind::FillStepsFirst};
    return out;
  }
  // Refuses when no moves exist, when a step does not get bigger, or when the settings are not for
  // a lathe, checked in that order.
  if (p.smaller) {
    out.msg = {MsgKind::NeedsBigger};
    return out;
  }
  if (!isLathe(s)) {
    out.msg = {MsgKind::SwitchToLathe};
    return out;
  }
  const bool mm = unit == Unit::Millimetre;
  const auto x = [&](double radius) { return "X" + num(2 * radius, unit); };
  const auto z = [&](double v) { return "Z" + num(v, unit); };
  // The clearance diameter is the larger of s.a and the part's maximum diameter, plus 2 mm or .1
  // in.
  const std::string clearX = "X" + num(std::max(s.a, p.maxd) + (mm ? 2 : .1), unit);
  const std::string clearZ = z(mm ? 2 : .1);
  std::vector<std::string>& L = out.lines;
  L.push_back("(BLUEPRINT PART – OD PROFILE)");
  L.push_back("(CHECK EVERY NUMBER AGAINST THE DRAWING)");
  // Setup and ending lines are added only when the editor is empty. Otherwise the block is
  // inserted among existing code.
  if (editorEmpty) {
    L.push_back(mm ? "G21" : "G20");
    L.push_back("G28 U0 W0");
    L.push_back("T0101 (OD ROUGH / FINISH)");
    L.push_back("G50 S" + std::to_string(std::llround(s.mx > 0 ? s.mx : 1300)));
    L.push_back(mm ? "G96 S150 M3" : "G96 S500 M3");
  }
  L.push_back("G0 " + clearX + " " + clearZ);
  L.push_back(mm ? "G71 U1.5 R.5" : "G71 U.06 R.02");
  L.push_back(mm ? "G71 P100 Q200 U.4 W.1 F.25" : "G71 P100 Q200 U.015 W.005 F.012");
  L.push_back("N100 G0 " + x(p.moves.front().r));
  L.push_back(std::string("G1 ") + z(0) + (mm ? " F.12" : " F.005"));
  std::string atX = x(p.moves.front().r), atZ = z(0);
  // The last move, back down to the axis, is left out. N200 leaves at the clearance diameter
  // instead.
  for (size_t i = 0; i + 1 < p.moves.size(); ++i) {
    const ProfileMove& m = p.moves[i];
    const std::string mx = x(m.r), mz = z(m.z);
    if (m.g == 1) {
      // Words are compared as formatted text, so a value that formats the same as the current one
      // is not repeated.
      if (mx == atX && mz == atZ) continue;
      std::string line = "G1";
      if (mx != atX) line += " " + mx;
      if (mz != atZ) line += " " + mz;
      L.push_back(line);
    } else {
      // With arcRev set, G2 and G3 swap (5 - 2 = 3).
      const int g = s.arcRev ? 5 - m.g : m.g;
      L.push_back("G" + std::to_string(g) + " " + mx + " " + mz + " R" + num(m.arcR, unit));
    }
    atX = mx;
    atZ = mz;
  }
  L.push_back("N200 G1 " + clearX);
  L.push_back("G70 P100 Q200");
  L.push_back("G0 " + clearX + " " + clearZ);
  if (editorEmpty) {
    L.push_back("M5");
    L.push_back("G28 U0 W0");
    L.push_back("M30");
  }
  out.ok = true;
  out.msg = {MsgKind::ProgramInserted};
  return out;
}

}  // namespace tvx::bp
