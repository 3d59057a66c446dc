/*
 * Turns each check problem into a fix: a tip, up to two buttons, and for some kinds a closure that
 * rewrites the program text. fixFor and runFix both call catalogue, which switches on the problem
 * kind to a builder that returns an Entry: the Fix shown to the user plus the Edit closures behind
 * its buttons. Each edit splits the text again, finds address words with codeWords (which ignores
 * comments through codeMask), and changes or inserts lines, then returns a FixOutcome with the
 * joined text and the changed line. The closures hold a view of context.text, so they must run
 * while that text is alive, as runFix does. previewChange compares the old text with the
 * upper-cased new text.
 */
#include "checks/fixes.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <set>

#include "checks/check_problems.h"
#include "engine/interp_problems.h"
#include "engine/lexer.h"
#include "engine/portable_math.h"

namespace tvx {
namespace {

// substr clamps its length, so a text shorter than the head compares unequal instead of throwing.
bool startsWith(std::string_view text, std::string_view head) { return text.substr(0, head.size()) == head; }

// Problems carry 0-based line indexes; messages show the 1-based number.
std::string lineNumber(int index) { return std::to_string(index + 1); }

// ---- Lines of the program -------------------------------------------------------------

std::vector<std::string> linesOf(std::string_view text) {
  // Owned copies, so an edit can change one line in place and join the whole list back into text.
  std::vector<std::string> lines;
  for (std::string_view l : splitLines(text)) lines.emplace_back(l);
  return lines;
}

std::string joinLines(const std::vector<std::string>& lines) {
  std::string text;
  for (size_t i = 0; i < lines.size(); ++i) {
    // The newline goes only between lines, so no newline is added after the last line.
    if (i) text += '\n';
    text += lines[i];
  }
  return text;
}

bool isBlankLine(std::string_view line) { return trimBlanks(line).empty(); }

bool isPercentLine(std::string_view line) {
  const std::string_view t = trimBlanks(line);
  // A line of only % signs and blanks counts, such as "%" or " %% "; a blank line does not,
  // because its trimmed text is empty.
  return !t.empty() && std::all_of(t.begin(), t.end(), [](char c) { return c == '%'; });
}

// ---- Words in the code part of a line ---------------------------------------------------

// The line with its comments blanked out (position for position), so a search never finds
// a word inside "( … )" or after ";" and an edit at a found position keeps the comments.
std::string codeMask(std::string_view line) {
  // The mask starts as a copy of the line and keeps its length, so any position found in the mask
  // is the same position in the line.
  std::string mask(line);
  bool inParen = false;
  for (size_t i = 0; i < mask.size(); ++i) {
    if (inParen) {
      if (mask[i] == ')') inParen = false;
      // The closing ')' is blanked too. A '(' inside a comment does not nest, so the first ')'
      // ends it; an unclosed '(' blanks the rest of the line.
      mask[i] = '\0';
    } else if (mask[i] == '(') {
      inParen = true;
      mask[i] = '\0';
    } else if (mask[i] == ';') {
      // Everything from the ';' to the end of the line is blanked, the ';' included.
      std::fill(mask.begin() + static_cast<std::ptrdiff_t>(i), mask.end(), '\0');
      break;
    }
  }
  return mask;
}

// One address word as written: its letter, where it starts and ends, and its value text.
struct WordAt {
  char letter = 0;      // upper case
  size_t at = 0;        // the letter
  // For "X -1.5", at is the X and valueAt is the '-', because the blanks after the letter are
  // skipped.
  size_t valueAt = 0;   // the first character of the value (after blanks)
  size_t end = 0;       // one past the value
  // Copied from the line rather than the mask. The two are the same here, because the mask only
  // blanks comment characters.
  std::string value;    // the value as written: "-1.5", "5", "#101", "[#1+2]"
  bool number = false;  // a plain signed number
};

// The words of the code part: a letter not after another letter or #, then blanks, then a
// signed number, a #variable or a bracketed expression.
std::vector<WordAt> codeWords(std::string_view line) {
  // The blanked characters are '\0', which is neither a letter nor a digit, so nothing in a
  // comment can start a word or count as a value.
  const std::string mask = codeMask(line);
  std::vector<WordAt> words;
  for (size_t i = 0; i < mask.size(); ++i) {
    if (!isLetter(mask[i])) continue;
    // A letter after a letter is never a word. So in "GOTO" the G has no value and is dropped, and
    // the O, T and O follow letters.
    if (i > 0 && (isLetter(mask[i - 1]) || mask[i - 1] == '#')) continue;
    size_t j = i + 1;
    while (j < mask.size() && isBlank(mask[j])) ++j;
    WordAt w;
    w.letter = upperChar(mask[i]);
    w.at = i;
    w.valueAt = j;
    size_t k = j;
    // A bracketed value runs to its matching ']', counting nested brackets. With no matching ']'
    // it takes the rest of the line.
    if (k < mask.size() && mask[k] == '[') {
      int depth = 0;
      for (; k < mask.size(); ++k) {
        if (mask[k] == '[') ++depth;
        if (mask[k] == ']' && --depth == 0) {
          ++k;
          break;
        }
      }
    } else if (k < mask.size() && mask[k] == '#') {
      // A # followed by its digits; a lone "#" still gives the one-character value "#".
      ++k;
      while (k < mask.size() && isDigit(mask[k])) ++k;
    } else {
      if (k < mask.size() && (mask[k] == '+' || mask[k] == '-')) ++k;
      const size_t digits = k;
      while (k < mask.size() && (isDigit(mask[k]) || mask[k] == '.')) ++k;
      // A letter with no digits after it ("X", "X-", "X.") gives no word. i is not moved, so the
      // scan goes on from the next character.
      if (k == digits || mask.substr(digits, k - digits) == ".") continue;
      w.number = true;
    }
    // A value was found, so the word is recorded; an empty value never reaches this point.
    if (k == j) continue;
    w.end = k;
    w.value = std::string(line.substr(j, k - j));
    words.push_back(w);
    // The scan resumes after the value. Letters inside a bracketed expression are never taken as
    // words of their own. For "G01 X-1.5 (CUT)": G "01" (ends at 3), X "-1.5" (ends at 9), and
    // nothing from the comment.
    i = k - 1;
  }
  return words;
}

// The whole-number value of a word written without a decimal point ("-1", "+5", "05").
std::optional<long> wholeValue(const WordAt& w) {
  // Values with a point ("X5."), #variables and brackets have no whole value.
  if (!w.number || w.value.find('.') != std::string::npos) return std::nullopt;
  std::string_view v = w.value;
  bool negative = false;
  if (v[0] == '+' || v[0] == '-') {
    negative = v[0] == '-';
    v.remove_prefix(1);
  }
  // A sign with no digits, or more than 12 digits, gives no value.
  if (v.empty() || v.size() > 12) return std::nullopt;
  // "-05" gives -5 and "+5" gives 5.
  const long n = static_cast<long>(digitsValue(v));
  return negative ? -n : n;
}

// True when any G word with a whole value passes the test. "G1.5" never passes, because wholeValue
// rejects values with a point.
bool holdsG(std::string_view line, const std::function<bool(long)>& test) {
  for (const WordAt& w : codeWords(line)) {
    if (w.letter != 'G') continue;
    const std::optional<long> g = wholeValue(w);
    if (g && test(*g)) return true;
  }
  return false;
}

// Any kind of value counts here, so "X#101" and "X[#1+2]" both hold X.
bool holdsLetter(std::string_view line, char letter) {
  for (const WordAt& w : codeWords(line))
    if (w.letter == letter) return true;
  return false;
}

// ---- Numbers written by fixes -------------------------------------------------------------

std::string withoutLeadingZero(std::string s) {
  // "0.025" becomes ".025"; other numbers are returned as they are.
  if (startsWith(s, "0.")) return s.substr(1);
  // "-0.025" becomes "-.025".
  if (startsWith(s, "-0.")) return "-" + s.substr(2);
  return s;
}

// A corner size: 3 decimals, no leading zero (".025").
std::string cornerNumber(double v) { return withoutLeadingZero(toFixed(v, 3)); }

// A plain number for a tip: up to 4 decimals, leading zero kept, no trailing point.
std::string tipNumber(double v) { return formatNumber(v, NumberStyle{4, true, WholeStyle::Bare}); }

// "1 line" and "3 lines"; 0 is also plural ("0 lines").
std::string plural(int n, const char* word) { return std::to_string(n) + " " + word + (n == 1 ? "" : "s"); }

// ---- The edits fixes make -----------------------------------------------------------------

FixOutcome edited(std::vector<std::string> lines, int line, std::string msg) {
  // line is the 0-based index the caller is pointed to after the edit.
  FixOutcome out;
  out.changed = true;
  out.text = joinLines(lines);
  out.msg = std::move(msg);
  out.line = line;
  return out;
}

FixOutcome unchanged(std::string msg) {
  // Only the message is set; the text is not filled in, and changed is not set to true.
  FixOutcome out;
  out.msg = std::move(msg);
  return out;
}

int clampLine(const std::vector<std::string>& lines, int ln) {
  // A negative index goes to the first line and an index past the end goes to the last line.
  return std::clamp(ln, 0, static_cast<int>(lines.size()) - 1);
}

FixOutcome insertAbove(std::string_view text, int ln, const std::vector<std::string>& add, std::string msg) {
  std::vector<std::string> lines = linesOf(text);
  // Because of the clamp, a line index past the end inserts above the last line, not after it.
  const int at = clampLine(lines, ln);
  lines.insert(lines.begin() + at, add.begin(), add.end());
  // The reported line is the first inserted line. The old line at that index moves down by the
  // number of lines added.
  return edited(std::move(lines), at, std::move(msg));
}

int lastNonBlank(const std::vector<std::string>& lines) {
  // Gives -1 when there are no lines or every line is blank.
  for (int i = static_cast<int>(lines.size()) - 1; i >= 0; --i)
    if (!isBlankLine(lines[static_cast<size_t>(i)])) return i;
  return -1;
}

// After the last non-blank line, or before it when `beforePercent` and it is a % line.
FixOutcome insertAtEnd(std::string_view text, const std::string& add, bool beforePercent, std::string msg) {
  std::vector<std::string> lines = linesOf(text);
  const int last = lastNonBlank(lines);
  int at = last + 1;
  // For lines "%", "O1", "M30", "%", "": last is 3. With beforePercent the new line goes at 3,
  // above the closing %; without it, at 4.
  if (last >= 0 && beforePercent && isPercentLine(lines[static_cast<size_t>(last)])) at = last;
  lines.insert(lines.begin() + at, add);
  return edited(std::move(lines), at, std::move(msg));
}

FixOutcome insertAtStart(std::string_view text, const std::string& add, std::string msg) {
  std::vector<std::string> lines = linesOf(text);
  int at = 0;
  while (at < static_cast<int>(lines.size()) && isBlankLine(lines[static_cast<size_t>(at)])) ++at;
  // If every line is blank, the addition goes at the very top.
  if (at == static_cast<int>(lines.size())) at = 0;
  lines.insert(lines.begin() + at, add);
  return edited(std::move(lines), at, std::move(msg));
}

// ---- The catalogue ------------------------------------------------------------------------

using Edit = std::function<FixOutcome()>;

// Pairs the Fix the user sees with the closures its buttons run. primary and secondary match the
// Fix's primary and secondary actions.
struct Entry {
  Fix fix;
  Edit primary;    // empty when the primary action opens a window or is absent
  Edit secondary;  // likewise
};

// An action whose button opens the named window, with an optional argument such as a program
// number.
FixAction opens(std::string label, std::string window, std::string arg = "") {
  return FixAction{std::move(label), std::move(window), std::move(arg)};
}

// An empty window name marks an action that runs the entry's Edit instead of opening a window.
FixAction edits(std::string label) { return FixAction{std::move(label), "", ""}; }

Entry tipOnly(std::string tip) { return Entry{Fix{std::move(tip), std::nullopt, std::nullopt}, {}, {}}; }

Entry tipAndWindow(std::string tip, std::string label, std::string window, std::string arg = "") {
  return Entry{
      Fix{std::move(tip), opens(std::move(label), std::move(window), std::move(arg)), std::nullopt}, {}, {}};
}

Entry tipAndEdit(std::string tip, std::string label, Edit edit) {
  return Entry{Fix{std::move(tip), edits(std::move(label)), std::nullopt}, std::move(edit), {}};
}

// The caller's split lines when it gave them: one split per run, not one per problem.
std::string lineOf(const FixContext& ctx, int ln) {
  // When the caller passed pre-split lines they are used; otherwise the text is split here. An
  // index out of range gives "", which holds no words.
  if (ctx.lines) {
    if (ln < 0 || ln >= static_cast<int>(ctx.lines->size())) return "";
    return std::string((*ctx.lines)[static_cast<size_t>(ln)]);
  }
  const std::vector<std::string_view> lines = splitLines(ctx.text);
  if (ln < 0 || ln >= static_cast<int>(lines.size())) return "";
  return std::string(lines[static_cast<size_t>(ln)]);
}

// A corner round or chamfer bigger than its move: the largest size that fits.
std::optional<Entry> cornerFix(const Problem& p, const FixContext& ctx) {
  // Only problems that carry corner data get this fix.
  if (!p.corner) return std::nullopt;
  const CornerData& c = *p.corner;
  const bool round = c.round;
  // The largest multiple of 0.005 that fits, counted in whole steps so 0.03 stays 0.03.
  const double steps = std::floor(c.len / 0.005 + 1e-6);
  // Example: len 0.03 gives 0.03/0.005, which floating point makes just under 6. The 1e-6 lifts it
  // to 6 steps, so the size is 0.030. len 0.0123 gives 2 steps, 0.010. Anything under 0.005 still
  // gives the 0.005 floor.
  const double size = std::max(0.005, steps * 0.005);
  const std::string letter = round ? "R" : "C";
  const std::string tip = std::string("The ") + (round ? "radius" : "chamfer") + " doesn’t fit in a " +
                          problems::cornerLengthText(c.len) + " move. Make it " + letter +
                          cornerNumber(size) +
                          " (or smaller) – or start the move further out so there is room for " +
                          problems::cornerSizeText(c.size) + ".";
  const int ln = p.ln;
  const std::string_view text = ctx.text;
  // The closure captures a view of ctx.text, not a copy. It is only valid while the caller's text
  // lives, which holds inside runFix.
  Edit edit = [text, ln, round, size, letter]() {
    std::vector<std::string> lines = linesOf(text);
    if (ln < 0 || ln >= static_cast<int>(lines.size()))
      return unchanged("Could not find the " + letter + " word on that line");
    std::string& line = lines[static_cast<size_t>(ln)];
    for (const WordAt& w : codeWords(line)) {
      const bool wanted = round ? w.letter == 'R' : (w.letter == 'C' || w.letter == 'I' || w.letter == 'K');
      if (!wanted || !w.number) continue;
      const std::string sign = w.value[0] == '-' ? "-" : "";
      // Only the value characters are replaced, so the letter, blanks and comments stay. The sign
      // is kept, so "K-.05" becomes "K-.025".
      line.replace(w.valueAt, w.end - w.valueAt, sign + cornerNumber(size));
      return edited(lines, ln, "Line " + lineNumber(ln) + " changed – ↶ Undo to put it back");
    }
    return unchanged("Could not find the " + letter + " word on that line");
  };
  return tipAndEdit(tip, "Use " + letter + cornerNumber(size), std::move(edit));
}

// Words written without a decimal point: add the point to each of them on the line.
std::optional<Entry> decimalFix(const Problem& p, const FixContext& ctx) {
  if (!p.dec) return std::nullopt;
  std::set<std::pair<char, long>> listed;
  std::string first;
  for (const std::string& word : p.dec->words) {
    // Each listed word is a letter followed by its value, such as "X5" or "Z-10". Anything
    // shorter, or not starting with a letter, is skipped.
    if (word.size() < 2 || !isLetter(word[0])) continue;
    if (first.empty()) first = word;
    std::string_view digits = std::string_view(word).substr(1);
    bool negative = false;
    if (!digits.empty() && (digits[0] == '-' || digits[0] == '+')) {
      negative = digits[0] == '-';
      digits.remove_prefix(1);
    }
    // Only all-digit values of at most 12 digits are listed, so a word that already has a point
    // never gets a second one.
    if (!digits.empty() && digits.size() <= 12 &&
        std::all_of(digits.begin(), digits.end(), [](char c) { return isDigit(c); })) {
      const long n = static_cast<long>(digitsValue(digits));
      // The key is the upper-cased letter and the signed value, which are compared with the words
      // found on the line.
      listed.insert({upperChar(word[0]), negative ? -n : n});
    }
  }
  // When no listed word is usable, the tip uses "X5" as its example.
  if (first.empty()) first = "X5";
  const bool mm = p.dec->mm;
  const std::string tip = "Without a decimal point " + first + " means " +
                          (mm ? "thousandths of a mm" : "ten-thousandths of an inch") +
                          ". If you meant whole " + (mm ? "mm" : "inches") + ", add the point (" + first +
                          ".).";
  const int ln = p.ln;
  const std::string_view text = ctx.text;
  // The set is captured by value, so the edit does not depend on the problem after the Entry is
  // built.
  Edit edit = [text, ln, listed]() {
    std::vector<std::string> lines = linesOf(text);
    if (ln < 0 || ln >= static_cast<int>(lines.size())) return unchanged("Nothing to change on that line");
    std::string& line = lines[static_cast<size_t>(ln)];
    static const std::string_view axes = "XYZUWIJKR";
    std::vector<size_t> ends;
    for (const WordAt& w : codeWords(line)) {
      // Only axis and arc letters are touched; F, S and other words without a point stay as
      // written.
      if (axes.find(w.letter) == std::string_view::npos) continue;
      const std::optional<long> v = wholeValue(w);
      // The match is by letter and value, so each word on the line with a listed letter and value
      // gets a point, including repeats.
      if (v && listed.count({w.letter, *v})) ends.push_back(w.end);
    }
    if (ends.empty()) return unchanged("Nothing to change on that line");
    // Points are inserted from the last position back, so the earlier recorded ends stay valid.
    // For "X5Z-10" the ends are 2 and 6, giving "X5.Z-10.".
    for (auto e = ends.rbegin(); e != ends.rend(); ++e) line.insert(*e, ".");
    const int n = static_cast<int>(ends.size());
    return edited(lines, ln, plural(n, "decimal point") + " added – ↶ Undo to put them back");
  };
  return tipAndEdit(tip, "Add decimal points", std::move(edit));
}

// The nearest line at or above `ln` whose code holds G96; `ln` itself when there is none.
int g96LineAtOrAbove(std::string_view text, int ln) {
  const std::vector<std::string_view> lines = splitLines(text);
  // The start is clamped to the last line. With no lines the loop never runs and ln is returned.
  for (int i = std::min(ln, static_cast<int>(lines.size()) - 1); i >= 0; --i)
    if (holdsG(lines[static_cast<size_t>(i)], [](long g) { return g == 96; })) return i;
  return ln;
}

Entry g96Fix(const Problem& p, const FixContext& ctx) {
  const double mx = ctx.settings.mx;
  // The top speed is the setting rounded to a whole number (1299.6 gives 1300). A setting that is
  // zero, negative or not finite gives 1300.
  const long s = std::isfinite(mx) && mx > 0 ? std::lround(mx) : 1300;
  const std::string top = std::to_string(s);
  const std::string tip =
      "Add G50 S" + top +
      " (your machine’s top RPM from Stock & Machine) before the G96 line so the spindle can’t "
      "over-speed near the center.";
  // The insert goes above the G96 that set constant surface speed, which can be earlier than the
  // problem's own line.
  const int at = g96LineAtOrAbove(ctx.text, p.ln);
  const std::string_view text = ctx.text;
  Edit edit = [text, at, top]() {
    return insertAbove(text, at, {"G50S" + top},
                       "G50 S" + top + " added above the G96 – ↶ Undo to take it out");
  };
  return tipAndEdit(tip, "Add G50 S" + top + " before the G96", std::move(edit));
}

// A rapid through material: the advice names the bore or the outside where the rapid went through.
Entry rapidFix(const Problem& p, const FixContext& ctx) {
  std::string advice = "move X clear of the part first, then move Z";
  if (p.span) {
    const ToolEntry* tool = findTool(ctx.tools, p.tn);
    // With no tool found, or a tool that is not an inside type, the advice names the outside
    // diameter.
    const bool inside = tool && isInsideType(tool->type);
    advice = inside ? "stay inside Ø" + problems::stockDiameterText(p.span->inner) +
                          " (the bore) while moving Z, then feed out in X with G1"
                    : "move X out past Ø" + problems::stockDiameterText(p.span->outer) +
                          " (the O.D.) first, then move Z";
  }
  const std::string tip =
      "Why: Tornavix’s stock still has material at this spot – nothing earlier in the program cut it away – "
      "and a G0 "
      "rapid would plough straight through it.\nFix whichever is true:\n• The material really is there → " +
      advice +
      " – or make this line a G1 cutting move with a feed.\n• It isn’t there on the real part (already "
      "machined in "
      "an earlier operation, a pre-bored hole, a head welded in recessed) → make the stock match in ⚙ Stock "
      "& "
      "Machine: stock bore, recess at the end, or workshift.";
  Entry entry;
  entry.fix.tip = tip;
  entry.fix.secondary = opens("Open Stock & Machine", "stock");
  // The G0-to-G1 button is offered only when the problem's line holds a G word with value 0 ("G0"
  // or "G00").
  const std::string line = lineOf(ctx, p.ln);
  if (holdsG(line, [](long g) { return g == 0; })) {
    entry.fix.primary = edits("Change G0 to G1");
    const int ln = p.ln;
    const std::string_view text = ctx.text;
    entry.primary = [text, ln]() {
      std::vector<std::string> lines = linesOf(text);
      // There is no bounds check here; runFix checks problem.ln against the same split of the text
      // before calling.
      std::string& l = lines[static_cast<size_t>(ln)];
      for (const WordAt& w : codeWords(l)) {
        const std::optional<long> g = w.letter == 'G' ? wholeValue(w) : std::nullopt;
        if (!g || *g != 0) continue;
        // Only the value of the first G word equal to 0 is replaced, so "G00X1." becomes "G1X1.".
        // Other G words are left alone.
        l.replace(w.valueAt, w.end - w.valueAt, "1");
        return edited(
            lines, ln,
            "G0 changed to G1 on line " + lineNumber(ln) + " – check the feed, ↶ Undo to put it back");
      }
      return unchanged("Nothing to change on that line");
    };
  }
  return entry;
}

Entry approachFix(const Problem& p, const FixContext& ctx) {
  const std::string tip =
      "Shop rule: the tool comes down to the safety distance in Z first, then moves in X – so it never cuts "
      "across "
      "the corner of the part on the way in.";
  const std::string line = lineOf(ctx, p.ln);
  // The split needs both an X and a Z on the line; otherwise only the tip is given.
  if (!holdsLetter(line, 'X') || !holdsLetter(line, 'Z')) return tipOnly(tip);
  const int ln = p.ln;
  const std::string_view text = ctx.text;
  Edit edit = [text, ln]() {
    std::vector<std::string> lines = linesOf(text);
    std::string& l = lines[static_cast<size_t>(ln)];
    for (const WordAt& w : codeWords(l)) {
      if (w.letter != 'X') continue;
      std::string moved = std::string(1, 'X') + w.value;
      // The moved word drops any blanks, so "X 2." or "X[#1 + 2]" is written as "X2." or
      // "X[#1+2]".
      moved.erase(std::remove_if(moved.begin(), moved.end(), [](char c) { return isBlank(c); }), moved.end());
      // Take the word out with the blanks after it (or before it, at the end of the code).
      size_t from = w.at, to = w.end;
      while (to < l.size() && isBlank(l[to])) ++to;
      // If only blanks follow the word up to the end or a comment, the blanks before the word are
      // taken instead.
      if (to == l.size() || l[to] == '(' || l[to] == ';')
        while (from > 0 && isBlank(l[from - 1])) --from;
      // Before a comment, one blank run is kept. For "G0 Z.1 X2. (IN)", [6,10) is erased, giving
      // "G0 Z.1 (IN)". For "G0 X2. Z.1", [3,7) is erased, giving "G0 Z.1".
      if (to < l.size() && (l[to] == '(' || l[to] == ';') && from < w.at) to = w.end;
      l.erase(from, to - from);
      // The X word goes on its own line right after, so the Z move runs first and the X move
      // second.
      lines.insert(lines.begin() + ln + 1, moved);
      return edited(
          lines, ln,
          "Line " + lineNumber(ln) + " now moves Z first, then X on the next line – ↶ Undo to put it back");
    }
    return unchanged("Nothing to change on that line");
  };
  return tipAndEdit(tip, "Split into Z, then X", std::move(edit));
}

// The ramp rule, from the problem's segment data.
Entry rampFix(const Problem& p, const FixContext& ctx) {
  const std::string sharper = "use a sharper insert for this tool (DNMG / VNMG) in the Tool Manager.";
  const auto withTools = [](std::string tip) {
    return tipAndWindow(std::move(tip), "Open Tool Manager", "tools");
  };
  // Without segment data there are no numbers to give, so the tip is generic.
  if (!p.ramp) return withTools("Make the move shallower – keep it under the angle shown. Or " + sharper);
  const RampData& r = *p.ramp;
  const std::string insert = r.ins.empty() ? "insert" : r.ins;
  // For arcs no W or Z value is suggested.
  if (r.arc)
    return withTools(
        "This is an arc (G2/G3) – changing its W or Z would move where it ends and leave a step at the "
        "shoulder, so "
        "there is no quick fix. If the dip is meant to be there (e.g. a grind relief), the " +
        insert + " only rubs a little – ignore this, or use a sharper insert for this tool.");
  const std::string line = lineOf(ctx, p.ln);
  const bool usesW = holdsLetter(line, 'W');
  // Canned-cycle lines (G70–G76, G90, G92) get no value suggestion.
  const bool cycle = holdsG(line, [](long g) { return (g >= 70 && g <= 76) || g == 90 || g == 92; });
  // The suggestion aims 0.25° under the limit, so a move built from it does not sit right on the
  // limit.
  const double allowed = r.lim - 0.25;
  if (r.lim > 0 && allowed > 0 && (usesW || holdsLetter(line, 'Z')) && !cycle) {
    const double drop = std::fabs(r.b.x - r.a.x);
    const double needed = drop / std::tan(allowed * kPi / 180);
    const double step = ctx.unit == Unit::Millimetre ? 0.01 : 0.0005;
    // Example: lim 3° gives 2.75°. A drop of 0.01 divided by tan 2.75° (about 0.04803) needs about
    // 0.2082. In inch steps of 0.0005 that is 416.4 steps, rounded up to 417, so h is 0.2085.
    const double h = std::ceil(needed / step - 1e-6) * step;
    // With W the word is the negative length; with Z it is an absolute end worked from the start
    // point.
    const std::string word =
        usesW ? "W" + programNumber(-h, ctx.unit) : "Z" + programNumber(r.a.z - h, ctx.unit);
    // This is how far the end point would move: the gap between the needed length and the move's
    // current Z length. The tip only reports it and never edits the line.
    const double shift = std::fabs(h - std::fabs(r.b.z - r.a.z));
    return withTools(
        "To stay under " + tipNumber(r.lim) + "° for the " + insert + " this move would need " + word +
        " – but that moves where it ends by " + withoutLeadingZero(tipNumber(shift)) +
        ", which can cut into the next face or shoulder, so it isn’t changed for you. If the move is a "
        "relief or chamfer the print calls for, keep it and ignore this, or " +
        sharper);
  }
  return withTools("Make the move shallower – keep it under the angle shown. Or " + sharper);
}

Entry chuckFix(const FixContext& ctx) {
  const Settings& s = ctx.settings;
  // Worked from workshift(s, 1), less b, plus jg.
  const double jawFace = workshift(s, 1) - s.b + s.jg;
  // The suggested stop is 0.05 above the jaw face in Z, written with three decimals.
  return tipAndWindow(
      "Stop the cut before Z" + toFixed(jawFace + 0.05, 3) + " (the jaw face is at Z" + toFixed(jawFace, 3) +
          "). If the part really is longer, or the jaws grip less, change the stock length or jaw "
          "grip in Stock & Machine.",
      "Open Stock & Machine", "stock");
}

Entry typoTip() {
  return tipOnly("Check this line for a typo (a letter without a number, or a doubled letter).");
}

Entry arcTip() {
  return tipAndWindow(
      "Check the arc end point and R – R must be at least half the distance between the start and end. ◜ "
      "Radius / Chamfer can work it out for you.",
      "Open Radius / Chamfer", "radius");
}

Entry spindleTip() {
  return tipOnly(
      "The spindle is off here. Turn it on before the cut – M3 or M4 with an S speed (e.g. G97 S500 M3).");
}

Entry cycleBlockTip() {
  return tipOnly(
      "Check that the P and Q numbers match N numbers on the profile lines. ✎ Format → Renumber keeps them "
      "in step.");
}

Entry macrosForCall() {
  return tipAndWindow(
      "Add the subprogram number after P, e.g. M98 P0102 – or use 📂 Macros → Call as subprogram, which adds "
      "both the call and the subprogram.",
      "Open Macros", "macros");
}

std::optional<Entry> catalogue(const Problem& p, const FixContext& ctx) {
  const std::string_view text = ctx.text;
  const int ln = p.ln;
  using K = ProblemKind;
  // Every kind is named in the switch. Kinds listed with break, and builders that return nothing,
  // end with no fix.
  switch (p.kind) {
    case K::CornerTooBig:
      return cornerFix(p, ctx);
    case K::NoDecimalPoint:
      return decimalFix(p, ctx);
    case K::ToolChangeInStock:
      return tipAndEdit(
          "Send the turret home before changing tools – put G28 U0. (X home) on the line before the T word.",
          "Add G28 U0. above", [text, ln]() {
            return insertAbove(text, ln, {"G28U0."},
                               "G28 U0. added above line " + lineNumber(ln) + " – ↶ Undo to take it out");
          });
    case K::CssNoTopSpeed:
      return g96Fix(p, ctx);
    case K::NoPercentStart:
      return tipAndEdit(
          "Put a line with just % at the very top of the file.", "Add % at the start",
          [text]() { return insertAtStart(text, "%", "% added at the start – ↶ Undo to take it out"); });
    case K::NoPercentEnd:
      return tipAndEdit(
          "Put a line with just % at the very end of the file (after M30).", "Add % at the end",
          [text]() { return insertAtEnd(text, "%", false, "% added at the end – ↶ Undo to take it out"); });
    case K::NoM30:
      return tipAndEdit("End the program with M30 (end and rewind).", "Add M30 at the end", [text]() {
        return insertAtEnd(text, "M30", true, "M30 added – ↶ Undo to take it out");
      });
    case K::FeedWithoutF:
      return tipOnly(
          "Give the cut a feed rate – add F to this line (e.g. F.008 per rev for turning, F.003 for "
          "drilling).");
    case K::CutWithoutTool:
    case K::MoreNoTool:
      return tipOnly("Call a tool before this cut – e.g. T0101 on a line above it.");
    case K::SpindleStopped:
      return spindleTip();
    case K::GearNeutral:
      return tipOnly("Pick a spindle gear (M41 / M42) before cutting.");
    case K::BareM98:
    case K::M98NoP:
      return macrosForCall();
    case K::SubprogramNotFound: {
      // With no program number, nothing can be named, so there is no fix.
      if (!p.prog) return std::nullopt;
      const std::string n = std::to_string(*p.prog);
      return tipAndWindow(
          "There is no O" + n +
              " in this program. Add it at the end (📂 Macros can copy a saved one in), or fix the P "
              "number.",
          "Find it in Macros", "macros", n);
    }
    case K::NotCalled:
      return tipOnly(
          "Nothing to fix – the program notes on its O line why this subprogram isn’t used with these "
          "sizes.");
    case K::UncalledSubprogram:
      if (!p.prog) return std::nullopt;
      return tipOnly(
          "Call it with M98 P" + problems::programNumberText(*p.prog) +
          " where it should run – or delete it if it isn’t used. (In a library file of subprograms this "
          "is normal.)");
    case K::GrindRelief:
      return tipAndWindow(
          "Normal for a short grind relief or undercut – nothing to change. If it is a longer taper, use a "
          "sharper insert (VNMG) for this tool.",
          "Open Tool Manager", "tools");
    case K::RampsDown:
      return rampFix(p, ctx);
    case K::RapidThroughStock:
    case K::RapidIntoStock:
      return rapidFix(p, ctx);
    case K::ApproachXZ:
      return approachFix(p, ctx);
    case K::RapidsHitStock:
      // Both buttons open windows, so the Entry carries no edits.
      return Entry{Fix{"Set the stock bore, the recess at the end or the workshift to match the real part – "
                       "or, if you "
                       "only want to see the tool path, turn the part stock off.",
                       opens("Turn off the part stock", "stockOff"), opens("Open Stock & Machine", "stock")},
                   {},
                   {}};
    case K::ChuckJaws:
    case K::ChuckBody:
    case K::Headstock:
      return chuckFix(ctx);
    case K::MoreCrashes:
      // The summary of jaw, chuck and headstock crashes offers the same stop as the crashes.
      if (p.part == CrashPart::ChuckJaws || p.part == CrashPart::ChuckBody || p.part == CrashPart::Headstock)
        return chuckFix(ctx);
      // Any other crash part in the summary gets no fix.
      return std::nullopt;
    case K::SteadyRest:
      return tipAndEdit(
          "Open the rest before this move (M0 + (OPEN STEADY REST)), or keep the tool closer to the face. If "
          "your rest sits somewhere else, change its distance in Stock & Machine.",
          "Add “open steady rest” stop above", [text, ln]() {
            return insertAbove(text, ln, {"M0", "(OPEN STEADY REST)"},
                               "Stop to open the steady rest added above line " + lineNumber(ln) +
                                   " – ↶ Undo to take it out");
          });
    case K::Centerline:
      return tipOnly(
          "X went below zero – check the sign of X. Facing just past center (about X-0.06) is normal; much "
          "more "
          "means a typo.");
    case K::EdgeNotBroken:
      return tipAndWindow(
          "Break this corner – add a chamfer or radius on the move that makes it (e.g. ,C.02 or R.02 on a "
          "one-axis G1), or let ◜ Radius / Chamfer write the moves.",
          "Open Radius / Chamfer", "radius");
    case K::TravelLimit:
      return tipAndWindow(
          "This move goes past the machine travel set in Stock & Machine. Change the move, or update the "
          "travel "
          "limits if they are wrong.",
          "Open Stock & Machine", "stock");
    case K::CutsPastStock:
      return tipAndWindow("Make the stock long enough for the program.", "Fit the stock to the program",
                          "fitStock");
    case K::JawGripTooDeep:
      return tipAndWindow("The jaws grip the whole part. Use a longer stock or a smaller jaw grip.",
                          "Open Stock & Machine", "stock");
    case K::FeedPerRevHigh:
      return tipOnly(
          "Feeds per rev are usually .003–.020. If this is inches per minute, put G98 before it; otherwise "
          "lower the F.");
    case K::FeedPerMinSlow:
      return tipOnly("If this is a feed per rev, put G99 before it.");
    case K::CycleBlocksNotFound:
    case K::CycleFirstBlockMissing:
      return cycleBlockTip();
    case K::ArcRadiusTooSmall:
    case K::ArcRadiusMismatch:
    case K::ArcSameEnds:
    case K::ArcWordsMissing:
      return arcTip();
    case K::UnknownMCode:
      return tipAndWindow(
          "Add it to 📖 Code Library → My machine’s codes with what it does – it is then explained and no "
          "longer "
          "flagged.",
          "Open Code Library", "codes");
    case K::MalformedBlock:
    case K::UnsupportedWord:
    case K::UnsupportedG:
      return typoTip();
    case K::Unknown:
    case K::CommaAngle:
    case K::CornerNotDrawn:
    case K::MoveCap:
    case K::MoreNoDecimal:
    case K::IncrementalMode:
    case K::YOnLathe:
    case K::UWOnMill:
    case K::M97NoP:
    case K::M97LineNotFound:
    case K::NestingTooDeep:
    case K::SubprogramClosed:
    case K::StepLimit:
    case K::CycleInsideProfile:
    case K::CycleProfileClosed:
    case K::BoringBarBody:
    case K::HolderTooShort:
    case K::MoreSharpEdges:
    case K::CentreDrillDepth:
    case K::OffCentreDrill:
      // These kinds fall through to the empty result below: no tip and no buttons.
      break;
  }
  return std::nullopt;
}

}  // namespace

std::optional<Fix> fixFor(const Problem& problem, const FixContext& context) {
  // Only the Fix is returned; the edits built with it are dropped.
  if (std::optional<Entry> entry = catalogue(problem, context)) return entry->fix;
  return std::nullopt;
}

FixOutcome runFix(const Problem& problem, FixButton button, const FixContext& context) {
  // The entry is built again here, so its edits read the text in this context, not one from an
  // earlier fixFor call.
  const std::optional<Entry> entry = catalogue(problem, context);
  if (!entry) return {};
  const Edit& edit = button == FixButton::Primary ? entry->primary : entry->secondary;
  // A button whose action opens a window has no edit, so the default outcome comes back.
  if (!edit) return {};
  // An edit aimed at a line the text no longer has says so instead of guessing.
  if (problem.ln < 0 || problem.ln >= static_cast<int>(splitLines(context.text).size()))
    return unchanged("Nothing to change on that line");
  // The edit runs at once, while context.text is still alive for the views the closures hold.
  return edit();
}

FixPreview previewChange(std::string_view oldText, std::string_view newText) {
  FixPreview out;
  // Old lines are compared as written against upper-cased new lines, so a line that differs only
  // in letter case counts as changed.
  out.text = upperCase(newText);
  const std::vector<std::string> before = linesOf(oldText);
  const std::vector<std::string> after = linesOf(out.text);
  size_t head = 0;
  while (head < before.size() && head < after.size() && before[head] == after[head]) ++head;
  size_t tail = 0;
  // The tail count stops where it would reach the matched head, so no line is counted twice.
  while (tail < before.size() - head && tail < after.size() - head &&
         before[before.size() - 1 - tail] == after[after.size() - 1 - tail])
    ++tail;
  // Example: 10 lines before, 11 after, one line inserted at index 4. That gives head 4, tail 6,
  // removed 0, added 1, and the summary "1 line added".
  const size_t removed = before.size() - head - tail;
  const size_t added = after.size() - head - tail;
  if (removed == 0 && added == 0) return out;
  out.same = false;
  out.first = static_cast<int>(head);
  const auto side = [head](const std::vector<std::string>& lines, size_t changed) {
    std::vector<PreviewLine> view;
    const size_t from = head >= 3 ? head - 3 : 0;
    // Up to three unchanged lines are shown on each side of the change. In the example, the before
    // view shows indexes 1–6 and the after view shows indexes 1–7, with index 4 marked.
    const size_t to = std::min(lines.size(), head + changed + 3);
    for (size_t i = from; i < to; ++i)
      view.push_back(PreviewLine{static_cast<int>(i) + 1, lines[i], i >= head && i < head + changed});
    return view;
  };
  out.before = side(before, removed);
  out.after = side(after, added);
  // When lines were both removed and added, the larger count is reported as changed.
  if (removed && added)
    out.summary = plural(static_cast<int>(std::max(removed, added)), "line") + " changed";
  else if (added)
    out.summary = plural(static_cast<int>(added), "line") + " added";
  else
    out.summary = plural(static_cast<int>(removed), "line") + " removed";
  return out;
}

}  // namespace tvx
