/*
 * Turns formula text into the flat node tree of Formula in two passes: tokenize splits the text
 * into numbers, quoted texts, references, names, calls, operators, brackets and separators, and
 * TreeBuilder folds those tokens by operator precedence on two explicit stacks. A node is appended
 * only once its operands are complete, so children always sit before their parent and the single
 * operand left at the end is the root. A character that starts no token yields #NAME?, while bad
 * grammar drops the partial tree and yields #VALUE!. parseReference reuses the same reference
 * scanner to read a whole text as one reference.
 */
#include "templates/formula_parse.h"

#include <cstdlib>

#include "templates/formula_functions.h"

namespace tvx::formula {
namespace {

bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isNameStart(char c) { return isLetter(c) || c == '_'; }
// A dot counts as a name character, so a dotted name or sheet is read as one piece and never split
// at the dot.
bool isNameChar(char c) { return isNameStart(c) || isDigit(c) || c == '.'; }

// Upper-cases ASCII letters only; every other byte, including UTF-8 sequences, passes through
// unchanged.
std::string upper(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return out;
}

// A cell with optional "$" signs: 1–3 letters, then the row. The end, or npos.
std::size_t scanCell(std::string_view s, std::size_t at, CellKey& cell) {
  std::size_t i = at;
  if (i < s.size() && s[i] == '$') ++i;
  const std::size_t letters = i;
  while (i < s.size() && isLetter(s[i])) ++i;
  // colNum gives 0 for no letters or more than three, so a bare number or "ABCD1" fails here.
  const int col = colNum(s.substr(letters, i - letters));
  if (col == 0) return std::string_view::npos;
  if (i < s.size() && s[i] == '$') ++i;
  const std::size_t digits = i;
  long long row = 0;
  while (i < s.size() && isDigit(s[i]) && i - digits < 11) row = row * 10 + (s[i++] - '0');
  // Fails on no digits ("A$"), row 0 ("A0") or a row above kMaxRow.
  if (i == digits || row < 1 || row > kMaxRow) return std::string_view::npos;
  cell = {static_cast<int>(row), col};
  return i;
}

// An optional sheet with "!", a cell and an optional ":" second cell. The end, or npos.
std::size_t scanReference(std::string_view s, std::size_t at, Reference& ref) {
  std::size_t i = at;
  // Reset first, so a failed scan leaves no sheet from an earlier use of the same Reference.
  ref = Reference{};
  // A quoted sheet: a doubled quote inside stands for one quote, so 'C''D'!A1 names sheet C'D;
  // text that never closes the quote fails.
  if (i < s.size() && s[i] == '\'') {
    std::string sheet;
    for (++i;; ++i) {
      if (i >= s.size()) return std::string_view::npos;
      if (s[i] == '\'') {
        if (i + 1 < s.size() && s[i + 1] == '\'') {
          sheet += '\'';
          ++i;
          continue;
        }
        break;
      }
      sheet += s[i];
    }
    ++i;
    // A quoted name must be followed by "!" to be a sheet.
    if (i >= s.size() || s[i] != '!') return std::string_view::npos;
    ref.hasSheet = true;
    ref.sheet = std::move(sheet);
    ++i;
  } else if (i < s.size() && isNameStart(s[i])) {
    std::size_t j = i;
    while (j < s.size() && isNameChar(s[j])) ++j;
    if (j < s.size() && s[j] == '!') {
      ref.hasSheet = true;
      ref.sheet = std::string(s.substr(i, j - i));
      i = j + 1;
    }
  }
  i = scanCell(s, i, ref.first);
  if (i == std::string_view::npos) return i;
  // A single cell gets its second corner equal to the first, so every reference can be handled as
  // a rectangle; the corners are kept as written, not sorted.
  ref.second = ref.first;
  // A ":" with no valid cell after it is not consumed, and the reference stays a single cell
  // ending before the ":".
  if (i < s.size() && s[i] == ':') {
    const std::size_t end = scanCell(s, i + 1, ref.second);
    if (end != std::string_view::npos) {
      ref.isRange = true;
      i = end;
    }
  }
  return i;
}

enum class TokenKind : std::uint8_t { Number, Text, Boolean, Ref, Name, Call, Operator, Open, Close, Comma };

// One token. Only the field that matches kind is filled: op for Operator, boolean for Boolean,
// number for Number, text for Text, Name and Call, and ref for Ref.
struct Token {
  explicit Token(TokenKind k) : kind(k) {}
  TokenKind kind;
  Op op = Op::Add;
  bool boolean = false;
  double number = 0;
  std::string text;
  Reference ref;
};

// The formula text as tokens; false when some character starts no token (#NAME?).
bool tokenize(std::string_view s, std::vector<Token>& tokens) {
  std::size_t i = 0;
  while (i < s.size()) {
    const char c = s[i];
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
      ++i;
      continue;
    }
    // A quoted text: a doubled quote inside is one quote, so "a""b" gives a"b; a missing closing
    // quote fails the whole formula.
    if (c == '"') {
      Token t{TokenKind::Text};
      for (++i;; ++i) {
        if (i >= s.size()) return false;
        if (s[i] == '"') {
          if (i + 1 < s.size() && s[i + 1] == '"') {
            t.text += '"';
            ++i;
            continue;
          }
          break;
        }
        t.text += s[i];
      }
      ++i;
      tokens.push_back(std::move(t));
      continue;
    }
    // A number: digits, at most one fractional part, then an optional exponent; ".5" also starts
    // one.
    if (isDigit(c) || (c == '.' && i + 1 < s.size() && isDigit(s[i + 1]))) {
      std::size_t j = i;
      while (j < s.size() && isDigit(s[j])) ++j;
      if (j < s.size() && s[j] == '.') {
        ++j;
        while (j < s.size() && isDigit(s[j])) ++j;
      }
      // The exponent is taken only when a digit follows "e", "e+" or "e-"; otherwise j stays
      // before the "e", and the letter check below rejects "1e".
      if (j < s.size() && (s[j] == 'e' || s[j] == 'E')) {
        std::size_t k = j + 1;
        if (k < s.size() && (s[k] == '+' || s[k] == '-')) ++k;
        if (k < s.size() && isDigit(s[k])) {
          while (k < s.size() && isDigit(s[k])) ++k;
          j = k;
        }
      }
      // A letter straight after a number ("2x", "1e") makes no token.
      if (j < s.size() && isLetter(s[j])) return false;
      Token t{TokenKind::Number};
      // The digits are copied into a std::string because string_view has no terminating null for
      // strtod.
      t.number = std::strtod(std::string(s.substr(i, j - i)).c_str(), nullptr);
      tokens.push_back(std::move(t));
      i = j;
      continue;
    }
    // References are tried before names, so A1 and Sheet!A1 become Ref tokens rather than names.
    Token ref{TokenKind::Ref};
    const std::size_t end = scanReference(s, i, ref.ref);
    // A name character after it makes the whole a name (D1A), "(" a call (LOG10(…)).
    if (end != std::string_view::npos && (end == s.size() || (s[end] != '(' && !isNameChar(s[end])))) {
      tokens.push_back(std::move(ref));
      i = end;
      continue;
    }
    // Any other letter or "_" starts an upper-cased name. Followed by "(", it becomes a Call and
    // the "(" is consumed here, so a call never produces an Open token. TRUE and FALSE become
    // Boolean only without "(".
    if (isNameStart(c)) {
      std::size_t j = i;
      while (j < s.size() && isNameChar(s[j])) ++j;
      Token t{TokenKind::Name};
      t.text = upper(s.substr(i, j - i));
      i = j;
      if (i < s.size() && s[i] == '(') {
        t.kind = TokenKind::Call;
        ++i;
      } else if (t.text == "TRUE" || t.text == "FALSE") {
        t.kind = TokenKind::Boolean;
        t.boolean = t.text == "TRUE";
      }
      tokens.push_back(std::move(t));
      continue;
    }
    // next is '\0' past the end, so the two-character operator checks need no separate bounds
    // test.
    const char next = i + 1 < s.size() ? s[i + 1] : '\0';
    Token t{TokenKind::Operator};
    std::size_t length = 1;
    if (c == '<' && next == '>') {
      t.op = Op::Ne, length = 2;
    } else if (c == '<' && next == '=') {
      t.op = Op::Le, length = 2;
    } else if (c == '>' && next == '=') {
      t.op = Op::Ge, length = 2;
    } else {
      switch (c) {
        case '+':
          t.op = Op::Add;
          break;
        case '-':
          t.op = Op::Sub;
          break;
        case '*':
          t.op = Op::Mul;
          break;
        case '/':
          t.op = Op::Div;
          break;
        case '^':
          t.op = Op::Pow;
          break;
        case '&':
          t.op = Op::Join;
          break;
        case '=':
          t.op = Op::Eq;
          break;
        case '<':
          t.op = Op::Lt;
          break;
        case '>':
          t.op = Op::Gt;
          break;
        case '%':
          t.op = Op::Percent;
          break;
        case '(':
          t.kind = TokenKind::Open;
          break;
        case ')':
          t.kind = TokenKind::Close;
          break;
        case ',':
        // ";" is accepted as an argument separator just like ",".
        case ';':
          t.kind = TokenKind::Comma;
          break;
        // Any other character starts no token, which parse reports as #NAME?.
        default:
          return false;
      }
    }
    tokens.push_back(std::move(t));
    i += length;
  }
  return true;
}

// Binding strength of the binary operators; prefix signs bind tighter than all of them.
int precedence(Op op) {
  switch (op) {
    case Op::Join:
      return 2;
    case Op::Add:
    case Op::Sub:
      return 3;
    case Op::Mul:
    case Op::Div:
      return 4;
    case Op::Pow:
      // Because operatorSide reduces on equal precedence, "^" groups to the left: 2^3^2 is
      // (2^3)^2. Since pending prefix signs are always reduced first, -2^2 reads as (-2)^2 = 4.
      return 5;
    case Op::Neg:
    case Op::Plus:
    case Op::Percent:
      return 6;
    default:
      return 1;  // comparisons
  }
}

// Operator precedence with explicit stacks, so deep nesting cannot exhaust the call stack.
class TreeBuilder {
 public:
  // Operands go on operands_ as node indices, and pending_ holds operators, open brackets and open
  // calls not yet reduced. Every node, text and reference goes into f_, so the builder must not
  // outlive the Formula it fills.
  explicit TreeBuilder(Formula& formula) : f_(formula) {}

