#pragma once
// The code dictionary: what every G and M code of the control means, which words it takes
// block by block, and the user's own M codes. The help line above the editor, the Code
// Library dialog and the interpreter's check of unknown M codes all read it.
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace tvx {

/// One word a code takes: its address letter and what it means.
struct CodeField {
  std::string l;  ///< address letter ("U")
  std::string d;  ///< description ("Depth of cut per pass (radius)")
};

/// The words of one block; empty when the code stands alone on its line.
using CodeBlock = std::vector<CodeField>;

/// One dictionary entry: a library row, or one of the user's own M codes.
struct CodeEntry {
  std::string id;            ///< the code as listed ("G71", "G50 S", "M98")
  std::string name;          ///< short title
  std::string type;          ///< "B" lathe and mill, "L" lathe only, "M" mill only
  std::vector<CodeBlock> b;  ///< the blocks; the two-block cycles have the parameter block first
  std::string note;          ///< general help text, a blank, the row's own remark (either may be empty)
  std::string p;             ///< the code proper, the first word of id ("G50" for "G50 S")
  bool mine = false;         ///< one of the user's own codes
};

/// The kind of machine the program runs on; it decides which of two rows of a code applies.
enum class MachineKind { Lathe, Mill };

/// The user's own M codes: M number (0 to 9999) to what it does.
using UserCodes = std::map<int, std::string>;

/// The note of the user's own codes.
inline constexpr const char* kMyCodeNote = "Your machine – added by you.";

/// Rows in the built-in library (56 G rows, then 115 M rows, in table order).
const std::vector<CodeEntry>& codeLibrary();

/// The working list: the library with every user-defined code replacing its rows, sorted by
/// letter (G before M), then by number; rows of the same code keep their table order.
std::vector<CodeEntry> codeList(const UserCodes& mine);

/// The entry of a code ("G71", "M8") for the machine kind: among the rows with that code the
/// first of the machine's type, else the first of type "B", else the first; null when none.
const CodeEntry* codeEntry(const std::vector<CodeEntry>& list, std::string_view code, MachineKind kind);

/// The M numbers of the working list: the interpreter does not flag these.
std::set<int> knownMCodes(const UserCodes& mine);

/// A stable name of an entry within a working list: id, "|" and type ("G90|L").
std::string entryKey(const CodeEntry& entry);

/// The G and M codes of a line in order, leading zeros dropped ("G01 M08" gives G1, M8).
std::vector<std::string> lineCodes(std::string_view line);

/// Whether the code part has the letter followed (after blanks) by a sign, digit or point.
bool hasWordLetter(std::string_view code, char letter);

/// The lines the Code Library builds: per block the code and every filled field (value
/// trimmed, upper case); a block with fields but no value is left out; never empty.
/// `values` holds one list per block, one text per field (missing texts count as blank).
std::vector<std::string> buildLines(const CodeEntry& entry,
                                    const std::vector<std::vector<std::string>>& values);

/// The rows of the working list that match the search text, in list order.
std::vector<const CodeEntry*> searchCodes(const std::vector<CodeEntry>& list, std::string_view query);

/// A field chip of the help line.
struct HelpField {
  std::string l;      ///< letter
  std::string d;      ///< full description (the chip's hint)
  std::string shown;  ///< the description cut to 24 characters
  bool has = false;   ///< the line already has this letter
};

/// What the help line above the editor shows for one line.
struct CodeHelp {
  const CodeEntry* main = nullptr;       ///< the main code's entry; null: the line has no known code
  int block = 0;                         ///< the block shown, from 0
  std::vector<HelpField> fields;         ///< the fields of that block
  std::vector<const CodeEntry*> others;  ///< the other distinct known codes of the line
};

/// The help line for a line of the program.
CodeHelp codeHelpLine(const std::vector<CodeEntry>& list, std::string_view line, MachineKind kind);

/// A line with a word letter added at the end of its code part, and the caret after it.
struct FieldInsert {
  std::string line;  ///< the new line text
  int caret = 0;     ///< caret column in UTF-16 units (what a browser's text field counts)
};

/// Adds a letter at the end of the code part (before the first "(" or ";"), one blank before it.
FieldInsert insertFieldLetter(std::string_view line, char letter);

/// One "❓ Help" entry of the editor's right-click menu.
struct HelpMenuItem {
  std::string label;   ///< "❓ Help: G1 – Linear feed move (still active)"
  std::string code;    ///< the code to open; empty for the plain "❓ G/M code help"
  bool known = false;  ///< the code has an entry (else the dialog searches for it)
  std::string key;     ///< entryKey of that entry when known
};

/// The help entries for a clicked line (index from 0) of the program.
std::vector<HelpMenuItem> codeHelpMenu(const std::vector<CodeEntry>& list,
                                       const std::vector<std::string>& lines, int index, MachineKind kind);

/// The result of reading the M number box and the text box of "My machine’s codes".
struct MyCodeInput {
  bool ok = false;
  int n = -1;           ///< the M number when ok
  std::string text;     ///< the trimmed text when ok
  std::string message;  ///< what the page says: the error, or "M24 saved: …"
};

/// Reads a typed M number ("24", "M24") and description for the user's codes.
MyCodeInput readMyCode(std::string_view number, std::string_view text);

}  // namespace tvx
