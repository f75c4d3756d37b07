#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "debug/source/Types.h"
#include "debug/source/Values.h"

namespace vardek::debug::source {

// What an expression refers to, as the program sees it where the target stopped.
class EvaluationContext {
 public:
  virtual ~EvaluationContext() = default;
  virtual TargetMemory& memory() = 0;
  // A variable or function: locals of the selected frame, then statics, then globals.
  virtual std::variant<Value, Error> Name(std::string_view name) = 0;
  // A CPU register without its '$': A, B, SP, PSW, DPL, DPH, DPTR, PC, R0..R7.
  virtual std::variant<Value, Error> Register(std::string_view name) = 0;
  virtual const Aggregate* FindAggregate(std::string_view tag) = 0;
};

struct Node;

// A parsed C expression over variables, registers, literals and memory; evaluated again at
// every use (conditions and displays see the values of each stop).
class Expression {
 public:
  static std::variant<Expression, Error> Parse(std::string_view text);
  std::variant<Value, Error> Evaluate(EvaluationContext& context) const;
  const std::string& text() const { return text_; }

 private:
  std::string text_;
  std::shared_ptr<const Node> root_;
};

// A type name as a cast or ptype writes it: "unsigned int", "struct point __xdata *".
std::variant<TypePtr, Error> ParseTypeName(std::string_view text, EvaluationContext& context);
// True when text starts with a word that begins a type name.
bool StartsWithTypeName(std::string_view text);

}  // namespace vardek::debug::source
