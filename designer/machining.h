#pragma once
// Edits of the "⚙ Machining" list: add, duplicate, delete, move, switch and set a field of an
// operation by the rules of its tile, and the material pick that rescales the cutting speeds.
#include <optional>
#include <string>

#include "designer/model.h"

namespace tvx::designer {

/// Appends a new operation of the kind: a copy of the last one of that kind in the list (the
/// kind's defaults when there is none), switched on, with a new id made from `stamp`.
/// Returns its index; Unknown adds nothing and gives −1.
int addOperation(DesignerState& s, OpKind k, long long stamp);

/// Puts a copy of operation `i` with a new id right after it; false when there is no such one.
bool duplicateOperation(DesignerState& s, int i, long long stamp);

/// Removes operation `i`: "{title} removed – ↶ isn’t needed: + Add operation brings it back";
/// none when there is no such one.
std::optional<std::string> deleteOperation(DesignerState& s, int i);

/// Moves operation `from` so that it ends up at index `to`; false when nothing moves.
bool moveOperation(DesignerState& s, int from, int to);

/// Why a field was not set.
enum class FieldFault { None, NoOperation, NoField };

/// Sets a field of operation `i` from what the tile holds (`text`; none for a null): check
/// boxes store 1 or 0, `t` and `dir` the number, `mx`, `ef`, `cb` and `po` none when emptied,
/// `xe` none when not a number, the text fields the text, every other field the typed number (a
/// fraction of whole numbers allowed) or 0.
FieldFault setOperationField(DesignerState& s, int i, const std::string& name,
                             const std::optional<std::string>& text);

/// Picks a material for the stock: records every operation's mild-steel speed once, sets the
/// SFPM of every CSS operation from it, and names the material. Gives the message, or none
/// when the name is not in the list (nothing changes then).
std::optional<std::string> pickMaterial(DesignerState& s, const std::string& name);

}  // namespace tvx::designer
