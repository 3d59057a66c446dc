/*
 * Builds the G/M code dictionary and reads program lines against it. codeLibrary merges the
 * built-in rows with their help texts once; codeList puts the user's own M codes on top, and each
 * user code replaces every library row of that code. Both are sorted by letter and then by number.
 * The list is then passed into each query function. Those functions find the codes on a line and
 * pick the entry that fits the machine kind and the words used. They also choose the best-matching
 * block, build field chips, menu items, generated lines and inserted letters, and check input for
 * a user code.
 */
#include "engine/codes.h"

#include <algorithm>

#include "engine/code_library.h"
#include "engine/lexer.h"

namespace tvx {
namespace {

// ASCII only: bytes of UTF-8 characters pass through upper() unchanged.
bool isUpper(char c) { return c >= 'A' && c <= 'Z'; }
char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

std::string upperText(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = upper(c);
  return out;
}

// Strips blanks and newlines from both ends; text that is all blanks gives an empty string.
std::string trim(std::string_view text) {
  size_t a = 0;
  size_t b = text.size();
  while (a < b && (isBlank(text[a]) || text[a] == '\n')) ++a;
  while (b > a && (isBlank(text[b - 1]) || text[b - 1] == '\n')) --b;
  return std::string(text.substr(a, b - a));
}

// Code text "G", "01" -> "G1": the number without its leading zeros.
std::string codeName(char letter, std::string_view digits) {
  // An all-zero or empty number finds no non-zero digit, so "G", "00" gives "G0".
  size_t first = digits.find_first_not_of('0');
  return std::string(1, letter) +
         (first == std::string_view::npos ? std::string("0") : std::string(digits.substr(first)));
}

// A typed code ("g01", " M8 ", "G50 S") in the form the list uses.
std::string normalCode(std::string_view code) {
  // Only a G or M followed by digits alone is shortened: " g01 " becomes "G1", while "G50 S" fails
  // the digit test and stays as "G50 S".
  std::string text = upperText(trim(code));
  if (text.size() >= 2 && (text[0] == 'G' || text[0] == 'M') &&
      std::all_of(text.begin() + 1, text.end(), isDigit)) {
    return codeName(text[0], std::string_view(text).substr(1));
  }
  return text;
}

// Sorting key of a code: its letter and number; numbers too long to matter sort last.
long long codeNumber(const std::string& p) {
  // Reads the digits after the letter up to the first non-digit, so "G50 S" gives 50. It returns
  // as soon as the value passes 1e9, which stops overflow and still sorts the code above every
  // shorter number.
  long long n = 0;
  for (size_t i = 1; i < p.size() && isDigit(p[i]); ++i) {
    n = n * 10 + (p[i] - '0');
    if (n > 1000000000LL) return n;
  }
  return n;
}

size_t codePoints(std::string_view text) {
  size_t n = 0;
  // Counts every byte that is not a UTF-8 continuation byte (10xxxxxx), which is one per
  // character.
  for (char c : text) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

// The first `count` characters of UTF-8 text.
std::string firstChars(std::string_view text, size_t count) {
  size_t seen = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
      // Cuts just before the lead byte of character count+1. With count 2, "aéb" gives "aé"; text
      // with count or fewer characters is returned whole.
      if (seen == count) return std::string(text.substr(0, i));
      ++seen;
    }
  }
  return std::string(text);
}

// Length in UTF-16 units, as a browser counts positions in a text field.
int utf16Length(std::string_view text) {
  int n = 0;
  for (char c : text) {
    const unsigned char u = static_cast<unsigned char>(c);
    // A four-byte lead (11110xxx) is a character outside the BMP and takes a surrogate pair, so it
    // counts 2; every other lead counts 1.
    if ((u & 0xC0) != 0x80) n += (u & 0xF8) == 0xF0 ? 2 : 1;
  }
  return n;
}

// The code part of a line as the dictionary reads it: comments removed, upper case.
std::string codeOfLine(std::string_view line) { return upperCase(codePart(line)); }

bool isProgramNumberLine(std::string_view line) { return oLineNumber(line).has_value(); }

size_t presentCount(const CodeBlock& block, std::string_view code) {
  size_t n = 0;
  // A field counts when its letter appears on the line as a word with a value; a field with no
  // letter never counts.
  for (const CodeField& f : block) n += !f.l.empty() && hasWordLetter(code, f.l[0]);
  return n;
}

size_t presentCount(const CodeEntry& entry, std::string_view code) {
  size_t n = 0;
  // An entry scores by its best single block, not by the sum of its blocks.
  for (const CodeBlock& block : entry.b) n = std::max(n, presentCount(block, code));
  return n;
}

bool fitsMachine(const CodeEntry& e, MachineKind kind) {
  // Rows of type "B" suit both machines; a lathe takes "L" rows and any other kind takes "M" rows.
  return e.type == "B" || e.type == (kind == MachineKind::Lathe ? "L" : "M");
}

// The entry of a code as written on a line. Where the machine has two rows of one code
// (G50 and G50 S), the row whose words the line uses wins; otherwise codeEntry decides.
const CodeEntry* entryOnLine(const std::vector<CodeEntry>& list, const std::string& code,
                             std::string_view codeText, MachineKind kind) {
  // codeEntry's pick is the baseline. Another row of the same code replaces it only by using
  // strictly more words, so ties keep codeEntry's choice.
  const CodeEntry* best = codeEntry(list, code, kind);
  if (!best) return nullptr;
  size_t bestCount = presentCount(*best, codeText);
  for (const CodeEntry& e : list) {
    if (e.p != code || !fitsMachine(e, kind)) continue;
    const size_t n = presentCount(e, codeText);
    if (n > bestCount) {
      best = &e;
      bestCount = n;
    }
  }
  return best;
}

// "M24": appended rather than "M" + string, which g++ 12 warns about wrongly.
std::string mCode(long n) {
  std::string out = "M";
  out += std::to_string(n);
  return out;
}

// True when at least one block has a field; blocks that are all empty mean the code takes no
// words.
bool hasFields(const CodeEntry& e) {
  return std::any_of(e.b.begin(), e.b.end(), [](const CodeBlock& b) { return !b.empty(); });
}

}  // namespace

