/*
 * Builds, names and parses the type descriptions of target values. The Make functions create
 * shared, immutable Type nodes: arrays, pointers and functions link to their element, pointee or
 * result through target, and structs and unions point at an Aggregate owned elsewhere. TypeName
 * and Declaration turn a node into C text by recursing through Declare, which wraps the name from
 * the inside out. ParseTypeChain reads an SDCC chain (a size in braces, comma-separated declarator
 * tokens, a base-type specifier and a sign after the last colon). It hands them to
 * ChainParser::Build, which walks the declarators outermost first and passes a size hint down to
 * the specifier.
 */
#include "debug/source/Types.h"

#include <charconv>

namespace vardek::debug::source {
namespace {

// Splits at every separator with no nesting taken into account, so "DA12d,SI" gives "DA12d" and
// "SI". Empty text still gives one empty part, which keeps back() valid in ParseTypeChain, and a
// trailing separator gives a final empty part.
std::vector<std::string_view> SplitTopLevel(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == separator) {
      parts.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  return parts;
}

// Accepts only a plain decimal that uses up the whole text: "12d" fails on the leftover 'd', and a
// value too large for 32 bits fails on from_chars' range error.
std::optional<std::uint32_t> Number(std::string_view text) {
  std::uint32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// One-byte signed integers are always written "signed char", so plain "char" never appears. Sizes
// outside 1, 2, 4 and 8 get a bit-count name: an unsigned three-byte integer becomes "unsigned
// int24".
std::string IntegerName(const Type& type) {
  std::string base;
  switch (type.size) {
    case 1: base = "char"; break;
    case 2: base = "int"; break;
    case 4: base = "long"; break;
    case 8: base = "long long"; break;
    default: base = "int" + std::to_string(type.size * 8); break;
  }
  return (type.isSigned ? (type.size == 1 ? "signed " : "") : "unsigned ") + base;
}

// The part of a C declarator that goes before and after the name.
struct Declarator {
  std::string base;    // "struct point __xdata"
  std::string suffix;  // "*name[8]"
};

// Builds the declarator inside out: inner holds what already surrounds the name, and each level
// wraps it before recursing into its target. A pointer to an array of 8 int named p goes "*p",
// then "(*p)" (parenthesised because [] binds tighter than *), then "(*p)[8]" with base "int",
// giving "int (*p)[8]".
Declarator Declare(const Type& type, std::string inner) {
  switch (type.kind) {
    case TypeKind::Pointer: {
      // Pointer, array and function types must carry a target; it is dereferenced without a check.
      const Type& target = *type.target;
      std::string star = "*" + inner;
      const std::string_view keyword = PointerSpaceKeyword(type.space);
      // The space qualifies what is pointed at, as SDCC writes it: "char __xdata *p".
      Declarator d = (target.kind == TypeKind::Array || target.kind == TypeKind::Function)
                         ? Declare(target, "(" + star + ")")
                         : Declare(target, star);
      // The keyword goes after the pointee's base, as in "char __xdata *p". Pointers to arrays or
      // functions get no keyword.
      if (!keyword.empty() && target.kind != TypeKind::Array && target.kind != TypeKind::Function)
        d.base += " " + std::string(keyword);
      return d;
    }
    case TypeKind::Array:
      return Declare(*type.target, inner + "[" + std::to_string(type.count) + "]");
    case TypeKind::Function: return Declare(*type.target, inner + "()");
    // Scalars and structs end the recursion with their own name as the base. With no name, the
    // suffix stays empty.
    default: return {TypeName(type), inner};
  }
}

// Leaves out the space when there is no suffix, so a bare type prints as "int" rather than "int ".
// Without a name, an array of 8 char prints as "char [8]".
std::string Joined(const Declarator& d) {
  return d.suffix.empty() ? d.base : d.base + " " + d.suffix;
}

}  // namespace

// Linear search by name. With duplicate names the first member wins, and nullptr means there is no
// such member.
const Member* Aggregate::Find(std::string_view name) const {
  for (const Member& member : members)
    if (member.name == name) return &member;
  return nullptr;
}

TypePtr MakeInteger(std::uint32_t size, bool isSigned) {
  auto type = std::make_shared<Type>();
  type->kind = TypeKind::Integer;
  type->size = size;
  type->isSigned = isSigned;
  return type;
}

// Always four bytes and signed, whatever the chain's size says.
TypePtr MakeFloat() {
  auto type = std::make_shared<Type>();
  type->kind = TypeKind::Float;
  type->size = 4;
  type->isSigned = true;
  return type;
}

// A default Type is Void with size 0.
TypePtr MakeVoid() { return std::make_shared<Type>(); }

TypePtr MakeBool() {
  auto type = std::make_shared<Type>();
  type->kind = TypeKind::Bool;
  type->size = 1;
  return type;
}

TypePtr MakeBit() {
  auto type = std::make_shared<Type>();
  type->kind = TypeKind::Bit;
  type->size = 1;
  type->bitWidth = 1;
  return type;
}

// The pointer's own size follows from its space, not from the pointee.
TypePtr MakePointer(TypePtr target, PointerSpace space) {
  auto type = std::make_shared<Type>();
  type->kind = TypeKind::Pointer;
  type->space = space;
  type->size = PointerSize(space);
  type->target = std::move(target);
  return type;
}

// The size is element size times count, so a zero count or a sizeless element gives size 0.
// ChainParser patches that case from the record's size.
TypePtr MakeArray(TypePtr element, std::uint32_t count) {
  auto type = std::make_shared<Type>();
  type->kind = TypeKind::Array;
  type->count = count;
  type->size = element->size * count;
  type->target = std::move(element);
  return type;
}

TypePtr MakeFunction(TypePtr result) {
  auto type = std::make_shared<Type>();
  type->kind = TypeKind::Function;
  type->target = std::move(result);
  return type;
}

// Keeps a plain pointer to the definition, so the Aggregate must outlive every type made from it.
TypePtr MakeAggregate(const Aggregate& aggregate) {
  auto type = std::make_shared<Type>();
  type->kind = aggregate.isUnion ? TypeKind::Union : TypeKind::Struct;
  type->size = aggregate.size;
  type->tag = aggregate.tag;
  type->aggregate = &aggregate;
  return type;
}

TypePtr MakeUnknown(std::uint32_t size) {
  auto type = std::make_shared<Type>();
  type->kind = TypeKind::Unknown;
  type->size = size;
  return type;
}

// A generic pointer takes three bytes (the address and a space tag), code and xdata pointers take
// 16 bits, and the others take one byte.
std::uint32_t PointerSize(PointerSpace space) {
  switch (space) {
    case PointerSpace::Generic: return 3;
    case PointerSpace::Code:
    case PointerSpace::Xdata: return 2;
    case PointerSpace::Data:
    case PointerSpace::Idata:
    case PointerSpace::Pdata: return 1;
  }
  // Reached only by a value outside the enumerators, which is then treated as generic.
  return 3;
}

bool IsArithmetic(const Type& type) {
  switch (type.kind) {
    case TypeKind::Integer:
    case TypeKind::Bool:
    case TypeKind::Float:
    case TypeKind::Bit:
    case TypeKind::Sbit:
    case TypeKind::BitField: return true;
    default: return false;
  }
}

bool IsScalar(const Type& type) { return IsArithmetic(type) || type.kind == TypeKind::Pointer; }

// Any one-byte integer counts, signed or unsigned.
bool IsCharacter(const Type& type) { return type.kind == TypeKind::Integer && type.size == 1; }

std::string_view PointerSpaceKeyword(PointerSpace space) {
  switch (space) {
    case PointerSpace::Generic: return "";
    case PointerSpace::Code: return "__code";
    case PointerSpace::Xdata: return "__xdata";
    case PointerSpace::Data: return "__data";
    case PointerSpace::Idata: return "__idata";
    case PointerSpace::Pdata: return "__pdata";
  }
  return "";
}

std::string TypeName(const Type& type) {
  switch (type.kind) {
    case TypeKind::Void: return "void";
    case TypeKind::Integer: return IntegerName(type);
    case TypeKind::Bool: return "_Bool";
    case TypeKind::Float: return "float";
    case TypeKind::Bit: return "__bit";
    case TypeKind::Sbit: return "__sbit";
    case TypeKind::BitField:
      // A bit-field is always named with a one-byte base, such as "unsigned char : 3", whatever
      // its size.
      return IntegerName(*MakeInteger(1, type.isSigned)) + " : " + std::to_string(type.bitWidth);
    case TypeKind::Struct: return "struct " + type.tag;
    case TypeKind::Union: return "union " + type.tag;
    case TypeKind::Array:
    case TypeKind::Pointer:
    case TypeKind::Function: return Joined(Declare(type, ""));
    case TypeKind::Unknown: return "<unknown type>";
  }
  return "?";
}

std::string Declaration(const Type& type, std::string_view name) {
  // Handled before Declare so that the name comes between type and width, as in "signed char flags
  // : 3". Declare's default would put the name after the width.
  if (type.kind == TypeKind::BitField)
    return IntegerName(*MakeInteger(1, type.isSigned)) + " " + std::string(name) + " : " +
           std::to_string(type.bitWidth);
  return Joined(Declare(type, std::string(name)));
}

// Members of a defined struct or union go one per line with four spaces of indent. Nested
// aggregates appear by name only, since Declaration does not expand them.
std::string ExpandedTypeName(const Type& type) {
  if ((type.kind != TypeKind::Struct && type.kind != TypeKind::Union) || type.aggregate == nullptr)
    return TypeName(type);
  std::string text = TypeName(type) + " {\n";
  for (const Member& member : type.aggregate->members)
    text += "    " + Declaration(*member.type, member.name) + ";\n";
  return text + "}";
}

namespace {

// Holds the pieces of one chain for the length of one ParseTypeChain call. lookup refers to the
// caller's function, and isSigned comes from the ":S" or ":U" suffix.
struct ChainParser {
  std::vector<std::string_view> declarators;
  std::string_view specifier;
  bool isSigned = false;
  const AggregateLookup& lookup;

