/*
 * Implements the shared property checks: each one either returns or prints the broken property to
 * stderr and aborts through fail. TimeBudget takes this thread's CPU time when it is constructed
 * and compares the time used against its limit on each check, so it must be built before the work
 * it measures. checkMoves and checkProblems scan engine records for NaN or infinity. checkJson
 * walks a JSON tree for non-finite floats, then checks that its serialised text parses.
 */
#include "props.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace tvx::fuzz {
namespace {

// Counts only the calling thread's CPU time, in seconds.
double threadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

bool finite(const Point& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

std::string where(const char* what, size_t index) { return std::string(what) + " " + std::to_string(index); }

// A number printed into a message as "nan" or "inf" (a whole word, any case).
bool namesNonFinite(std::string_view text) {
  auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  // Slides a lowercased three-character window along the text. A match counts only when no letter
  // precedes it and either no letter follows it or the text reads "infinity" or "Infinity". For
  // example, "x=inf" and "nan(" match, while "info" and "banana" do not.
  for (size_t i = 0; i + 3 <= text.size(); ++i) {
    std::string w;
    for (size_t k = 0; k < 3; ++k)
      w += static_cast<char>(std::tolower(static_cast<unsigned char>(text[i + k])));
    if (w != "nan" && w != "inf") continue;
    if (i > 0 && letter(text[i - 1])) continue;
    if (i + 3 < text.size() && letter(text[i + 3]) && text.substr(i, 8) != "infinity" &&
        text.substr(i, 8) != "Infinity")
      continue;
    return true;
  }
  return false;
}

}  // namespace

void fail(std::string_view property, const std::string& detail) {
  std::fprintf(stderr, "\n*** property broken: %.*s: %s\n", static_cast<int>(property.size()),
               property.data(), detail.c_str());
  std::abort();
}

TimeBudget::TimeBudget(size_t inputBytes)
    : start_(threadCpuSeconds()), limit_(1.0 + static_cast<double>(inputBytes / 10240)) {
  // The environment value multiplies the whole limit; a scale of 3 turns 2 s into 6 s.
  if (const char* scale = std::getenv("TORNAVIX_FUZZ_BUDGET_SCALE")) limit_ *= std::atof(scale);
}

void TimeBudget::check(std::string_view what) const {
  const double used = threadCpuSeconds() - start_;
  if (used > limit_)
    fail("time budget", std::string(what) + " took " + std::to_string(used) + " s of CPU, budget " +
                            std::to_string(limit_) + " s");
}

void checkMoves(const std::vector<Move>& moves) {
  for (size_t i = 0; i < moves.size(); ++i) {
    const Move& m = moves[i];
    // The optional times t0 and t1 are checked only when they hold a value.
    bool ok = finite(m.tgt) && std::isfinite(m.len) && std::isfinite(m.rz) && std::isfinite(m.feed) &&
              std::isfinite(m.speed) && std::isfinite(m.smax) && std::isfinite(m.xt) &&
              (!m.t0 || std::isfinite(*m.t0)) && (!m.t1 || std::isfinite(*m.t1));
    for (const Point& p : m.pts) ok = ok && finite(p);
    check(ok, "finite moves", where("move", i) + " on line " + std::to_string(m.ln));
    // A NaN length has already failed the finite check above, so this check sees only finite
    // lengths.
    check(m.len >= 0, "move length", where("move", i));
  }
}

void checkProblems(const std::vector<Problem>& problems, std::string_view programText) {
  // Computed once per program: if the program text itself names nan or inf, messages that quote it
  // may show those words.
  const bool quoted = namesNonFinite(programText);
  for (size_t i = 0; i < problems.size(); ++i) {
    const Problem& p = problems[i];
    bool ok = !p.pt || finite(*p.pt);
    if (p.ramp) ok = ok && finite(p.ramp->a) && finite(p.ramp->b) && std::isfinite(p.ramp->lim);
    if (p.corner) ok = ok && std::isfinite(p.corner->size) && std::isfinite(p.corner->len);
    if (p.span) ok = ok && std::isfinite(p.span->inner) && std::isfinite(p.span->outer);
    check(ok, "finite problems", where("problem", i) + ": " + p.msg);
    check(quoted || !namesNonFinite(p.msg), "finite problems", "message shows a non-finite number: " + p.msg);
  }
}

void checkJson(const nlohmann::json& value, std::string_view what) {
  // Walks without recursion: a deep record must not need a deep stack here either.
  std::vector<const nlohmann::json*> todo{&value};
  while (!todo.empty()) {
    const nlohmann::json* j = todo.back();
    todo.pop_back();
    if (j->is_number_float())
      check(std::isfinite(j->get<double>()), "finite JSON", std::string(what) + " holds a non-finite number");
    if (j->is_structured())
      for (const auto& item : *j) todo.push_back(&item);
  }
  // Dumps with the replace error handler, so invalid UTF-8 in strings is substituted instead of
  // throwing. The resulting text is then parsed back.
  checkJsonText(value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace), what);
}

void checkJsonText(const std::string& text, std::string_view what) {
  // With exceptions off, a parse error yields a discarded value instead of throwing. The failure
  // detail shows at most the first 200 characters.
  const auto parsed = nlohmann::json::parse(text, nullptr, false);
  check(!parsed.is_discarded(), "JSON parses", std::string(what) + ": " + text.substr(0, 200));
}

}  // namespace tvx::fuzz
