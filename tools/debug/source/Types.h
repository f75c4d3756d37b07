#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vardek::debug::source {

// Where a pointer points on the 8051: a generic pointer carries its space in a third byte.
enum class PointerSpace : std::uint8_t { Generic, Code, Xdata, Data, Idata, Pdata };

enum class TypeKind : std::uint8_t {
  Void,
  Integer,
  Bool,
  Float,
  Bit,
  Sbit,
  BitField,
  Struct,
  Union,
  Array,
  Pointer,
  Function,
  Unknown,  // the debug records give no type: only a place and a guessed size
};

struct Type;
using TypePtr = std::shared_ptr<const Type>;

struct Member {
  std::string name;
  std::uint32_t offset = 0;
  TypePtr type;
};

// A struct or union definition. Definitions are owned by the debug information; types refer to
// them by plain pointer, since a member may point back at its own struct.
struct Aggregate {
  std::string tag;
  std::string module;
  bool isUnion = false;
  std::uint32_t size = 0;
  std::vector<Member> members;
  const Member* Find(std::string_view name) const;
};

struct Type {
  TypeKind kind = TypeKind::Void;
  std::uint32_t size = 0;                      // bytes the object takes
  bool isSigned = false;                       // Integer, BitField
  std::uint32_t count = 0;                     // Array elements
  PointerSpace space = PointerSpace::Generic;  // Pointer
  TypePtr target;                              // Array element, pointee, function result
  std::uint8_t bitStart = 0;                   // BitField
  std::uint8_t bitWidth = 0;
  std::string tag;  // Struct, Union: the tag, also when its definition is unknown
  const Aggregate* aggregate = nullptr;
};

// Common types, as the target's C has them (int is 16 bits).
TypePtr MakeInteger(std::uint32_t size, bool isSigned);
TypePtr MakeFloat();
TypePtr MakeVoid();
TypePtr MakeBool();
TypePtr MakeBit();
TypePtr MakePointer(TypePtr target, PointerSpace space);
TypePtr MakeArray(TypePtr element, std::uint32_t count);
TypePtr MakeFunction(TypePtr result);
TypePtr MakeAggregate(const Aggregate& aggregate);
TypePtr MakeUnknown(std::uint32_t size);

std::uint32_t PointerSize(PointerSpace space);
bool IsScalar(const Type& type);      // arithmetic or pointer: has a single numeric value
bool IsArithmetic(const Type& type);  // integers, bits, floats
bool IsCharacter(const Type& type);   // one-byte integer

// "unsigned int", "struct point __xdata *", "char [8]", "int (*)()" as C writes them.
std::string TypeName(const Type& type);
// The declaration of a name: "int16 x" becomes "int x", arrays and pointers around the name.
std::string Declaration(const Type& type, std::string_view name);
// ptype's text: a struct or union with its members, else the type's name.
std::string ExpandedTypeName(const Type& type);
std::string_view PointerSpaceKeyword(PointerSpace space);  // "__xdata"; empty for generic

// Type chains as SDCC's debug records write them, "({24}DA12d,SI:U)" without the parentheses.
// Struct tags are resolved through lookup; an unknown tag gives a struct without definition.
using AggregateLookup = std::function<const Aggregate*(std::string_view tag)>;
std::optional<TypePtr> ParseTypeChain(std::string_view chain, const AggregateLookup& lookup);

}  // namespace vardek::debug::source
