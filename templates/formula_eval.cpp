// Evaluation of formulas over a book. The walk keeps its own stack of frames instead of
// recursing, so neither a deep formula nor a long chain of cells can exhaust the call stack;
// the only bound is the spreadsheet's: more than 200 formulas in evaluation at once is #CIRC!.
#include <algorithm>
#include <cmath>

#include "templates/book.h"
#include "templates/formula_functions.h"

namespace tvx::formula {
namespace {

constexpr int kMaxNesting = 200;

}  // namespace

Value Book::cellValue(int sheet, CellKey cell) {
  Slot* slot = findSlot(sheet, cell);
  if (!slot) return blankValue();
  const Value& c = content(*slot);
  if (!isFormula(c)) return c;
  if (slot->cachedIn == generation_) return slot->cached;
  frames_.clear();
  values_.clear();
  activeCells_ = 0;
  startCell(*slot, sheet);
  return run();
}

// While a cell is in evaluation its cached value is #CIRC!, which is what a formula reaching
// back to it sees. A cell beyond the nesting bound keeps #CIRC! as its value.
bool Book::startCell(Slot& slot, int sheet) {
  slot.cached = errorValue(ErrorCode::Circ);
  slot.cachedIn = generation_;
  if (activeCells_ >= kMaxNesting) return false;
  ++activeCells_;
  Frame frame;
  frame.kind = Frame::CellStep;
  frame.slot = &slot;
  frame.sheet = sheet;
  frame.base = values_.size();
  frames_.push_back(std::move(frame));
  return true;
}

void Book::pushNode(const Formula& formula, std::uint32_t node, int sheet) {
  Frame frame;
  frame.formula = &formula;
  frame.node = node;
  frame.sheet = sheet;
  frame.base = values_.size();
  frames_.push_back(std::move(frame));
}

Value Book::run() {
  while (!frames_.empty()) {
    const std::size_t top = frames_.size() - 1;
    Value result;
    if (!advance(top, result)) continue;  // it started a child frame
    Frame& frame = frames_[top];
    if (frame.kind == Frame::CellStep) {
      if (result.kind == ValueKind::Range) {
        Value first = single(result);
        result = std::move(first);
      }
      frame.slot->cached = result;
      frame.slot->cachedIn = generation_;
      --activeCells_;
    }
    values_.resize(frame.base);
    frames_.pop_back();
    values_.push_back(std::move(result));
  }
  Value answer = std::move(values_.back());
  values_.clear();
  return answer;
}

// One move of the frame at `index`: true with its result when it is done, false when it
// pushed a child frame whose result it will find on top of the value stack. A finished
// frame's values are dropped, so its result may be moved out of them.
bool Book::advance(std::size_t index, Value& result) {
  Frame& f = frames_[index];
  if (f.kind == Frame::RefStep) return advanceRef(index, result);
  if (f.kind == Frame::CellStep) {
    if (f.step == 1) {
      result = std::move(values_.back());
      return true;
    }
    const Formula& formula = formulaOf(*f.slot);
    if (formula.error) {
      result = errorValue(*formula.error);
      return true;
    }
    f.step = 1;
    pushNode(formula, formula.root, f.sheet);
    return false;
  }
  const Formula& formula = *f.formula;
  const Node& node = formula.nodes[f.node];
  switch (node.kind) {
    case NodeKind::Number:
      result = numberValue(node.number);
      return true;
    case NodeKind::Text:
      result = textValue(formula.text(node));
      return true;
    case NodeKind::Boolean:
      result = booleanValue(node.boolean);
      return true;
    case NodeKind::Blank:
      result = blankValue();
      return true;
    case NodeKind::Ref:
      f.kind = Frame::RefStep;
      f.ref = &formula.ref(node);
      return advanceRef(index, result);
    case NodeKind::Name: {
      const auto it = names_.find(formula.text(node));
      if (it == names_.end() || !it->second) {
        result = errorValue(ErrorCode::Name);
        return true;
      }
      f.kind = Frame::RefStep;
      f.ref = &*it->second;
      return advanceRef(index, result);
    }
    case NodeKind::Unary:
      if (f.step == 0) {
        f.step = 1;
        pushNode(formula, formula.kids[node.firstKid], f.sheet);
        return false;
      }
      result = node.op == Op::Plus ? std::move(values_.back()) : applyUnary(node.op, values_.back());
      return true;
    case NodeKind::Binary:
      if (f.step < 2) {
        const std::uint32_t kid = formula.kids[node.firstKid + f.step++];
        pushNode(formula, kid, f.sheet);
        return false;
      }
      result = applyBinary(node.op, values_[f.base], values_[f.base + 1]);
      return true;
    case NodeKind::Call:
      return advanceCall(index, result);
  }
  result = errorValue(ErrorCode::Value);
  return true;
}

bool Book::advanceCall(std::size_t index, Value& result) {
  Frame& f = frames_[index];
  const Formula& formula = *f.formula;
  const Node& node = formula.nodes[f.node];
  const std::uint32_t count = node.kidCount;
  const int sheet = f.sheet;
  const auto evaluate = [&](std::uint32_t arg) {
    pushNode(formula, formula.kids[node.firstKid + arg], sheet);
    return false;
  };
  if (f.step == 0) {
    if (node.func == Func::Unknown) {
      result = errorValue(ErrorCode::Name);
      return true;
    }
    const FunctionInfo& info = functionInfo(node.func);
    if (static_cast<int>(count) < info.minArgs ||
        (info.maxArgs >= 0 && static_cast<int>(count) > info.maxArgs)) {
      result = errorValue(ErrorCode::Value);
      return true;
    }
  }
  switch (node.func) {
    case Func::If: {
      if (f.step == 0) {
        f.step = 1;
        return evaluate(0);
      }
      if (f.step == 2) {
        result = std::move(values_.back());
        return true;
      }
      bool truth = false;
      if (auto e = toBoolean(values_[f.base], truth)) {
        result = errorValue(*e);
        return true;
      }
      const std::uint32_t branch = truth ? 1 : 2;
      if (branch >= count) {  // a missing branch gives the test's own answer
        result = booleanValue(truth);
        return true;
      }
      f.step = 2;
      return evaluate(branch);
    }
    case Func::IfError:
      if (f.step == 0) {
        f.step = 1;
        return evaluate(0);
      }
      if (f.step == 1 && showsError(values_[f.base])) {
        f.step = 2;
        return evaluate(1);
      }
      result = std::move(values_.back());
      return true;
    case Func::Choose: {
      if (f.step == 0) {
        f.step = 1;
        return evaluate(0);
      }
      if (f.step == 2) {
        result = std::move(values_.back());
        return true;
      }
      double choice = 0;
      if (auto e = toNumber(values_[f.base], choice)) {
        result = errorValue(*e);
        return true;
      }
      choice = std::trunc(choice);
      if (!(choice >= 1 && choice <= count - 1)) {
        result = errorValue(ErrorCode::Value);
        return true;
      }
      f.step = 2;
      return evaluate(static_cast<std::uint32_t>(choice));
    }
    case Func::And:
    case Func::Or: {
      const bool isAnd = node.func == Func::And;
      if (f.step > 0) {  // the last argument's answer decides, or the next one is needed
        bool truth = false;
        if (auto e = toBoolean(values_.back(), truth)) {
          result = errorValue(*e);
          return true;
        }
        values_.pop_back();
        if (truth != isAnd) {
          result = booleanValue(truth);
          return true;
        }
      }
      if (f.step == count) {
        result = booleanValue(isAnd);
        return true;
      }
      return evaluate(f.step++);
    }
    default:
      if (f.step < count) return evaluate(f.step++);
      result = callFunction(node.func, std::span<const Value>(values_.data() + f.base, count));
      return true;
  }
}

bool Book::advanceRef(std::size_t index, Value& result) {
  Frame& f = frames_[index];
  const Reference& ref = *f.ref;
  if (f.step == 0) {
    if (ref.hasSheet) {
      f.sheet = findSheet(ref.sheet);
      if (f.sheet < 0) {
        result = errorValue(ErrorCode::Ref);
        return true;
      }
    }
    if (!ref.isRange) {
      Slot* slot = findSlot(f.sheet, ref.first);
      if (!slot) {
        result = blankValue();
        return true;
      }
      const Value& c = content(*slot);
      if (!isFormula(c)) {
        result = c;
        return true;
      }
      if (slot->cachedIn == generation_) {
        result = slot->cached;
        return true;
      }
      f.step = 1;
      if (startCell(*slot, f.sheet)) return false;
      result = slot->cached;
      return true;
    }
    f.range = std::make_shared<Range>();
    f.range->sheet = f.sheet;
    f.range->first = {std::min(ref.first.row, ref.second.row), std::min(ref.first.col, ref.second.col)};
    f.range->last = {std::max(ref.first.row, ref.second.row), std::max(ref.first.col, ref.second.col)};
    f.cursor = f.range->first;
    f.step = 2;
  }
  if (f.step == 1) {
    result = std::move(values_.back());
    return true;
  }
  Range& range = *f.range;
  if (f.step == 3) {  // the cell at the cursor came back from evaluation
    range.cells.emplace_back(f.cursor, std::move(values_.back()));
    values_.pop_back();
    f.cursor.col += 1;
    f.step = 2;
  }
  // Only cells with content are visited, so a large rectangle over a few cells stays cheap.
  auto& slots = sheets_[static_cast<std::size_t>(f.sheet)].slots;
  auto it = slots.lower_bound(f.cursor);
  while (it != slots.end() && it->first.row <= range.last.row) {
    const CellKey cell = it->first;
    if (cell.col < range.first.col) {
      it = slots.lower_bound({cell.row, range.first.col});
      continue;
    }
    if (cell.col > range.last.col) {
      it = slots.lower_bound({cell.row + 1, range.first.col});
      continue;
    }
    Slot& slot = it->second;
    ++it;
    const Value& c = content(slot);
    if (c.kind == ValueKind::Blank) continue;
    if (!isFormula(c)) {
      range.cells.emplace_back(cell, c);
    } else if (slot.cachedIn == generation_) {
      range.cells.emplace_back(cell, slot.cached);
    } else {
      f.cursor = cell;
      f.step = 3;
      if (startCell(slot, f.sheet)) return false;
      f.step = 2;  // beyond the nesting bound: the cell is #CIRC!
      range.cells.emplace_back(cell, slot.cached);
    }
  }
  result = rangeValue(std::move(f.range));
  return true;
}

}  // namespace tvx::formula
