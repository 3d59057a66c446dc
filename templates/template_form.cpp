/*
 * Builds the operator's form for a template workbook in two passes. templateFields picks the
 * input-sheet cells that become entries and headings, either from the workbook's field groups or
 * by scanning label columns A, D and G. showTemplateForm then turns those entries into views for
 * one program type. It hides entries by type, by closed sections and by showIf rules, lays typed
 * inputs over stored values, and picks a control: a macro picker, fixed options, a list
 * validation, or choices parsed from the label text. Choices match values loosely, by the
 * spreadsheet's comparison or by case-insensitive text.
 */
#include "templates/template_form.h"

#include <algorithm>
#include <set>

#include "templates/formula_refs.h"
#include "templates/text_utf8.h"

namespace tvx::templates {
namespace {

using formula::ValueKind;

// Only these four ASCII blanks count, so trim leaves any other whitespace in place.
bool isBlankChar(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
// ASCII only: bytes of UTF-8 text count as separators here, which codePairs and lastNumber rely
// on.
bool isAlnum(char c) { return isDigit(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

std::string_view trim(std::string_view s) {
  while (!s.empty() && isBlankChar(s.front())) s.remove_prefix(1);
  while (!s.empty() && isBlankChar(s.back())) s.remove_suffix(1);
  return s;
}

// substr clamps to the view's size, so a head longer than s compares unequal instead of throwing.
bool startsWith(std::string_view s, std::string_view head) { return s.substr(0, head.size()) == head; }

// A label that begins with the word IF: "IF RECESSED", "IF:", not "IFS".
bool beginsWithIf(std::string_view upperLabel) {
  // "IF:" has ':' at index 2, which is not alphanumeric, so it counts; "IFS" has 'S' there, so it
  // does not.
  return startsWith(upperLabel, "IF") && (upperLabel.size() == 2 || !isAlnum(upperLabel[2]));
}

// Text of a stored content that is not a formula; empty for formulas and blanks.
std::string plainText(const std::optional<Value>& content) {
  // A missing, blank or formula cell gives "", so a formula is never taken as a label or a note.
  if (!content || formula::isFormula(*content) || content->kind == ValueKind::Blank) return {};
  return formula::toText(*content);
}

// Inclusive bounds, kept ordered so that r0 <= r1 and c0 <= c1.
struct Rect {
  int r0, c0, r1, c1;
};

// The cells of the input sheet that some formula reads: references naming the input sheet,
// references without a sheet in the input sheet's own formulas, and defined names on it.
struct Referenced {
  std::set<CellKey> cells;
  std::vector<Rect> ranges;

  void add(const formula::RefToken& ref) {
    if (!ref.isRange) {
      cells.insert(ref.first);
      return;
    }
    // The corners are ordered, so a range written "B5:A2" still covers rows 2–5 and columns A–B.
    ranges.push_back({std::min(ref.first.row, ref.second.row), std::min(ref.first.col, ref.second.col),
                      std::max(ref.first.row, ref.second.row), std::max(ref.first.col, ref.second.col)});
  }
  // Single cells are looked up in the set; ranges are scanned one by one on each call.
  bool has(CellKey cell) const {
    if (cells.count(cell)) return true;
    for (const Rect& r : ranges)
      if (cell.row >= r.r0 && cell.row <= r.r1 && cell.col >= r.c0 && cell.col <= r.c1) return true;
    return false;
  }
};

Referenced referencedCells(const TemplateBook& book, int input) {
  Referenced out;
  // The sheet names are compared lowercased, so a reference naming the input sheet in any case
  // counts.
  const std::string inputName = formula::lowerText(book.sheets[static_cast<std::size_t>(input)].name);
  for (std::size_t i = 0; i < book.sheets.size(); ++i) {
    const bool onInput = static_cast<int>(i) == input;
    for (const auto& [cell, content] : book.sheets[i].cells) {
      if (!formula::isFormula(content)) continue;
      for (const formula::RefToken& ref : formula::findReferences(content.text)) {
        // A reference with a sheet counts when that sheet is the input sheet; one without a sheet
        // counts only inside the input sheet's own formulas.
        if (ref.hasSheet ? formula::lowerText(ref.sheet) == inputName : onInput) out.add(ref);
      }
    }
  }
  // A defined name counts only when its target is exactly one reference that names the input
  // sheet; targets with several references, or with none, are skipped.
  for (const auto& [name, target] : book.names) {
    const auto refs = formula::findReferences(target);
    if (refs.size() == 1 && refs[0].hasSheet && formula::lowerText(refs[0].sheet) == inputName)
      out.add(refs[0]);
  }
  return out;
}

// Whitespace-only text counts as empty, so a cell holding " " does not by itself make its label an
// input.
bool isEmptyContent(const std::optional<Value>& content) {
  if (!content) return true;
  if (content->kind == ValueKind::Blank) return true;
  return content->kind == ValueKind::Text && trim(content->text).empty();
}

std::optional<Value> storedAt(const TemplateSheet& sheet, CellKey cell) {
  const auto it = sheet.cells.find(cell);
  if (it == sheet.cells.end()) return std::nullopt;
  return it->second;
}

// The note is the plain text of the cell to the right of the value cell; a missing value cell
// gives a blank value.
FormField fieldAt(const TemplateSheet& sheet, CellKey cell, std::string label, char col) {
  FormField f;
  f.addr = formula::addressText(cell);
  f.label = std::move(label);
  f.v = storedAt(sheet, cell).value_or(formula::blankValue());
  if (const Validation* dv = validationOf(sheet, cell)) f.dv = *dv;
  f.col = col;
  f.note = plainText(storedAt(sheet, {cell.row, cell.col + 1}));
  return f;
}

// Kinds must agree, so typed text "1" never equals a stored number 1; kinds outside the switch
// compare by their text.
bool sameValue(const Value& a, const Value& b) {
  if (a.kind != b.kind) return false;
  switch (a.kind) {
    case ValueKind::Number:
      return a.number == b.number;
    case ValueKind::Text:
      return a.text == b.text;
    case ValueKind::Boolean:
      return a.boolean == b.boolean;
    case ValueKind::Blank:
      return true;
    default:
      return formula::toText(a) == formula::toText(b);
  }
}

// A shown value matches a choice or a showIf value: by the spreadsheet's comparison, or by
// their texts without regard to case (a number typed as text still picks its choice).
bool matches(const Value& a, const Value& b) {
  // Error and range values skip the spreadsheet comparison and go straight to text, so "Steel"
  // still matches "STEEL".
  if (a.kind != ValueKind::Error && b.kind != ValueKind::Error && a.kind != ValueKind::Range &&
      b.kind != ValueKind::Range && formula::compareValues(a, b) == 0)
    return true;
  return formula::lowerText(formula::toText(a)) == formula::lowerText(formula::toText(b));
}

// run counts consecutive spaces only: "A     B" with five spaces becomes "A  B", while tabs pass
// unchanged.
std::string cutBlanks(std::string_view label) {
  std::string out;
  int run = 0;
  for (const char c : label) {
    run = c == ' ' ? run + 1 : 0;
    if (run <= 2) out += c;
  }
  return out;
}

// "2" becomes the number 2, so it compares with numeric cells; "STEEL" stays text.
Value choiceValue(std::string_view text) {
  if (const auto n = formula::numberFromText(text)) return formula::numberValue(*n);
  return formula::textValue(std::string(text));
}

// Duplicates are found by their text, and the first label seen is kept.
void addChoice(std::vector<Choice>& choices, Value value, std::string label) {
  for (const Choice& c : choices)
    if (formula::toText(c.value) == formula::toText(value)) return;  // duplicates removed
  choices.push_back({std::move(value), std::move(label)});
}

// Code=words pairs of a label: "1=STEEL 2=STAINLESS" → (1, "STEEL"), (2, "STAINLESS").
std::vector<std::pair<std::string, std::string>> codePairs(std::string_view label) {
  struct Mark {
    std::size_t code;  // where the code stands
    std::size_t eq;    // where its "=" stands
  };
  std::vector<Mark> marks;
  // Each "=" whose nearest non-space character before it is a single digit or letter marks a code:
  // "1=STEEL 2=STAINLESS" gives codes at 0 and 8, with "=" at 1 and 9.
  for (std::size_t i = 0; i < label.size(); ++i) {
    if (label[i] != '=') continue;
    std::size_t j = i;
    while (j > 0 && label[j - 1] == ' ') --j;
    if (j == 0 || !isAlnum(label[j - 1])) continue;
    const std::size_t code = j - 1;
    // "X10=5" gives no mark, because the '1' before the '0' is alphanumeric.
    if (code > 0 && isAlnum(label[code - 1])) continue;  // a code is one digit or letter
    marks.push_back({code, i});
  }
  std::vector<std::pair<std::string, std::string>> pairs;
  for (std::size_t k = 0; k < marks.size(); ++k) {
    const std::size_t from = marks[k].eq + 1;
    // A pair's words run up to the next code, not the next "=": for the example, the first span is
    // "STEEL " and the second is "STAINLESS".
    std::size_t to = k + 1 < marks.size() ? marks[k + 1].code : label.size();
    std::string_view words = label.substr(from, to - from);
    const std::size_t close = words.find_first_of(")]");
    if (close != std::string_view::npos) words = words.substr(0, close);
    words = trim(words);
    while (!words.empty() && (words.back() == ',' || words.back() == ';' || words.back() == '/'))
      words = trim(words.substr(0, words.size() - 1));
    // A single pair with no words empties the whole result, so a label such as "A= B=" lists
    // nothing.
    if (words.empty()) return {};
    pairs.emplace_back(std::string(1, label[marks[k].code]), std::string(words));
  }
  return pairs;
}

// The texts a list validation offers: a range's values, else the list's text split at commas.
std::vector<Choice> validationChoices(const Validation& dv, formula::Book& book, const std::string& sheet) {
  std::vector<std::string> texts;
  const std::string_view f1 = trim(dv.f1);
  // A quoted formula is a literal list and is never evaluated.
  const bool quoted = f1.size() >= 2 && f1.front() == '"' && f1.back() == '"';
  const Value result = quoted ? formula::blankValue() : book.evalExpr(f1, sheet);
  // A range gives one text per value; an unquoted expression that holds a reference and evaluates
  // without error gives its one value; anything else is split at commas.
  if (result.kind == ValueKind::Range) {
    for (const Value& v : result.range->values()) texts.push_back(formula::toText(v));
  } else if (!quoted && !f1.empty() && result.kind != ValueKind::Error &&
             !formula::findReferences(f1).empty()) {
    texts.push_back(formula::toText(result));
  } else {
    std::string_view list = quoted ? f1.substr(1, f1.size() - 2) : f1;
    std::size_t at = 0;
    while (true) {
      const std::size_t comma = list.find(',', at);
      texts.emplace_back(
          trim(list.substr(at, comma == std::string_view::npos ? list.size() - at : comma - at)));
      if (comma == std::string_view::npos) break;
      at = comma + 1;
    }
  }
  std::vector<Choice> choices;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    // Only a leading empty item survives, as a blank choice labelled "None": the quoted list
    // ",A,B" gives None, A, B.
    if (texts[i].empty() && i > 0) continue;
    addChoice(choices, texts[i].empty() ? formula::blankValue() : choiceValue(texts[i]),
              texts[i].empty() ? "None" : texts[i]);
  }
  return choices;
}

// Labels that name what Stock & Machine holds.
bool setsStock(std::string_view upperLabel) {
  // These phrases are substring matches, so callers must pass the label already uppercased.
  static const char* const kPhrases[] = {
      "WORKSHIFT",  "DIAMETER OF ROLL", "NOT ROUGHED",    "ROUGH O.D.",          "STOCK O.D.",
      "STOCK I.D.", "LENGTH OF PART",   "LENGTH OF JAWS", "CENTER OF AUTO REST", "CENTER OF STEADY REST"};
  for (const char* p : kPhrases)
    if (upperLabel.find(p) != std::string_view::npos) return true;
  for (const char* w : {"JOURNAL", "JOURNALS", "JRNL", "JRNLS"})
    if (hasWord(upperLabel, w)) return true;
  return false;
}

// The macros of a folder (by name without regard to case, else without a trailing s) that
// are subprograms.
std::vector<const Macro*> folderMacros(const MacroLibrary& macros, std::string_view folder) {
  const std::string wanted = formula::lowerText(folder);
  auto inFolder = [&](const std::string& name) { return formula::lowerText(name) == wanted; };
  bool any = false;
  // The exact folder name wins; only when no macro has it is a trailing 's' dropped, so "Grooves"
  // falls back to "groove".
  for (const Macro& m : macros.items) any = any || inFolder(m.folder);
  std::string singular = wanted;
  if (!any && !singular.empty() && singular.back() == 's') singular.pop_back();
  std::vector<const Macro*> out;
  for (const Macro& m : macros.items) {
    const std::string f = formula::lowerText(m.folder);
    // Only macros whose code yields a subprogram number are offered; the pointers point into
    // macros.items.
    if ((any ? f == wanted : f == singular) && subprogramNumber(m.code)) out.push_back(&m);
  }
  return out;
}

std::string withoutLead(std::string text, std::string_view lead) {
  // The comparison is against upper(text), so lead must be given in uppercase.
  if (upper(text).rfind(lead, 0) == 0) text.erase(0, lead.size());
  return text;
}

}  // namespace

std::string inputKey(const TemplateBook& book, std::string_view addr) {
  // This is the same key that showTemplateForm builds for inputs.cells and inputs.macros.
  return inputSheetName(book) + "!" + std::string(addr);
}

// The number test uses the trimmed text but the text value keeps the original: " 12 " gives 12, "
// " gives blank, and " ab " stays " ab ".
Value typedValue(std::string_view text) {
  const std::string_view t = trim(text);
  if (t.empty()) return formula::blankValue();
  if (const auto n = formula::numberFromText(t)) return formula::numberValue(*n);
  return formula::textValue(std::string(text));
}

// RECESS types, in any case, keep their own open state: heading "IF JOURNAL" with type "Recessed"
// gives "_sec:IF JOURNAL@R".
std::string sectionKey(std::string_view heading, std::string_view type) {
  std::string key = "_sec:" + std::string(heading);
  if (upper(type).find("RECESS") != std::string::npos) key += "@R";
  return key;
}

bool appliesTo(const FormField& field, std::string_view type) {
  if (!field.only) return true;
  const std::string wanted = formula::lowerText(type);
  // The program types compare case-insensitively.
  for (const std::string& t : *field.only)
    if (formula::lowerText(t) == wanted) return true;
  return false;
}

std::vector<FormField> templateFields(const TemplateBook& book) {
  std::vector<FormField> out;
  const int input = inputSheetIndex(book);
  // Without an input sheet the form has no entries.
  if (input < 0) return out;
  const TemplateSheet& sheet = book.sheets[static_cast<std::size_t>(input)];

  // Groups replace the column scan entirely; a group with an empty head adds only its cells.
  if (!book.groups.empty()) {
    for (const FieldGroup& group : book.groups) {
      if (!group.head.empty()) {
        FormField h;
        h.heading = true;
        h.head = group.head;
        h.col = 'A';
        h.only = group.only;
        out.push_back(std::move(h));
      }
      for (const std::string& address : group.cells) {
        const auto cell = formula::parseAddress(address);
        // Unparseable addresses and formula cells are skipped, since a formula cell is not typed
        // into.
        if (!cell) continue;
        const auto content = storedAt(sheet, *cell);
        if (content && formula::isFormula(*content)) continue;
        std::string label = cell->col > 1 ? plainText(storedAt(sheet, {cell->row, cell->col - 1})) : "";
        if (trim(label).empty()) label = formula::addressText(*cell);
        // The label column is the one left of the cell: "E7" takes its label from D7 with col 'D';
        // column A cells and cells with a two-letter label column fall back to 'A'.
        const std::string column = cell->col > 1 ? formula::colName(cell->col - 1) : "A";
        FormField f = fieldAt(sheet, *cell, std::move(label), column.size() == 1 ? column[0] : 'A');
        f.only = group.only;
        out.push_back(std::move(f));
      }
    }
    return out;
  }

  const Referenced referenced = referencedCells(book, input);
  // Every column A entry comes before those of D, then G, in sheet.cells' order;
  // showTemplateForm's sections depend on this order.
  for (const int labelCol : {1, 4, 7}) {
    const char col = static_cast<char>('A' + labelCol - 1);
    for (const auto& [cell, content] : sheet.cells) {
      if (cell.col != labelCol || content.kind != ValueKind::Text || formula::isFormula(content)) continue;
      const std::string_view label = trim(content.text);
      if (label.empty()) continue;
      const CellKey valueCell{cell.row, labelCol + 1};
      const auto value = storedAt(sheet, valueCell);
      if (value && formula::isFormula(*value)) continue;
      const std::string upperLabel = upper(label);
      // A column A label beginning with the word IF is an input even when its value cell is empty,
      // except for "IF HEAD".
      const bool ifInput = labelCol == 1 && beginsWithIf(upperLabel) && !startsWith(upperLabel, "IF HEAD");
      // The value cell is the label's right neighbour; it is an input when it holds something, has
      // a validation, or is read by some formula or name.
      const bool input = !isEmptyContent(value) || ifInput || validationOf(sheet, valueCell) != nullptr ||
                         referenced.has(valueCell);
      if (input) {
        out.push_back(fieldAt(sheet, valueCell, content.text, col));
        continue;
      }
      // Non-input labels in D and G are always headings, whereas column A labels are headings only
      // with these leads.
      const bool heading = labelCol != 1 || startsWith(upperLabel, "FILL IN") ||
                           startsWith(upperLabel, "IF HEAD") || startsWith(upperLabel, "RECESS");
      if (!heading) continue;
      FormField h;
      h.heading = true;
      h.head = std::string(label);
      h.col = col;
      out.push_back(std::move(h));
    }
  }
  return out;
}

std::vector<Choice> labelChoices(std::string_view label) {
  // Three forms are tried in turn, and the first that yields choices wins.
  std::vector<Choice> choices;
  // "A" OR "B": the quoted words joined by OR.
  {
    std::vector<std::string> quoted;
    std::vector<std::size_t> ends;
    std::size_t at = 0;
    while (true) {
      const std::size_t open = label.find('"', at);
      if (open == std::string_view::npos) break;
      const std::size_t close = label.find('"', open + 1);
      if (close == std::string_view::npos) break;
      quoted.emplace_back(label.substr(open + 1, close - open - 1));
      ends.push_back(close);
      at = close + 1;
    }
    std::size_t joined = 0;
    // next is the opening quote of the following word, so the gap between two quoted words is
    // tested for exactly OR, in any case.
    for (std::size_t k = 0; k + 1 < quoted.size(); ++k) {
      const std::size_t next = label.find('"', ends[k] + 1);
      if (upper(trim(label.substr(ends[k] + 1, next - ends[k] - 1))) == "OR") ++joined;
    }
    // One OR gap is enough to offer every quoted word: MATERIAL "A" OR "B" gives A and B.
    if (joined > 0 && quoted.size() >= 2) {
      for (const std::string& q : quoted) addChoice(choices, choiceValue(q), q);
      return choices;
    }
  }
  // Two or more code=words pairs.
  const auto pairs = codePairs(label);
  // A single pair is not enough here.
  if (pairs.size() >= 2) {
    for (const auto& [code, words] : pairs) addChoice(choices, choiceValue(code), code + " – " + words);
    return choices;
  }
  // Two numbers joined by OR at the end.
  std::string_view t = trim(label);
  // "ANGLE (30 OR 45)" becomes "ANGLE (30 OR 45".
  while (!t.empty() && (t.back() == ')' || t.back() == '?' || t.back() == '.' || t.back() == ':'))
    t = trim(t.substr(0, t.size() - 1));
  auto lastNumber = [](std::string_view& s) -> std::optional<std::string> {
    std::size_t i = s.size();
    while (i > 0 && (isDigit(s[i - 1]) || s[i - 1] == '.')) --i;
    if (i == s.size()) return std::nullopt;
    if (i > 0 && isAlnum(s[i - 1])) return std::nullopt;
    std::string number(s.substr(i));
    if (!formula::numberFromText(number)) return std::nullopt;
    s = trim(s.substr(0, i));
    return number;
  };
  std::string_view rest = t;
  const auto second = lastNumber(rest);
  // The OR must stand alone; then "30" is taken, since '(' is not alphanumeric, giving the choices
  // 30 and 45.
  if (second && rest.size() >= 2 && upper(rest.substr(rest.size() - 2)) == "OR" &&
      (rest.size() == 2 || !isAlnum(rest[rest.size() - 3]))) {
    rest = trim(rest.substr(0, rest.size() - 2));
    if (const auto first = lastNumber(rest)) {
      addChoice(choices, choiceValue(*first), *first);
      addChoice(choices, choiceValue(*second), *second);
    }
  }
  return choices;
}

std::vector<FieldView> showTemplateForm(const TemplateBook& workbook, const std::vector<FormField>& fields,
                                        formula::Book& book, const InputValues& inputs,
                                        const MacroLibrary& macros, std::string_view type) {
  std::vector<FieldView> out;
  const std::string input = inputSheetName(workbook);
  // RECESS types open every section unless a stored tick says otherwise.
  const bool recessType = upper(type).find("RECESS") != std::string::npos;
  // The open section of each label column; a field below a closed one is hidden.
  std::map<char, bool> sectionOpen;
  for (const FormField& f : fields) {
    FieldView view;
    view.field = f;
    view.shown = appliesTo(f, type);
    if (f.heading) {
      view.title = f.head;
      if (f.col != 'A') {
        view.section = true;
        view.sectionKey = sectionKey(f.head, type);
        const auto set = inputs.sections.find(view.sectionKey);
        // A stored tick state wins over the RECESS default.
        view.ticked = set != inputs.sections.end() ? set->second : recessType;
        const std::string upperHead = upper(f.head);
        if (upperHead.find("RECESS") != std::string::npos) {
          view.title = "Head is recessed";
        } else {
          // "FILL IN BELOW IF X" loses both leads and reads "X".
          view.title = withoutLead(view.title, "FILL IN BELOW ");
          view.title = withoutLead(view.title, "IF ");
        }
        view.sub = view.ticked ? "fill in the sizes below" : "tick to fill in";
        sectionOpen[f.col] = view.ticked;
      }
      out.push_back(std::move(view));
      continue;
    }
    // This only hides; it never shows a field that appliesTo has already hidden.
    if (const auto open = sectionOpen.find(f.col); open != sectionOpen.end() && !open->second)
      view.shown = false;
    const std::string key = input + "!" + f.addr;
    // The field stays shown only when the controlling cell's current value, with the inputs laid
    // over, matches a listed value; an unparseable address reads as blank.
    if (const auto rule = workbook.showIf.find(f.addr); rule != workbook.showIf.end()) {
      const auto controlling = formula::parseAddress(rule->second.cell);
      const Value current = controlling ? book.get(input, *controlling) : formula::blankValue();
      bool any = false;
      for (const Value& v : rule->second.values) any = any || matches(current, v);
      if (!any) view.shown = false;
    }
    view.caption = cutBlanks(f.label);
    const auto typed = inputs.cells.find(key);
    view.value = typed != inputs.cells.end() ? typed->second : f.v;
    // The comparison is exact by kind, so typed text "1" over a stored 1 counts as changed.
    view.changed = typed != inputs.cells.end() && !sameValue(typed->second, f.v);
    const std::string upperLabel = upper(f.label);
    if (setsStock(upperLabel)) {
      view.tag = "→ Stock & Machine";
      view.tagHint = "Opening the program sets this in Stock & Machine";
    }
    // A macro pick replaces any stock tag and returns early, so its value is not matched to a
    // choice and numeric stays false.
    if (const auto pick = workbook.macPick.find(f.addr); pick != workbook.macPick.end()) {
      view.control = Control::Select;
      // The empty-text first choice lets the operator pick no macro, which view.macro then holds
      // as "".
      view.choices.push_back({formula::textValue(""), "– none –"});
      const std::vector<const Macro*> list = folderMacros(macros, pick->second);
      for (const Macro* m : list) view.choices.push_back({formula::textValue(m->id), m->name});
      const auto picked = inputs.macros.find(key);
      view.macro = picked != inputs.macros.end() ? picked->second : "";
      view.tag = "📂 " + pick->second;
      view.tagHint =
          "From 📂 Macros → " + pick->second + " – the subprogram is added to the end of the program";
      if (list.empty())
        view.field.note = "No macros with a program number in this folder yet – add them in 📂 Macros";
      out.push_back(std::move(view));
      continue;
    }
    // Precedence: fixed options that are not empty, then a list validation, then choices parsed
    // from the label.
    if (const auto opts = workbook.opts.find(f.addr); opts != workbook.opts.end() && !opts->second.empty()) {
      view.control = Control::Select;
      view.choices = opts->second;
    } else if (f.dv && f.dv->type == "list") {
      view.control = Control::Select;
      view.choices = validationChoices(*f.dv, book, input);
      // Codes a label explains (1=STEEL 2=STAINLESS) name the choices they match.
      const auto pairs = codePairs(f.label);
      // A single code pair is enough to relabel here, unlike in labelChoices.
      for (Choice& c : view.choices)
        for (const auto& [code, words] : pairs)
          if (formula::toText(c.value) == code) c.label = code + " – " + words;
    } else if (auto listed = labelChoices(f.label); !listed.empty()) {
      view.control = Control::Select;
      view.choices = std::move(listed);
    }
    // A blank value is never matched; otherwise the last matching choice replaces the value, so
    // typed "1" shows the choice stored as 1.
    if (view.control == Control::Select) {
      // The shown value picks its choice even when typed as text ("1" for 1).
      for (const Choice& c : view.choices)
        if (view.value.kind != ValueKind::Blank && matches(view.value, c.value)) view.value = c.value;
    }
    // Text that parses as a number also gets the decimal keyboard, and Select fields get this flag
    // too.
    view.numeric = view.value.kind == ValueKind::Number || view.value.kind == ValueKind::Blank ||
                   (view.value.kind == ValueKind::Text && formula::numberFromText(view.value.text));
    out.push_back(std::move(view));
  }
  return out;
}

}  // namespace tvx::templates