  // Turns the specifier ("S" plus a letter plus any rest) into the base type. The size hint is
  // what the outer declarators left of the chain's size; for example, "{4}SL" makes a four-byte
  // long.
  std::optional<TypePtr> Spec(std::uint32_t sizeHint) const {
    std::string_view s = specifier;
    if (s.empty()) return MakeBool();
    if (s.size() < 2 || s[0] != 'S') return std::nullopt;
    const char letter = s[1];
    const std::string_view rest = s.substr(2);
    switch (letter) {
      case 'C': return MakeInteger(1, isSigned);
      case 'S': return MakeInteger(sizeHint == 0 ? 2 : sizeHint, isSigned);
      case 'I': return MakeInteger(sizeHint == 0 ? 2 : sizeHint, isSigned);
      // "SLL" is always eight bytes, while a plain "SL" takes the hint or falls back to 4.
      case 'L': return MakeInteger(rest == "L" ? 8 : (sizeHint == 0 ? 4 : sizeHint), isSigned);
      case 'F': return MakeFloat();
      case 'V': return MakeVoid();
      case 'X': {
        auto type = std::make_shared<Type>();
        type->kind = TypeKind::Sbit;
        type->size = 1;
        type->bitWidth = 1;
        return type;
      }
      // The rest reads "<start>$<width>": "SB3$2" gives bits 3 and 4. A zero width, or a start
      // plus width above 64, rejects the chain.
      case 'B': {
        const auto dollar = rest.find('$');
        if (dollar == std::string_view::npos) return std::nullopt;
        const auto start = Number(rest.substr(0, dollar));
        const auto width = Number(rest.substr(dollar + 1));
        if (!start || !width || *width == 0 || *start + *width > 64) return std::nullopt;
        auto type = std::make_shared<Type>();
        type->kind = TypeKind::BitField;
        type->size = sizeHint == 0 ? 1 : sizeHint;
        type->isSigned = isSigned;
        type->bitStart = static_cast<std::uint8_t>(*start);
        type->bitWidth = static_cast<std::uint8_t>(*width);
        return type;
      }
      case 'T': {
        if (rest.empty()) return std::nullopt;
        // The lookup may be an empty function. A tag it does not resolve becomes a struct with
        // only its tag and the hinted size, which prints as having no definition.
        if (const Aggregate* aggregate = lookup ? lookup(rest) : nullptr)
          return MakeAggregate(*aggregate);
        auto type = std::make_shared<Type>();
        type->kind = TypeKind::Struct;
        type->tag = std::string(rest);
        type->size = sizeHint;
        return type;
      }
      default: return std::nullopt;
    }
  }