  // Tokens alternate between operandSide and operatorSide according to expectOperand. Example: in
  // "1+2*3", "*" has higher precedence than the pending "+", so it is pushed on top, and the final
  // loop reduces Mul and then Add, giving Add(1, Mul(2,3)). An empty text or a trailing operator
  // ends with expectOperand true and fails, a leftover Paren or Call means an unclosed bracket,
  // and exactly one operand must remain.
  bool build(std::vector<Token>& tokens) {
    bool expectOperand = true;
    for (Token& t : tokens) {
      if (expectOperand ? !operandSide(t, expectOperand) : !operatorSide(t, expectOperand)) return false;
    }
    if (expectOperand) return false;
    while (!pending_.empty()) {
      if (pending_.back().kind == Pending::Paren || pending_.back().kind == Pending::Call) return false;
      reduce();
    }
    if (operands_.size() != 1) return false;
    f_.root = operands_.back();
    return true;
  }

 private:
  // One entry of the pending stack: op is used by Binary and Prefix, operandBase and name only by
  // Call.
  struct Pending {
    enum Kind : std::uint8_t { Binary, Prefix, Paren, Call };
    Pending(Kind k, Op o = Op::Add, std::size_t base = 0, std::string n = {})
        : kind(k), op(o), operandBase(base), name(std::move(n)) {}
    Kind kind;
    Op op = Op::Add;
    std::size_t operandBase = 0;  // Call: where its arguments start on the operand stack
    std::string name;
  };

