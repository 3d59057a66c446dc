// Program flow: which line runs next, subprogram calls and returns, the end of the run,
// the loop guards and the checks of the program's overall structure.
#include <algorithm>
#include <cctype>
#include <cmath>

#include "engine/comment_events.h"
#include "engine/interp_problems.h"
#include "engine/interpreter.h"
#include "engine/program_text.h"

namespace tvx {
namespace {

constexpr int kStepLimit = 30000;
constexpr size_t kStackLimit = 10;

// Digits at i (blanks before them allowed), their value's last four digits; i moves past them.
bool digitsAt(const std::string& s, size_t& i, long& number) {
  size_t j = i;
  while (j < s.size() && isBlank(s[j])) ++j;
  if (j >= s.size() || !isDigit(s[j])) return false;
  number = 0;
  while (j < s.size() && isDigit(s[j])) number = (number * 10 + (s[j++] - '0')) % 10000;
  i = j;
  return true;
}

// "M98" at i, not M980.
bool m98At(const std::string& s, size_t i) {
  return s.compare(i, 3, "M98") == 0 && !(i + 3 < s.size() && isDigit(s[i + 3]));
}

// Adds the program numbers that the line's code calls: M98 P10, or P10 M98.
void collectCalls(const std::string& code, std::vector<long>& called) {
  for (size_t i = 0; i < code.size(); ++i) {
    if (m98At(code, i)) {
      size_t j = i + 3;
      while (j < code.size() && isBlank(code[j])) ++j;
      long n = 0;
      if (j < code.size() && code[j] == 'P' && digitsAt(code, ++j, n)) called.push_back(n);
    } else if (code[i] == 'P') {
      size_t j = i + 1;
      long n = 0;
      if (!digitsAt(code, j, n)) continue;
      while (j < code.size() && isBlank(code[j])) ++j;
      if (m98At(code, j)) called.push_back(n);
    }
  }
}

// The reason of a (NOT CALLED – reason) comment; false when the line has none.
bool notCalledReason(std::string_view line, std::string& reason) {
  std::string up(line);
  for (char& c : up) c = upperChar(c);
  size_t at = up.find("(NOT CALLED");
  if (at == std::string::npos) return false;
  size_t i = at + 11;
  // A longer word (NOT CALLEDX) is not the marker.
  if (i < up.size() && (std::isalnum(static_cast<unsigned char>(up[i])) || up[i] == '_')) return false;
  size_t close = line.find(')', i);
  std::string_view rest =
      trimBlanks(line.substr(i, close == std::string_view::npos ? std::string_view::npos : close - i));
  if (rest.substr(0, 1) == "-" || rest.substr(0, 1) == ":")
    rest = trimBlanks(rest.substr(1));
  else if (rest.substr(0, 3) == "\xE2\x80\x93")  // en dash
    rest = trimBlanks(rest.substr(3));
  reason = rest.empty() ? "by design" : std::string(rest);
  return true;
}

}  // namespace

Interpreter::Interpreter(std::string_view text, const InterpInput& input) : in(input), set(input.settings) {
  lathe = set.type != "mill";
  xf = lathe && set.dia != 0 ? 0.5 : 1.0;
  lines = splitLines(text);
  const size_t n = lines.size();
  isOLine.assign(n, 0);
  for (size_t i = 0; i < n; ++i) {
    // The raw line: a comment in front of an O number disqualifies it for the interpreter.
    if (!oLineNumber(lines[i])) continue;
    isOLine[i] = 1;
    if (firstOLine < 0) firstOLine = static_cast<int>(i);
  }
  // Closed blocks may nest; count open ranges per line in one pass.
  std::vector<int> depth(n + 1, 0);
  for (const LineRange& r : in.closed) {
    const long first = std::max<long>(0, r.first), last = std::min<long>(static_cast<long>(n) - 1, r.last);
    if (first > last) continue;
    ++depth[static_cast<size_t>(first)];
    --depth[static_cast<size_t>(last) + 1];
  }
  oLines = programNumberLines(lines);
  closedLine.assign(n, 0);
  int open = 0;
  for (size_t i = 0; i < n; ++i) {
    open += depth[i];
    closedLine[i] = open > 0;
  }
  lnpos.assign(n, -1);
  decimalLineSeen_.assign(n, 0);

  st.rest = set.sr == 2 ? 1 : 0;
  st.rz = -set.srz;
  st.fpr = lathe;
  st.plane = lathe ? 18 : 17;
  pos = {set.hx, lathe ? 0.0 : set.hy, set.hz};
  ref = pos;
  pts.reserve(256);
  // Most lines make at most one move; growing the list by copying is what costs on long programs.
  out.reserve(std::min<size_t>(n + 16, 150000));
}

InterpResult Interpreter::run() {
  if (in.checks) in.checks->programStart(view_);
  runMainLoop();
  endOfRunChecks();
  InterpResult r;
  r.out = std::move(out);
  r.er = er.take();
  r.used = std::move(used);
  r.xt = st.xt;
  r.idt = std::move(idt);
  r.lnpos = std::move(lnpos);
  return r;
}

// The loop guard allows 30,000 steps on top of one straight pass through the text, so a long
// program without loops (a 3-D mill program of 100,000 lines) runs to its end.
int Interpreter::stepLimit() const { return kStepLimit + lineCount(); }

void Interpreter::runMainLoop() {
  const int n = lineCount();
  const int limit = stepLimit();
  int i = 0;
  steps = 0;
  while (i >= 0 && i < n && !stop && steps < limit) {
    if (isOLine[static_cast<size_t>(i)] && i != firstOLine) break;
    ++steps;
    if (closedLine[static_cast<size_t>(i)]) {
      ++i;
      continue;
    }
    next = -1;
    executeLine(i);
    i = next >= 0 ? next : i + 1;
  }
}

void Interpreter::flowWords() {
  if (bw.hasM(97)) callM97();
  if (bw.hasM(98)) callM98();
  if (bw.hasM(99)) returnM99();
  if (bw.hasM(2) || bw.hasM(30)) stop = true;
}

namespace {

long repeatsFromL(const BlockWords& bw) {
  if (!bw.has('L')) return 1;
  const double l = bw.word('L').value;
  if (!(l >= 1)) return 1;
  return l > 1e9 ? 1000000000L : static_cast<long>(l);
}

}  // namespace

void Interpreter::callM97() {
  if (!bw.has('P')) {
    problem(problems::m97NoP());
    return;
  }
  const double p = std::round(bw.word('P').value);
  const long number = p >= 0 && p < 1e9 ? static_cast<long>(p) : -1;
  const int target = number < 0 ? -1 : nLine(static_cast<std::uint64_t>(number), 0);
  if (target < 0) {
    problem(problems::m97LineNotFound(p));
    return;
  }
  if (stack.size() >= kStackLimit) {
    problem(problems::nestingTooDeep());
    return;
  }
  stack.push_back(Frame{ln + 1, repeatsFromL(bw), target - 1});
  next = target;
}

void Interpreter::callM98() {
  if (!bw.has('P')) {
    problem(problems::m98NoP());
    return;
  }
  // Program numbers and repeat counts stay far inside 32 bits (the WebAssembly long).
  const double p = std::floor(std::fabs(bw.word('P').value));
  long number = 0, repeats = repeatsFromL(bw);
  if (p > 9999) {
    repeats = static_cast<long>(std::min(std::floor(p / 10000), 1e9));
    number = static_cast<long>(std::fmod(p, 10000));
  } else {
    number = static_cast<long>(p);
  }
  auto it = oLines.find(static_cast<std::uint64_t>(number));
  if (it == oLines.end()) {
    problem(problems::subprogramNotFound(number));
    return;
  }
  const int oLine = it->second;
  if (closedLine[static_cast<size_t>(oLine)]) {
    problem(problems::subprogramClosed(number));
    return;
  }
  if (stack.size() >= kStackLimit) {
    problem(problems::nestingTooDeep());
    return;
  }
  stack.push_back(Frame{ln + 1, std::max(1L, repeats), oLine});
  next = oLine + 1;
  if (lathe && set.sr != 0 && !capturing && hasRestSpotComment(lines[static_cast<size_t>(oLine)]))
    st.spot = RestSpot{static_cast<int>(out.size()), st.side};
}

void Interpreter::returnM99() {
  if (stack.empty()) {
    stop = true;  // M99 ends a main program
    return;
  }
  Frame& top = stack.back();
  if (top.repeats > 1) {
    --top.repeats;
    next = top.start + 1;
    return;
  }
  next = top.ret;
  stack.pop_back();
}

void Interpreter::endOfRunChecks() {
  if (steps >= stepLimit()) problemAt(0, problems::stepLimit());
  if (in.checks) in.checks->afterRun(view_);
  uncalledSubprograms();
  percentLines();
  endCode();
  if (in.checks) in.checks->sharpEdges(view_);
}

void Interpreter::uncalledSubprograms() {
  std::vector<long> called;
  for (std::string_view line : lines) {
    if (line.find("98") == std::string_view::npos) continue;
    text_ = upperCase(codePart(line));
    collectCalls(text_, called);
  }
  std::sort(called.begin(), called.end());
  std::string reason;
  for (const auto& [number, line] : oLines) {
    if (line == firstOLine) continue;
    if (std::binary_search(called.begin(), called.end(), static_cast<long>(number % 10000)) && number <= 9999)
      continue;
    const long n = static_cast<long>(std::min<std::uint64_t>(number, 999999999));
    if (notCalledReason(lines[static_cast<size_t>(line)], reason))
      problemAt(line, problems::notCalled(n, reason));
    else
      problemAt(line, problems::uncalledSubprogram(n));
  }
}

void Interpreter::percentLines() {
  if (!in.closed.empty()) return;
  int firstLine = -1, lastLine = -1;
  for (int i = 0; i < lineCount(); ++i) {
    if (trimBlanks(lines[static_cast<size_t>(i)]).empty()) continue;
    if (firstLine < 0) firstLine = i;
    lastLine = i;
  }
  if (firstLine < 0) return;
  if (trimBlanks(lines[static_cast<size_t>(firstLine)]).front() != '%')
    problemAt(firstLine, problems::noPercentStart());
  if (trimBlanks(lines[static_cast<size_t>(lastLine)]).front() != '%')
    problemAt(lastLine, problems::noPercentEnd());
}

void Interpreter::endCode() {
  if (stop || out.empty() || !in.closed.empty()) return;
  int lastLine = 0;
  for (int i = lineCount() - 1; i >= 0; --i)
    if (!trimBlanks(lines[static_cast<size_t>(i)]).empty()) {
      lastLine = i;
      break;
    }
  problemAt(lastLine, problems::noM30());
}

InterpResult interpretProgram(std::string_view text, const InterpInput& input) {
  Interpreter it(text, input);
  return it.run();
}

}  // namespace tvx
