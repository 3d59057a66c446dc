#pragma once
// Formula text to a tree. The tree lives in one flat list of nodes, children by index, so a
// formula of any depth is built, walked and freed without recursion.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "templates/formula_value.h"

namespace tvx::formula {

/// Operators: binary ones, then the prefix signs and the postfix %.
enum class Op : std::uint8_t { Add, Sub, Mul, Div, Pow, Join, Eq, Ne, Lt, Gt, Le, Ge, Neg, Plus, Percent };

/// The functions the templates use; Unknown shows "#NAME?".
enum class Func : std::uint8_t {
  Unknown,
  If,
  IfError,
  Choose,
  And,
  Or,
  Not,
  Sum,
  Min,
  Max,
  Round,
  RoundUp,
  RoundDown,
  Trunc,
  Int,
  Abs,
  Sqrt,
  Sin,
  Cos,
  Tan,
  Atan,
  Asin,
  Acos,
  Pi,
  Radians,
  Degrees,
  Mod,
  Fixed,
  Text,
  ValueOf,
  Len,
  Upper,
  Lower,
  Trim,
  Concatenate,
  Concat,
  Left,
  Right,
  Mid,
};

/// A cell or a rectangle, with the sheet it names (none: the formula's own sheet).
struct Reference {
  bool hasSheet = false;
  std::string sheet;  ///< as written, quotes undone
  CellKey first;      ///< corners as written, "$" signs dropped
  CellKey second;
  bool isRange = false;
};

enum class NodeKind : std::uint8_t { Number, Text, Boolean, Blank, Ref, Name, Unary, Binary, Call };

/// One node of a parsed formula. Blank is a left-out argument: F(1,,2). Texts and references
/// live beside the nodes, which keeps a node small: a rebuild walks thousands of them.
struct Node {
  NodeKind kind = NodeKind::Blank;
  Op op = Op::Add;             ///< Unary (Neg, Plus, Percent) and Binary
  Func func = Func::Unknown;   ///< Call
  bool boolean = false;        ///< Boolean
  std::uint32_t firstKid = 0;  ///< operands or arguments: Formula::kids[firstKid …]
  std::uint32_t kidCount = 0;
  std::uint32_t item = 0;  ///< Text, Name, Call: index in Formula::texts; Ref: in Formula::refs
  double number = 0;       ///< Number
};

/// A parsed formula: its nodes (children before parents) and the root, or the error the
/// text raises: "#NAME?" for a character no token starts with, "#VALUE!" for bad grammar.
struct Formula {
  std::vector<Node> nodes;
  std::vector<std::uint32_t> kids;
  std::vector<std::string> texts;  ///< text literals, and names upper-cased
  std::vector<Reference> refs;
  std::uint32_t root = 0;
  std::optional<ErrorCode> error;

  /// The i-th operand or argument of a node.
  const Node& kid(const Node& node, std::uint32_t i) const { return nodes[kids[node.firstKid + i]]; }
  /// A Text node's text; a Name or Call node's name.
  const std::string& text(const Node& node) const { return texts[node.item]; }
  /// A Ref node's reference.
  const Reference& ref(const Node& node) const { return refs[node.item]; }
};

/// Parses a formula, with or without its leading "=". Never fails: errors are in the result.
Formula parse(std::string_view text);

/// A whole text read as a reference ('FILL IN'!$E$30:$E$41, B4), as defined names hold them.
std::optional<Reference> parseReference(std::string_view text);

}  // namespace tvx::formula