const std::vector<CodeEntry>& codeLibrary() {
  // The static local is built on the first call only; later calls return the same vector.
  static const std::vector<CodeEntry> library = [] {
    std::vector<CodeEntry> out;
    const auto& help = helpTexts();
    for (const LibraryRow& row : libraryRows()) {
      CodeEntry e;
      e.id = row.id;
      e.name = row.name;
      e.type = row.type;
      e.b = row.blocks;
      // The lookup code is the id up to its first space, so "G50 S" gives "G50"; an id with no
      // space is used whole.
      e.p = row.id.substr(0, row.id.find(' '));
      // A help text for code and type is preferred over one for the code alone. The row's own
      // remark is appended after it, separated by a space.
      auto it = help.find(row.id + "|" + row.type);
      if (it == help.end()) it = help.find(row.id);
      e.note = it == help.end() ? std::string() : it->second;
      if (!row.remark.empty()) e.note += (e.note.empty() ? "" : " ") + row.remark;
      out.push_back(std::move(e));
    }
    return out;
  }();
  return library;
}

std::vector<CodeEntry> codeList(const UserCodes& mine) {
  std::set<std::string> replaced;
  std::vector<CodeEntry> list;
  for (const auto& [n, text] : mine) {
    const std::string name = trim(text);
    // Blank descriptions and numbers outside 0 to 9999 are skipped.
    if (name.empty() || n < 0 || n > 9999) continue;
    CodeEntry e;
    e.id = e.p = mCode(n);
    e.name = name;
    e.type = "B";
    // One empty block, so buildLines gives the bare code for a user code.
    e.b = {CodeBlock{}};
    e.note = kMyCodeNote;
    e.mine = true;
    replaced.insert(e.p);
    list.push_back(std::move(e));
  }
  for (const CodeEntry& e : codeLibrary()) {
    // Drops all library rows of a replaced code, whatever their type.
    if (!replaced.count(e.p)) list.push_back(e);
  }
  // Codes sort by number, not by text, so M3 comes before M24. The stable sort keeps rows with the
  // same code, such as G50 and G50 S, in library order.
  std::stable_sort(list.begin(), list.end(), [](const CodeEntry& a, const CodeEntry& b) {
    if (a.p[0] != b.p[0]) return a.p[0] < b.p[0];
    return codeNumber(a.p) < codeNumber(b.p);
  });
  return list;
}

// Prefers the row of the machine's own type, then the first "B" row, then the first row of any
// type. On a lathe, G90 with rows "M" and "L" gives the "L" row.
const CodeEntry* codeEntry(const std::vector<CodeEntry>& list, std::string_view code, MachineKind kind) {
  const std::string p = normalCode(code);
  const std::string own = kind == MachineKind::Lathe ? "L" : "M";
  const CodeEntry* both = nullptr;
  const CodeEntry* first = nullptr;
  for (const CodeEntry& e : list) {
    if (e.p != p) continue;
    if (e.type == own) return &e;
    if (!both && e.type == "B") both = &e;
    if (!first) first = &e;
  }
  return both ? both : first;
}

