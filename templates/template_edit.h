#pragma once
// Changing a template workbook: a program type's lines edited as text, program types renamed
// and deleted. Every reference follows: a row that moves keeps the formulas that read it, in
// its own sheet and in the others, and a renamed sheet keeps the formulas that name it.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "templates/template_book.h"

namespace tvx::templates {

/// The program type's column A as the edit box shows it: one line per row, formulas as their
/// "=" text, empty rows as empty lines, trailing empty lines dropped.
std::string editText(const TemplateBook& book, std::string_view type);

/// Where each old row of a sheet goes: a new row, or 0 for a row that was taken out.
struct RowMap {
  std::vector<int> to;  ///< to[r] for old rows 1 … oldRows (to[0] unused)
  int oldRows = 0;
  int newRows = 0;
  /// The new row of an old one; rows below the old lines move by the change in their count.
  int operator()(int row) const;
};

/// Matches old lines to new ones: a longest common subsequence of the texts, the unmatched
/// lines between two matches paired in order; old lines left over are taken out.
RowMap matchLines(const std::vector<std::string>& oldLines, const std::vector<std::string>& newLines,
                  std::vector<bool>* matched = nullptr);

/// A formula with the rows of its references to one sheet renumbered: `own` when the formula
/// stands on that sheet (then references without a sheet name count too). A reference to a
/// row that was taken out reads "#REF!"; a range keeps the rows that are left.
std::string renumberRows(std::string_view formula, std::string_view sheet, bool own, const RowMap& rows);

/// What a change to a workbook gives: the changed workbook and the message, or the reason it
/// was refused (the workbook then stays as it was).
struct EditResult {
  std::optional<TemplateBook> book;
  std::string message;
};

/// "💾 Save template": the type's column A rebuilt from the lines, the other columns' cells
/// moved with their rows, every reference to the sheet's rows renumbered.
EditResult saveLines(const TemplateBook& book, std::string_view type, std::string_view text);

/// Renames a program type; refused when another sheet has the name (in any case), when the
/// spreadsheet could not hold it, or when it would become the input sheet. Formulas, names and
/// groups that name it follow.
EditResult renameType(const TemplateBook& book, std::string_view type, std::string_view name);

/// Deletes a program type; the last one is refused.
EditResult deleteType(const TemplateBook& book, std::string_view type);

/// Gives the workbook a new title (an empty or unchanged one changes nothing).
EditResult renameBook(const TemplateBook& book, std::string_view title);

/// An imported workbook back at its title and sheets before the first change.
EditResult originalBook(const TemplateBook& book);

}  // namespace tvx::templates
