/*
 * Turns a generated program into one ready to open. The text is upper-cased, the tools it calls
 * are found by scanning its T words, and a copy of the starting Settings is filled from the form's
 * inputs. NamedInputs finds each input by phrases in its normalized label, preferring what was
 * typed over the field's stored value. openAsProgram then sets journals, recess, workshift, steady
 * rest and stock size in that order, because the stock length adds the workshift set just before
 * it. It ends with a message that sums up the result.
 */
#include "templates/template_open.h"

#include <cmath>
#include <limits>

#include "templates/formula_value.h"

namespace tvx::templates {
namespace {

// Marks "no number". NaN fails every comparison, so callers test it with positive() or
// std::isfinite.
constexpr double kNone = std::numeric_limits<double>::quiet_NaN();

// A label with its blanks made single and in upper case, for matching names of inputs.
std::string normalLabel(std::string_view label) {
  std::string out;
  for (const char c : upper(label)) {
    const bool blank = c == ' ' || c == '\t' || c == '\n' || c == '\r';
    // Skips blanks at the start and any blank after a space. "  diameter\tof  roll " becomes
    // "DIAMETER OF ROLL" once the loop below drops the trailing space.
    if (blank && (out.empty() || out.back() == ' ')) continue;
    out += blank ? ' ' : c;
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

// The inputs of the form by what their labels name.
class NamedInputs {
 public:
  // Keeps only non-heading fields that apply to the type, in form order, so the first matching
  // field wins. It holds a reference to `inputs`, which must outlive this object.
  NamedInputs(const TemplateBook& workbook, const std::vector<FormField>& fields, const InputValues& inputs,
              std::string_view type)
      : inputs_(inputs), sheet_(inputSheetName(workbook)) {
    for (const FormField& f : fields)
      if (!f.heading && appliesTo(f, type)) fields_.push_back({normalLabel(f.label), &f});
  }

  /// The value of the first field whose label holds any of the phrases, as a number; NaN when
  /// there is none or it is not a number.
  double number(std::initializer_list<const char*> phrases) const {
    for (const auto& [label, field] : fields_) {
      for (const char* p : phrases) {
        // Matches a substring, so the phrase "STOCK I.D." also matches a longer label that
        // contains it.
        if (label.find(p) == std::string::npos) continue;
        // Typed values are keyed "sheet!address". Without a typed value, the field's own value is
        // used.
        const auto typed = inputs_.cells.find(sheet_ + "!" + field->addr);
        const Value& v = typed != inputs_.cells.end() ? typed->second : field->v;
        if (v.kind == formula::ValueKind::Number) return v.number;
        if (v.kind == formula::ValueKind::Text)
          if (const auto n = formula::numberFromText(v.text)) return *n;
        // The first matching field decides: if it holds no number, later fields are not tried.
        return kNone;
      }
    }
    return kNone;
  }

 private:
  const InputValues& inputs_;
  std::string sheet_;
  std::vector<std::pair<std::string, const FormField*>> fields_;
};

// Rejects zero, negatives, NaN and infinity.
bool positive(double x) { return std::isfinite(x) && x > 0; }

double round4(double x) { return formula::roundDecimals(x, 4); }

// Moves `i` past `digits` only on a match.
bool matchesNumber(std::string_view s, std::size_t& i, const std::string& digits) {
  if (s.substr(i, digits.size()) != digits) return false;
  i += digits.size();
  return true;
}

}  // namespace

// The four passes use the bits of `zeros`: bit 0 needs a '0' before the tool number and bit 1 a
// '0' before the offset. For tool 1, offset 1 this tries T11, T011, T101 and T0101. Only an
// upper-case 'T' counts, so callers pass upper-cased text.
bool callsTool(std::string_view program, int key) {
  const std::string tool = std::to_string(toolNumber(key));
  const std::string offset = std::to_string(toolOffset(key));
  for (std::size_t at = program.find('T'); at != std::string_view::npos; at = program.find('T', at + 1)) {
    for (int zeros = 0; zeros < 4; ++zeros) {
      std::size_t i = at + 1;
      if ((zeros & 1) && !(i < program.size() && program[i++] == '0')) continue;
      if (!matchesNumber(program, i, tool)) continue;
      if ((zeros & 2) && !(i < program.size() && program[i++] == '0')) continue;
      if (!matchesNumber(program, i, offset)) continue;
      // A following digit rejects the match, so T11 does not match inside T112.
      if (i < program.size() && program[i] >= '0' && program[i] <= '9') continue;
      return true;
    }
  }
  return false;
}

ToolTable calledTools(std::string_view program, const ToolTable& workbookTools) {
  // An empty workbook list falls back to the template defaults. The order of the list is kept.
  const ToolTable list = workbookTools.empty() ? templateTools() : workbookTools;
  ToolTable out;
  for (const ToolEntry& t : list)
    if (callsTool(program, t.n)) out.push_back(t);
  return out;
}

OpenedProgram openAsProgram(std::string_view program, const TemplateBook& workbook,
                            const std::vector<FormField>& fields, const InputValues& inputs,
                            std::string_view type, const Settings& start) {
  OpenedProgram out;
  bool blank = true;
  // An empty program also counts as blank, since `blank` starts true.
  for (const char c : program) blank = blank && (c == ' ' || c == '\t' || c == '\n' || c == '\r');
  if (blank) {
    out.blank = true;
    out.message = "Nothing to open";
    return out;
  }
  // Upper-casing comes first so that callsTool sees lower-case t words as T.
  out.text = upper(program);
  out.tools = calledTools(out.text, workbook.tools);
  // Settings not touched below keep the values from `start`.
  Settings s = start;
  const NamedInputs named(workbook, fields, inputs, type);

  // Journals: the ones whose diameter and length are both given.
  struct Journal {
    double dia, length;
  };
  std::vector<Journal> journals;
  // Each journal needs both a positive diameter and a positive length, under either spelling. A
  // missing first journal does not stop the later ones.
  for (const char* n : {"FIRST", "SECOND", "THIRD", "FOURTH"}) {
    const std::string d1 = std::string("DIAMETER OF ") + n + " JOURNAL";
    const std::string d2 = std::string("DIAMETER OF ") + n + " JRNL";
    const std::string l1 = std::string("LENGTH OF ") + n + " JOURNAL";
    const std::string l2 = std::string("LENGTH OF ") + n + " JRNL";
    const double dia = named.number({d1.c_str(), d2.c_str()});
    const double length = named.number({l1.c_str(), l2.c_str()});
    if (positive(dia) && positive(length)) journals.push_back({dia, length});
  }
  if (!journals.empty()) {
    double longest = 0;
    for (const Journal& j : journals) longest = std::max(longest, j.length);
    const double notRoughed = named.number({"NOT ROUGHED"});
    std::string steps;
    // A positive NOT ROUGHED value gives one step by the longest length. Otherwise each journal
    // gives its diameter plus 0.15, rounded to 4 places, by its length: dia 2.5 and length 4 give
    // 2.65 by 4.
    if (positive(notRoughed)) {
      steps = shortNumber(notRoughed) + "x" + shortNumber(longest);
    } else {
      for (const Journal& j : journals) {
        if (!steps.empty()) steps += ", ";
        steps += shortNumber(round4(j.dia + 0.15)) + "x" + shortNumber(j.length);
      }
    }
    s.stp = steps;
    s.stpe = 2;
    // The stock length must be at least twice the longest journal plus 8: a longest length of 12
    // needs 32. The negated test also replaces a NaN length. LENGTH OF PART below can still set it
    // again.
    const double needed = std::ceil(2 * longest + 8);
    if (!(s.b >= needed)) s.b = needed;
  } else {
    s.stp.clear();
  }

  // Recess: only for program types of a recessed head, and only as deep as the finish depth
  // leaves room for (a depth of 0 or less is no recess).
  s.rcd = 0;
  // Recess diameter and depth reset to 0 on every open. rce changes only when a recess is set.
  s.rcz = 0;
  bool recess = false;
  if (upper(type).find("RECESS") != std::string::npos) {
    const double finishDia = named.number({"FINISH DIA OF RECESS", "FINISH DIAMETER OF RECESS"});
    const double finishDepth = named.number({"FINISH DEPTH OF RECESS"});
    // The finish depth must exceed 0.07, since the rough depth is 0.07 less.
    if (positive(finishDia) && positive(finishDepth) && finishDepth - 0.07 > 0) {
      const double rough = named.number({"ROUGH DIA OF RECESS", "ROUGH DIAMETER OF RECESS"});
      double bore = named.number({"STOCK I.D."});
      // s.id is still the starting bore here, because the stock section below sets it later.
      if (!std::isfinite(bore)) bore = s.id;
      // The rough diameter counts only above the bore plus 0.001 and below the finish diameter.
      // Otherwise the finish diameter less 0.02 is used: finish 6 and rough 7 give 5.98.
      s.rcd = std::isfinite(rough) && rough > bore + 0.001 && rough < finishDia ? rough
                                                                                : round4(finishDia - 0.02);
      s.rcz = round4(finishDepth - 0.07);
      s.rce = 2;
      recess = true;
    }
  }

  const double workshift = named.number({"WORKSHIFT"});
  // Zero is accepted here, unlike the positive() checks elsewhere.
  if (std::isfinite(workshift) && workshift >= 0) {
    s.fa = workshift;
    s.fa2 = workshift;
  }

  const double rest = named.number({"CENTER OF AUTO REST", "CENTER OF STEADY REST"});
  if (positive(rest)) s.srz = rest;

  double dia = named.number({"DIAMETER OF ROLL"});
  // DIAMETER OF ROLL takes precedence over the O.D. inputs.
  if (!positive(dia)) dia = named.number({"ROUGH O.D.", "STOCK O.D."});
  if (positive(dia)) {
    out.sized = true;
    s.type = "lathe";
    s.stock = 1;
    s.freshStock = false;
    s.a = dia;
    const double bore = named.number({"STOCK I.D."});
    // The bore is kept only when it lies between 0 and the diameter; otherwise it becomes 0.
    s.id = std::isfinite(bore) && bore > 0 && bore < dia ? bore : 0;
    const double jaws = named.number({"LENGTH OF JAWS"});
    if (positive(jaws)) s.jg = jaws;
    const double length = named.number({"LENGTH OF PART"});
    // The workshift is added to the part length: 40 and 0.25 give 40.25.
    if (positive(length)) s.b = round4(length + s.fa);
    const double reach = std::ceil(s.b + 2);
    // Z0 moves out to at least ceil(b + 2) beyond zero: b 40.25 gives -43.
    if (s.z0 > -reach) s.z0 = -reach;
    // With diameter 10, an hx below 11 becomes 12.
    if (s.hx < dia + 1) s.hx = std::ceil(dia + 2);
  }
  out.settings = s;

  // The message is built even when nothing was sized, so it shows the starting stock diameter.
  std::string message = "Program built from “" + std::string(type) + "” – stock Ø" + shortNumber(s.a);
  if (s.id > 0) message += " × ID " + shortNumber(s.id);
  message += " × " + shortNumber(s.b);
  if (!s.stp.empty()) message += " · journals " + s.stp;
  if (recess)
    message += " · recess Ø" + shortNumber(s.rcd) + " × " + shortNumber(s.rcz) + " deep at " +
               (s.rce == 1 ? "End A" : "both ends");
  message += " – give it a name in the Program name box, then press ▶ Play";
  out.message = std::move(message);
  return out;
}

}  // namespace tvx::templates
