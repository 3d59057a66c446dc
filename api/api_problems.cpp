// API methods of the problem list: the panel's groups, rows, tips and badges, the crash
// pill, the problems like a given one, and running a fix with its before/after preview.
#include <cmath>

#include "api/api.h"
#include "api/api_tools.h"
#include "api/args.h"
#include "api/records_json.h"
#include "api/settings_json.h"
#include "checks/fixes.h"
#include "checks/problems.h"

namespace tvx::api {
namespace {

// The list shows at most this many active problems.
constexpr size_t kRowCap = 400;

// An absent or null list is empty. Each entry must be an object with a text msg before it is read
// as a Problem, and one bad entry refuses the whole call.
std::vector<Problem> problemListArg(const Json& args, const char* name) {
  std::vector<Problem> list;
  auto it = args.find(name);
  if (it == args.end() || it->is_null()) return list;
  if (!it->is_array()) throw BadArgs(std::string("'") + name + "' must be a list of problems");
  for (const Json& p : *it) {
    if (!p.is_object() || !p.contains("msg") || !p["msg"].is_string())
      throw BadArgs(std::string("'") + name + "' must hold problems with a text 'msg'");
    list.push_back(p.get<Problem>());
  }
  return list;
}

Problem problemArg(const Json& args) {
  auto it = args.find("problem");
  // Unlike the lists, the single problem is required; a missing or null one, or one without a text
  // msg, is refused.
  if (it == args.end() || !it->is_object() || !it->contains("msg") || !(*it)["msg"].is_string())
    throw BadArgs("'problem' must be a problem record with a text 'msg'");
  return it->get<Problem>();
}

FixContext contextArg(const Json& args, const std::string& text) {
  FixContext ctx;
  ctx.text = text;
  // The unit is read first because programSettingsArg takes it.
  ctx.unit = unitArg(args);
  ctx.settings = programSettingsArg(args, ctx.unit);
  ctx.tools = toolTableArg(args, "tools");
  return ctx;
}

Json actionJson(const std::optional<FixAction>& a) {
  if (!a) return nullptr;
  return Json{{"label", a->label}, {"open", a->open}, {"arg", a->arg}};
}

std::string lineLabel(int ln) { return "Line " + std::to_string(ln + 1); }

// Any category other than c or w, n included, gets the bulb.
const char* iconOf(const std::string& category) {
  if (category == "c") return "✖";
  if (category == "w") return "⚠";
  return "💡";
}

struct GroupText {
  const char* category;
  const char* title;
  const char* sub;
};

// The order of this table is the order of the groups in the panel.
constexpr GroupText kGroups[] = {
    {"c", "✖ Critical – crash risks", "Fix these before running the program"},
    {"w", "⚠ Warnings", "Check these – the program may still run, but something looks wrong"},
    {"n", "💡 Suggestions & notes", "Shop rules and tidy-ups – nothing dangerous"},
};

// The crash pill: "⚠ 1 crash risk", "⚠ 3 crash risks", or "" when none.
std::string crashPill(int n) {
  if (n == 0) return "";
  return "⚠ " + std::to_string(n) + " crash risk" + (n == 1 ? "" : "s");
}

// problemsView {active, ignored, text, settings, tools, unit, moves} → the whole panel.
Json problemsView(const Json& args) {
  const std::vector<Problem> active = problemListArg(args, "active");
  const std::vector<Problem> ignored = problemListArg(args, "ignored");
  const std::string text = textArg(args, "text", "");
  const FixContext ctx = contextArg(args, text);
  const double moves = args.contains("moves") ? numberArg(args, "moves") : 0;

  // Counts cover every active problem, not just the shown rows, so past kRowCap a group's count
  // can exceed its row count.
  Json counts = {{"c", 0}, {"w", 0}, {"n", 0}};
  int crashes = 0;
  long firstCrash = -1;
  std::vector<std::string> categories;
  for (const Problem& p : active) {
    // categories runs parallel to active, so the group loop below reads each problem's category
    // without asking again.
    categories.push_back(problemCategory(p));
    counts[categories.back()] = counts[categories.back()].get<int>() + 1;
    if (!isCrashRisk(p)) continue;
    // firstCrash is the position in active of the first crash risk, whatever its category, or -1
    // when there is none. Crash risks at 4 and 9 give firstCrash 4 and crashes 2.
    if (firstCrash < 0) firstCrash = static_cast<long>(categories.size() - 1);
    ++crashes;
  }
  // With 450 active problems, only 0 to 399 get rows, and "more" reads "… and 50 more".
  const size_t shown = std::min(active.size(), kRowCap);
  Json groups = Json::array();
  // Each group walks the shown problems again for its own category, so rows keep their list order
  // and "i" stays the index into active.
  for (const GroupText& g : kGroups) {
    Json rows = Json::array();
    for (size_t i = 0; i < shown; ++i) {
      if (categories[i] != g.category) continue;
      const Problem& p = active[i];
      Json row = {{"i", i},
                  {"ln", p.ln},
                  {"line", lineLabel(p.ln)},
                  {"icon", iconOf(g.category)},
                  {"tag", problemToolTag(p, ctx.tools)},
                  {"msg", p.msg},
                  {"ignorable", p.w}};
      const std::optional<Fix> fix = fixFor(p, ctx);
      // A problem with no fix still gets its row, with the tip and both buttons null.
      row["tip"] = fix ? Json(fix->tip) : Json(nullptr);
      row["primary"] = fix ? actionJson(fix->primary) : Json(nullptr);
      row["secondary"] = fix ? actionJson(fix->secondary) : Json(nullptr);
      if (p.pt) row["pt"] = *p.pt;
      rows.push_back(std::move(row));
    }
    // A group with no shown rows is left out rather than sent empty.
    if (rows.empty()) continue;
    groups.push_back(Json{{"cat", g.category},
                          {"title", g.title},
                          {"sub", g.sub},
                          {"count", counts[g.category]},
                          {"rows", std::move(rows)}});
  }
  Json ignoredRows = Json::array();
  // Ignored problems are not capped and keep their own 0-based index.
  for (size_t i = 0; i < ignored.size(); ++i)
    ignoredRows.push_back(Json{
        {"i", i}, {"ln", ignored[i].ln}, {"text", "🙈 " + lineLabel(ignored[i].ln) + ": " + ignored[i].msg}});
  // A missing moves argument gives 0, and a non-finite one is shown as 0 too.
  const std::string noneText =
      "✔ No problems found · " +
      formatNumber(std::isfinite(moves) ? moves : 0, NumberStyle{0, true, WholeStyle::Bare}) + " moves";
  return Json{
      {"ok", true},
      {"counts", counts},
      {"crash", crashes},
      {"firstCrash", firstCrash},
      {"pill", crashPill(crashes)},
      {"none", active.empty() ? noneText : ""},
      {"groups", std::move(groups)},
      {"more", active.size() > kRowCap ? "… and " + std::to_string(active.size() - kRowCap) + " more" : ""},
      {"ignored", std::move(ignoredRows)},
      {"ignoredHead", "🙈 Ignored"}};
}

// problemsLike {active, index} → {keys}: the keys of every active warning or note like that
// one (itself included); none for a critical problem.
Json problemsLike(const Json& args) {
  const std::vector<Problem> active = problemListArg(args, "active");
  const double index = numberArg(args, "index");
  // index must be a whole number within active: -1, 2.5 and active's size are all refused.
  if (index < 0 || index >= static_cast<double>(active.size()) || index != std::floor(index))
    throw BadArgs("'index' must be the index of an active problem");
  const Problem& one = active[static_cast<size_t>(index)];
  Json keys = Json::array();
  Json indices = Json::array();
  // keys and indices grow together, so indices[k] is the position in active of keys[k].
  if (one.w) {
    for (size_t i = 0; i < active.size(); ++i) {
      if (!isLike(one, active[i])) continue;
      keys.push_back(active[i].key);
      indices.push_back(i);
    }
  }
  return Json{{"ok", true}, {"keys", std::move(keys)}, {"indices", std::move(indices)}};
}

// problemFix {text, problem, settings, tools, unit, button} → the edit and its preview.
Json problemFix(const Json& args) {
  const std::string text = textArg(args, "text");
  const Problem p = problemArg(args);
  const std::string which = textArg(args, "button", "primary");
  if (which != "primary" && which != "secondary") throw BadArgs("'button' must be primary or secondary");
  const FixContext ctx = contextArg(args, text);
  const FixButton button = which == "primary" ? FixButton::Primary : FixButton::Secondary;
  const std::optional<Fix> fix = fixFor(p, ctx);
  const std::optional<FixAction>& action =
      fix ? (button == FixButton::Primary ? fix->primary : fix->secondary) : std::optional<FixAction>{};
  Json answer = {{"ok", true}, {"action", actionJson(action)}, {"changed", false}};
  if (!action) {
    answer["msg"] = "This problem has no such fix";
    return answer;
  }
  // An action with an open target is not run here. It goes back as it is, with an empty message
  // and changed false.
  if (!action->open.empty()) {
    answer["msg"] = "";
    return answer;
  }
  const FixOutcome out = runFix(p, button, ctx);
  answer["msg"] = out.msg;
  // A fix that reports no change returns only its message, with no text or preview.
  if (!out.changed) return answer;
  const FixPreview pv = previewChange(text, out.text);
  const auto lines = [](const std::vector<PreviewLine>& view) {
    Json list = Json::array();
    for (const PreviewLine& l : view)
      list.push_back(Json{{"n", l.n}, {"text", l.text}, {"changed", l.changed}});
    return list;
  };
  // changed follows the preview. A fix that claims a change but leaves the text the same answers
  // changed false and "Nothing would change".
  answer["changed"] = !pv.same;
  answer["text"] = pv.text;
  // The line is the preview's first changed line, or the fix's own line when nothing changed.
  answer["line"] = pv.same ? out.line : pv.first;
  // An empty action label falls back to the generic title.
  answer["title"] = action->label.empty() ? "Apply this fix?" : action->label;
  answer["preview"] = Json{{"same", pv.same},
                           {"before", lines(pv.before)},
                           {"after", lines(pv.after)},
                           {"summary", pv.same ? "Nothing would change" : pv.summary}};
  if (pv.same) answer["msg"] = "Nothing would change";
  return answer;
}

}  // namespace

void addProblemMethods(Registry& methods) {
  methods["problemsView"] = problemsView;
  methods["problemsLike"] = problemsLike;
  methods["problemFix"] = problemFix;
}

}  // namespace tvx::api