  // Returns the new node's index, which is the value operands_ and kids hold.
  std::uint32_t add(Node node) {
    f_.nodes.push_back(std::move(node));
    return static_cast<std::uint32_t>(f_.nodes.size() - 1);
  }

  // Moves operands_[from, end) into f_.kids in order as the node's children and pops them. The
  // children are therefore contiguous in kids and already in nodes before their parent. Example:
  // with operands [.., 4, 7] and from = size - 2, kids gains 4 and 7 and kidCount is 2.
  std::uint32_t addWithKids(Node node, std::size_t from) {
    node.firstKid = static_cast<std::uint32_t>(f_.kids.size());
    node.kidCount = static_cast<std::uint32_t>(operands_.size() - from);
    f_.kids.insert(f_.kids.end(), operands_.begin() + static_cast<long>(from), operands_.end());
    operands_.resize(from);
    return add(std::move(node));
  }

  std::uint32_t addText(std::string text) {
    f_.texts.push_back(std::move(text));
    return static_cast<std::uint32_t>(f_.texts.size() - 1);
  }

  void pushBlankArgument() {
    Node blank;
    blank.kind = NodeKind::Blank;
    operands_.push_back(add(std::move(blank)));
  }

  // Pops one Binary or Prefix entry and takes the top two operands (left, then right) or the top
  // one, replacing them with the new node.
  void reduce() {
    const Pending p = std::move(pending_.back());
    pending_.pop_back();
    Node node;
    node.kind = p.kind == Pending::Prefix ? NodeKind::Unary : NodeKind::Binary;
    node.op = p.op;
    operands_.push_back(addWithKids(std::move(node), operands_.size() - (p.kind == Pending::Prefix ? 1 : 2)));
  }