  // index is the next declarator to apply. Once all are used, the specifier ends the chain.
  std::optional<TypePtr> Build(std::size_t index, std::uint32_t sizeHint) const {
    if (index == declarators.size()) return Spec(sizeHint);
    const std::string_view d = declarators[index];
    if (d.size() < 2 || d[0] != 'D') return std::nullopt;
    switch (d[1]) {
      case 'A': {
        std::string_view digits = d.substr(2);
        if (!digits.empty() && digits.back() == 'd') digits.remove_suffix(1);
        const auto count = Number(digits);
        if (!count) return std::nullopt;
        // Spreads the array's size over its elements: "{24}DA12d,SI" gives each element 24/12 = 2
        // bytes. A zero count passes no hint.
        const std::uint32_t elementHint = *count == 0 ? 0 : sizeHint / *count;
        auto element = Build(index + 1, elementHint);
        if (!element) return std::nullopt;
        // Copies the made array so that its size can be replaced. When the element type knows no
        // size, the record's total is kept.
        auto type = std::make_shared<Type>(*MakeArray(*element, *count));
        if (sizeHint != 0 && type->size == 0) type->size = sizeHint;
        return type;
      }
      case 'F': {
        auto result = Build(index + 1, 0);
        if (!result) return std::nullopt;
        return MakeFunction(*result);
      }
      case 'G':
      case 'C':
      case 'X':
      case 'D':
      case 'I':
      case 'P': {
        static constexpr struct {
          char letter;
          PointerSpace space;
        } kSpaces[] = {{'G', PointerSpace::Generic}, {'C', PointerSpace::Code},
                       {'X', PointerSpace::Xdata},   {'D', PointerSpace::Data},
                       {'I', PointerSpace::Idata},   {'P', PointerSpace::Pdata}};
        PointerSpace space = PointerSpace::Generic;
        for (const auto& entry : kSpaces)
          if (entry.letter == d[1]) space = entry.space;
        // The chain's size belongs to the pointer itself, so the pointee gets no hint. For
        // example, "{2}DX,SC:U" becomes "unsigned char __xdata *".
        auto target = Build(index + 1, 0);
        if (!target) return std::nullopt;
        return MakePointer(*target, space);
      }
      default: return std::nullopt;
    }
  }
};

}  // namespace

// Any malformed part yields nullopt. Traced: "({24}DA12d,SI:U)" loses its parentheses, reads size
// 24 and sign U, and splits "DA12d,SI" into declarator "DA12d" and specifier "SI". The result is
// an array of 12 two-byte unsigned ints, 24 bytes in all.
std::optional<TypePtr> ParseTypeChain(std::string_view chain, const AggregateLookup& lookup) {
  // Parentheses are removed only when both are present.
  if (!chain.empty() && chain.front() == '(' && chain.back() == ')')
    chain = chain.substr(1, chain.size() - 2);
  if (chain.empty() || chain.front() != '{') return std::nullopt;
  const auto close = chain.find('}');
  if (close == std::string_view::npos) return std::nullopt;
  const auto size = Number(chain.substr(1, close - 1));
  if (!size) return std::nullopt;
  std::string_view rest = chain.substr(close + 1);
  // Only the text after the last colon is taken as the sign, and it must be exactly "S" or "U".
  const auto colon = rest.rfind(':');
  if (colon == std::string_view::npos) return std::nullopt;
  const std::string_view sign = rest.substr(colon + 1);
  if (sign != "S" && sign != "U") return std::nullopt;
  ChainParser parser{{}, {}, sign == "S", lookup};
  std::vector<std::string_view> parts = SplitTopLevel(rest.substr(0, colon), ',');
  // The last comma part is the specifier; the parts before it stay in order as the declarators,
  // outermost first.
  parser.specifier = parts.back();
  parts.pop_back();
  parser.declarators = std::move(parts);
  return parser.Build(0, *size);
}

}  // namespace vardek::debug::source
