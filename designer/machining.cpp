/*
 * Edits the list of machining operations held in the designer state: adding, copying, removing and
 * reordering entries, setting one field from typed text, and rescaling cutting speeds when the
 * material changes. Each index-taking edit first checks its index and changes nothing on a bad
 * one. addOperation and duplicateOperation pass the whole list to assignIds after inserting.
 * setOperationField reaches the field through the member pointer that the kind's field table
 * gives.
 */
#include "designer/machining.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace tvx::designer {
namespace {

bool validIndex(const DesignerState& s, int i) { return i >= 0 && i < static_cast<int>(s.ops.list.size()); }

// An empty string counts as blank too, because all_of over no characters is true.
bool blank(const std::string& text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return std::isspace(static_cast<unsigned char>(c)); });
}

// A check box: a true or non-zero value is on.
int flagOf(const std::optional<std::string>& text) {
  // No text, text that is no number, and 0 all give off.
  if (!text) return 0;
  if (*text == "true") return 1;
  const std::optional<double> v = typedNumber(*text);
  return v && *v != 0 ? 1 : 0;
}

}  // namespace

int addOperation(DesignerState& s, OpKind k, long long stamp) {
  if (k == OpKind::Unknown) return -1;
  std::vector<Operation>& list = s.ops.list;
  Operation op = defaultOperation(k);
  // Searching from the back makes the new entry a copy of the latest entry of this kind, so it
  // starts with the settings last used. Only when there is no such entry does it take the
  // defaults.
  for (auto it = list.rbegin(); it != list.rend(); ++it)
    if (it->k == k) {
      op = *it;
      break;
    }
  // The copy's id is cleared, and the new entry is switched on whatever the state of its source.
  op.id.clear();
  op.on = 1;
  list.push_back(op);
  assignIds(list, stamp);
  return static_cast<int>(list.size()) - 1;
}

bool duplicateOperation(DesignerState& s, int i, long long stamp) {
  if (!validIndex(s, i)) return false;
  std::vector<Operation>& list = s.ops.list;
  Operation copy = list[i];
  copy.id.clear();
  // The copy goes right after its source and keeps the source's on flag.
  list.insert(list.begin() + i + 1, copy);
  assignIds(list, stamp);
  return true;
}

std::optional<std::string> deleteOperation(DesignerState& s, int i) {
  if (!validIndex(s, i)) return std::nullopt;
  // The title is read before the erase, because erasing would leave the reference dangling.
  const std::string title = operationTitle(s.ops.list[i]);
  s.ops.list.erase(s.ops.list.begin() + i);
  return title + " removed – ↶ isn’t needed: + Add operation brings it back";
}

bool moveOperation(DesignerState& s, int from, int to) {
  if (!validIndex(s, from) || !validIndex(s, to) || from == to) return false;
  std::vector<Operation>& list = s.ops.list;
  Operation op = std::move(list[from]);
  // to is an index into the list after removal, so the entry ends up at to: moving 0 to 2 in A B C
  // D gives B C A D.
  list.erase(list.begin() + from);
  list.insert(list.begin() + to, std::move(op));
  return true;
}

FieldFault setOperationField(DesignerState& s, int i, const std::string& name,
                             const std::optional<std::string>& text) {
  if (!validIndex(s, i)) return FieldFault::NoOperation;
  Operation& op = s.ops.list[i];
  const OpField* field = operationField(op.k, name);
  if (!field) return FieldFault::NoField;
  const std::optional<double> typed = text ? typedNumber(*text) : std::nullopt;
  const bool emptied = !text || blank(*text);
  switch (field->type) {
    case FieldType::Flag:
      op.*(field->whole) = flagOf(text);
      break;
    case FieldType::Whole:
      // Values of size 1e9 or more, and text that is no number, become 0, which keeps the rounded
      // value inside an int.
      op.*(field->whole) = typed && std::fabs(*typed) < 1e9 ? static_cast<int>(std::lround(*typed)) : 0;
      break;
    case FieldType::Number:
      op.*(field->num) = typed.value_or(0);
      break;
    case FieldType::Optional: {
      // Only these four optional fields can be emptied. The others store 0 for blank text or text
      // that is no number.
      const bool nullable = name == "mx" || name == "ef" || name == "cb" || name == "po";
      if (nullable && emptied)
        (op.*(field->opt)).reset();
      else
        op.*(field->opt) = typed.value_or(0);
      break;
    }
    case FieldType::Loose:
      // An empty field counts as 0; text that is no number keeps "no number" and its own meaning.
      if (emptied)
        op.*(field->opt) = 0.0;
      else
        op.*(field->opt) = typed;
      break;
    case FieldType::Text:
      op.*(field->text) = text.value_or("");
      break;
  }
  return FieldFault::None;
}

std::optional<std::string> pickMaterial(DesignerState& s, const std::string& name) {
  const std::optional<Material> picked = findMaterial(name);
  if (!picked) return std::nullopt;
  const std::optional<Material> current = findMaterial(s.d.st.mat);
  // fc is the current material's figure over 150, or 1 when the current name is not found.
  const double fc = current ? current->figure / 150 : 1;
  for (Operation& op : s.ops.list) {
    // base is set only once, as sfm scaled back to figure 150. Later picks scale from that base,
    // so rounding does not pile up over repeated changes.
    if (!op.base) op.base = op.sfm / fc;
    // Only entries whose css tests true are rescaled, to the nearest 10 and at least 50: base 500
    // with figure 100 gives 333.3, stored as 330.
    if (op.css) op.sfm = std::max(50.0, std::round(*op.base * picked->figure / 150 / 10) * 10);
  }
  s.d.st.mat = picked->name;
  const Operation rough = activeOperation(s.ops.list, OpKind::RoughOd);
  const Operation finish = activeOperation(s.ops.list, OpKind::FinishOd);
  return std::string(picked->name) + ": SFPM set to " + shortestText(rough.sfm) + " rough, " +
         shortestText(finish.sfm) +
         " finish (scaled from your mild-steel speeds) – change any of them under Machining";
}

}  // namespace tvx::designer