  // Reduces down to the nearest Paren or Call but leaves that entry on the stack.
  void reduceToBracket() {
    while (!pending_.empty() &&
           (pending_.back().kind == Pending::Binary || pending_.back().kind == Pending::Prefix))
      reduce();
  }

  // Every operand above the call's operandBase becomes an argument. An unknown name still yields a
  // Call node with Func::Unknown, so parsing succeeds, and the name is stored in texts either way.
  void closeCall() {
    const Pending p = std::move(pending_.back());
    pending_.pop_back();
    Node node;
    node.kind = NodeKind::Call;
    const FunctionInfo* info = findFunction(p.name);
    node.func = info ? info->func : Func::Unknown;
    node.item = addText(std::string(p.name));
    operands_.push_back(addWithKids(std::move(node), p.operandBase));
  }

  // Only the innermost pending entry counts, so a comma inside plain brackets, as in (1,2), fails.
  bool insideCall() const { return !pending_.empty() && pending_.back().kind == Pending::Call; }

  bool operandSide(Token& t, bool& expectOperand) {
    Node leaf;
    switch (t.kind) {
      case TokenKind::Number:
        leaf.kind = NodeKind::Number;
        leaf.number = t.number;
        break;
      case TokenKind::Text:
        leaf.kind = NodeKind::Text;
        leaf.item = addText(std::move(t.text));
        break;
      case TokenKind::Boolean:
        leaf.kind = NodeKind::Boolean;
        leaf.boolean = t.boolean;
        break;
      case TokenKind::Ref:
        leaf.kind = NodeKind::Ref;
        // The reference's index is the size of refs before the push.
        leaf.item = static_cast<std::uint32_t>(f_.refs.size());
        f_.refs.push_back(std::move(t.ref));
        break;
      case TokenKind::Name:
        leaf.kind = NodeKind::Name;
        leaf.item = addText(std::move(t.text));
        break;
      case TokenKind::Operator:
        // Only "+" and "-" may stand before an operand, so "*2" fails.
        if (t.op != Op::Add && t.op != Op::Sub) return false;
        pending_.push_back({Pending::Prefix, t.op == Op::Sub ? Op::Neg : Op::Plus});
        return true;
      case TokenKind::Open:
        pending_.push_back({Pending::Paren});
        return true;
      case TokenKind::Call:
        // The current operand count marks where this call's arguments will start.
        pending_.push_back({Pending::Call, Op::Add, operands_.size(), std::move(t.text)});
        return true;
      case TokenKind::Comma:  // a left-out argument: F(,1) or F(1,,2)
        if (!insideCall()) return false;
        pushBlankArgument();
        return true;
      case TokenKind::Close:  // F() has no arguments; F(1,) ends with a left-out one
        if (!insideCall()) return false;
        // When an operand is due at ")", any operand above operandBase can only be there because a
        // comma came before it, so a trailing left-out argument is added; "F()" has none above and
        // gets no kids.
        if (operands_.size() > pending_.back().operandBase) pushBlankArgument();
        closeCall();
        expectOperand = false;
        return true;
    }
    operands_.push_back(add(std::move(leaf)));
    expectOperand = false;
    return true;
  }