std::set<int> knownMCodes(const UserCodes& mine) {
  std::set<int> known;
  for (const CodeEntry& e : codeList(mine)) {
    // Only M codes of up to four characters after the letter are taken; user codes are at most
    // 9999, so they always fit.
    if (e.p[0] == 'M' && e.p.size() <= 5) known.insert(static_cast<int>(codeNumber(e.p)));
  }
  return known;
}

std::string entryKey(const CodeEntry& entry) { return entry.id + "|" + entry.type; }

std::vector<std::string> lineCodes(std::string_view line) {
  const std::string code = codeOfLine(line);
  std::vector<std::string> codes;
  // A G or M counts only when it is not preceded by another letter and is followed by digits with
  // no decimal point. In "N10G01X5M08" this gives "G1" and "M8". Duplicates are kept for the
  // callers to drop.
  for (size_t i = 0; i < code.size(); ++i) {
    const char c = code[i];
    if ((c != 'G' && c != 'M') || (i > 0 && isUpper(code[i - 1]))) continue;
    size_t j = i + 1;
    while (j < code.size() && isDigit(code[j])) ++j;
    if (j == i + 1 || (j < code.size() && code[j] == '.')) continue;
    codes.push_back(codeName(c, std::string_view(code).substr(i + 1, j - i - 1)));
    // The loop's ++i then resumes at the first character after the digits.
    i = j - 1;
  }
  return codes;
}

// Case-insensitive. The letter must be followed, after any blanks, by a digit, sign or point, so
// "X 5" and "X-.5" count but a bare "X" does not.
bool hasWordLetter(std::string_view code, char letter) {
  letter = upper(letter);
  for (size_t i = 0; i < code.size(); ++i) {
    if (upper(code[i]) != letter) continue;
    size_t j = i + 1;
    while (j < code.size() && isBlank(code[j])) ++j;
    if (j < code.size() && (isDigit(code[j]) || code[j] == '+' || code[j] == '-' || code[j] == '.'))
      return true;
  }
  return false;
}

// Makes one line per block. values[k][f] is the value for field f of block k, and a missing value
// counts as empty. For a block [X, Z] with values {"10", ""}, the line is "G1 X10".
std::vector<std::string> buildLines(const CodeEntry& entry,
                                    const std::vector<std::vector<std::string>>& values) {
  std::vector<std::string> lines;
  for (size_t k = 0; k < entry.b.size(); ++k) {
    const CodeBlock& block = entry.b[k];
    if (block.empty()) {
      lines.push_back(entry.p);
      continue;
    }
    std::string line = entry.p;
    bool filled = false;
    for (size_t f = 0; f < block.size(); ++f) {
      const std::string value =
          k < values.size() && f < values[k].size() ? upperText(trim(values[k][f])) : "";
      if (value.empty()) continue;
      line += " " + block[f].l + value;
      filled = true;
    }
    // A block that has fields but was given no values makes no line; if no block made a line, the
    // bare code is used.
    if (filled) lines.push_back(line);
  }
  if (lines.empty()) lines.push_back(entry.p);
  return lines;
}

std::vector<const CodeEntry*> searchCodes(const std::vector<CodeEntry>& list, std::string_view query) {
  std::string q = trim(query);
  // Query and text are case-folded in ASCII only and matched as a substring.
  for (char& c : q) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  // "m8" asks for a code: the help texts mention codes everywhere, so only id and title count.
  const bool byCode = q.size() >= 2 && (q[0] == 'g' || q[0] == 'm') && isDigit(q[1]);
  std::vector<const CodeEntry*> found;
  for (const CodeEntry& e : list) {
    std::string hay = e.id + " " + e.name;
    if (!byCode) hay += " " + e.note;
    for (char& c : hay) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    if (hay.find(q) != std::string::npos) found.push_back(&e);
  }
  return found;
}

CodeHelp codeHelpLine(const std::vector<CodeEntry>& list, std::string_view line, MachineKind kind) {
  const std::string code = codeOfLine(line);
  CodeHelp help;
  std::vector<std::pair<std::string, const CodeEntry*>> known;
  for (const std::string& c : lineCodes(line)) {
    // Each distinct code on the line is looked up once; codes with no entry are left out.
    if (std::any_of(known.begin(), known.end(), [&](const auto& k) { return k.first == c; })) continue;
    if (const CodeEntry* e = entryOnLine(list, c, code, kind)) known.emplace_back(c, e);
  }
  if (known.empty()) return help;
  // The main entry is the first one that takes words, else the first one found; the rest go into
  // others.
  auto main = std::find_if(known.begin(), known.end(), [](const auto& k) { return hasFields(*k.second); });
  if (main == known.end()) main = known.begin();
  help.main = main->second;
  for (const auto& k : known) {
    if (k.first != main->first) help.others.push_back(k.second);
  }
  size_t most = 0;
  for (size_t k = 0; k < help.main->b.size(); ++k) {
    const size_t n = presentCount(help.main->b[k], code);
    // The block using the most of the line's words wins, and on a tie the earlier block stays.
    if (n > most) {
      most = n;
      help.block = static_cast<int>(k);
    }
  }
  if (help.main->b.empty()) return help;
  for (const CodeField& f : help.main->b[static_cast<size_t>(help.block)]) {
    HelpField chip{f.l, f.d, f.d, !f.l.empty() && hasWordLetter(code, f.l[0])};
    // Descriptions over 24 characters are shown as 23 characters and an ellipsis, and the full
    // text is kept in the chip as well.
    if (codePoints(f.d) > 24) chip.shown = firstChars(f.d, 23) + "…";
    help.fields.push_back(std::move(chip));
  }
  return help;
}

