#pragma once
// The function table: names, argument counts, and the functions that need all their
// arguments. IF, IFERROR, CHOOSE, AND and OR evaluate lazily in the evaluator instead.
#include <span>
#include <string_view>

#include "templates/formula_parse.h"

namespace tvx::formula {

struct FunctionInfo {
  const char* name;
  Func func;
  int minArgs;
  int maxArgs;  ///< -1: any number
};

/// The function of an upper-case name, or nothing when the templates' language lacks it.
const FunctionInfo* findFunction(std::string_view name);

/// The table row of a known function.
const FunctionInfo& functionInfo(Func func);

/// A function that takes every argument evaluated (not IF, IFERROR, CHOOSE, AND, OR).
Value callFunction(Func func, std::span<const Value> args);

/// A binary operator on two evaluated operands.
Value applyBinary(Op op, const Value& left, const Value& right);

/// A prefix sign or postfix % on an evaluated operand.
Value applyUnary(Op op, const Value& operand);

}  // namespace tvx::formula