  bool operatorSide(Token& t, bool& expectOperand) {
    switch (t.kind) {
      case TokenKind::Operator:
        // Wraps the operand just read straight away and keeps expecting an operator, so "50%%" and
        // "-50%" (Neg of Percent of 50) both parse.
        if (t.op == Op::Percent) {  // binds tightest: applies to the operand just read
          Node node;
          node.kind = NodeKind::Unary;
          node.op = Op::Percent;
          operands_.push_back(addWithKids(std::move(node), operands_.size() - 1));
          return true;
        }
        // Reduces pending prefix signs and any binary operator of equal or higher precedence,
        // which makes "1-2-3" group as (1-2)-3.
        while (!pending_.empty() && (pending_.back().kind == Pending::Prefix ||
                                     (pending_.back().kind == Pending::Binary &&
                                      precedence(pending_.back().op) >= precedence(t.op))))
          reduce();
        pending_.push_back({Pending::Binary, t.op});
        expectOperand = true;
        return true;
      case TokenKind::Comma:
        reduceToBracket();
        // A comma outside a call fails; inside one, it ends the current argument.
        if (!insideCall()) return false;
        expectOperand = true;
        return true;
      case TokenKind::Close:
        reduceToBracket();
        // A ")" with nothing open fails. A Paren is simply dropped, leaving its inner operand,
        // while a Call is closed into a node; in both cases an operator is expected next.
        if (pending_.empty()) return false;
        if (pending_.back().kind == Pending::Paren)
          pending_.pop_back();
        else
          closeCall();
        return true;
      default:
        // This also rejects "(" or a call straight after an operand, such as "2(3)".
        return false;  // an operand straight after an operand
    }
  }

  Formula& f_;
  std::vector<Pending> pending_;
  std::vector<std::uint32_t> operands_;
};

}  // namespace

Formula parse(std::string_view text) {
  Formula formula;
  // One leading "=" is stripped; "==1" then starts with an Eq operator, which operandSide rejects,
  // giving #VALUE!.
  if (!text.empty() && text.front() == '=') text.remove_prefix(1);
  std::vector<Token> tokens;
  if (!tokenize(text, tokens)) {
    formula.error = ErrorCode::Name;
    return formula;
  }
  TreeBuilder builder(formula);
  if (!builder.build(tokens)) {
    // The Formula is reset so no partial nodes, texts or references from the failed build remain.
    formula = Formula{};
    formula.error = ErrorCode::Value;
  }
  return formula;
}

std::optional<Reference> parseReference(std::string_view text) {
  Reference ref;
  // Succeeds only when the scan consumes the whole text, so "A1 ", "=A1" or "A1+1" give nullopt.
  if (scanReference(text, 0, ref) != text.size()) return std::nullopt;
  return ref;
}

}  // namespace tvx::formula