FieldInsert insertFieldLetter(std::string_view line, char letter) {
  // The letter goes before any comment, after trailing blanks are dropped. "G1 X5 (cut)" with 'z'
  // gives "G1 X5 Z (cut)", with the caret at 5+2=7, just after the Z.
  size_t at = line.find_first_of("(;");
  if (at == std::string_view::npos) at = line.size();
  while (at > 0 && isBlank(line[at - 1])) --at;
  const std::string word = (at > 0 ? " " : "") + std::string(1, upper(letter));
  FieldInsert out;
  out.line = std::string(line.substr(0, at)) + word + std::string(line.substr(at));
  // The caret is in UTF-16 units so a browser text field can place it.
  out.caret = utf16Length(line.substr(0, at)) + utf16Length(word);
  return out;
}

std::vector<HelpMenuItem> codeHelpMenu(const std::vector<CodeEntry>& list,
                                       const std::vector<std::string>& lines, int index, MachineKind kind) {
  std::vector<HelpMenuItem> items;
  // An index outside the lines gives only the general help item.
  if (index < 0 || static_cast<size_t>(index) >= lines.size()) return {{"❓ G/M code help", "", false, ""}};
  const std::string& line = lines[static_cast<size_t>(index)];
  const std::string code = codeOfLine(line);
  std::vector<std::string> codes = lineCodes(line);
  std::string active;
  const std::string_view moveLetters = "XZUWIKR";
  // Only a line with no G/M code but with a motion word looks upward.
  if (codes.empty() &&
      std::any_of(moveLetters.begin(), moveLetters.end(), [&](char l) { return hasWordLetter(code, l); })) {
    // A bare coordinate line moves with the motion code still in force: find it above,
    // within the same program.
    for (int j = index - 1; j >= 0 && active.empty(); --j) {
      const std::string& above = lines[static_cast<size_t>(j)];
      // A program number line ends the search, so motion codes of a program above are never used.
      if (isProgramNumberLine(above)) break;
      for (const std::string& c : lineCodes(above)) {
        // On the nearest line that has one, the last G0 to G3 wins; the loop then stops because
        // active is set.
        if (c == "G0" || c == "G1" || c == "G2" || c == "G3") active = c;
      }
    }
    if (!active.empty()) codes.push_back(active);
  }
  std::set<std::string> seen;
  for (const std::string& c : codes) {
    if (!seen.insert(c).second) continue;
    const CodeEntry* e = entryOnLine(list, c, code, kind);
    // Codes with no entry are still listed, with the flag false and no key.
    HelpMenuItem item{"❓ Help: " + c, c, e != nullptr, e ? entryKey(*e) : ""};
    if (e) item.label += " – " + e->name;
    if (c == active) item.label += " (still active)";
    items.push_back(std::move(item));
  }
  if (items.empty()) items.push_back({"❓ G/M code help", "", false, ""});
  return items;
}

MyCodeInput readMyCode(std::string_view number, std::string_view text) {
  MyCodeInput in;
  std::string digits = trim(number);
  // Accepts "24", "M24" and "m 24". At most 8 digits keeps stol from overflowing. "M0024" gives
  // 24.
  if (!digits.empty() && upper(digits[0]) == 'M') digits = trim(std::string_view(digits).substr(1));
  const bool whole =
      !digits.empty() && digits.size() <= 8 && std::all_of(digits.begin(), digits.end(), isDigit);
  const long n = whole ? std::stol(digits) : -1;
  if (n < 0 || n > 9999) {
    in.message = "Enter an M number, e.g. 24";
    return in;
  }
  in.n = static_cast<int>(n);
  in.text = trim(text);
  // A valid number with a blank description still sets n, but ok stays false.
  if (in.text.empty()) {
    in.message = "Describe what " + mCode(n) + " does";
    return in;
  }
  in.ok = true;
  in.message = mCode(n) + " saved: " + in.text;
  return in;
}

}  // namespace tvx
