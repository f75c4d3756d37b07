/*
 * Reads, writes, converts and prints target values whose layout a Type describes. A Value pairs a
 * type with an optional Place and the bytes read from it. Fetch fills those bytes from
 * TargetMemory on demand and Store writes bytes back. AsInteger, AsFloat and Encode convert
 * between little-endian target bytes and host numbers, and PointerTarget decodes the 8051 pointer
 * forms. FormatValue makes a Formatter for one call: it fetches the top value (arrays only up to
 * the display cap) and renders it recursively, slicing members and elements from the parent's
 * bytes or reading them separately when those bytes fall short.
 */
#include "debug/source/Values.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace vardek::debug::source {
namespace {

// Caps both the elements printed and the bytes fetched for an array.
constexpr std::uint32_t kMaxElementsShown = 200;

// Zero-padded uppercase with at least that many digits: Hex(0x1F, 4) gives "0x001F". A wider value
// uses more digits.
std::string Hex(std::uint64_t value, int digits) {
  char text[32];
  std::snprintf(text, sizeof text, "0x%0*llX", digits, static_cast<unsigned long long>(value));
  return text;
}

// A bit address's byte and mask: 0x00-0x7F are RAM bytes 0x20-0x2F, 0x80 up are in the SFRs
// whose address ends in 0 or 8.
std::pair<ByteCell, std::uint8_t> BitCell(std::uint32_t bit) {
  // Example: bit 0x13 is data byte 0x22 with mask 0x08, and bit 0x8B is SFR 0x88 with mask 0x08.
  if (bit < 0x80)
    return {{Space::Data, static_cast<std::uint8_t>(0x20 + bit / 8)},
            static_cast<std::uint8_t>(1u << (bit & 7))};
  return {{Space::Sfr, static_cast<std::uint8_t>(bit & 0xF8)},
          static_cast<std::uint8_t>(1u << (bit & 7))};
}

// Little-endian, so {0x34, 0x12} gives 0x1234. Only the first eight bytes count.
std::uint64_t RawBits(const Value& value) {
  std::uint64_t raw = 0;
  const std::size_t n = std::min<std::size_t>(value.bytes.size(), 8);
  for (std::size_t i = n; i-- > 0;) raw = (raw << 8) | value.bytes[i];
  return raw;
}

// One character as C writes it inside quote (' or ").
std::string CharText(std::uint8_t c, char quote) {
  switch (c) {
    case '\n': return "\\n";
    case '\t': return "\\t";
    case '\r': return "\\r";
    case '\\': return "\\\\";
    default: break;
  }
  if (c == static_cast<std::uint8_t>(quote)) return std::string("\\") + quote;
  // Anything else that is not printable is written as three octal digits, so 0x07 becomes "\007".
  if (c >= 0x20 && c < 0x7F) return std::string(1, static_cast<char>(c));
  char text[8];
  std::snprintf(text, sizeof text, "\\%03o", c);
  return text;
}

// Leading zeros are dropped and zero prints as "0": 5 in 8 bits gives "101".
std::string Binary(std::uint64_t value, std::uint32_t bits) {
  std::string text;
  for (std::uint32_t i = bits; i-- > 0;) text += ((value >> i) & 1) ? '1' : '0';
  const auto first = text.find('1');
  return first == std::string::npos ? "0" : text.substr(first);
}

class Formatter {
 public:
  Formatter(TargetMemory& memory, Format format, const AddressNamer& namer)
      : memory_(memory), format_(format), namer_(namer) {}

  // Fills value's bytes as a side effect. A read error is shown in angle brackets instead of the
  // value. brief turns off the extras added only at the top level: the hex and character after an
  // integer, and the type in front of a pointer.
  std::string Top(Value& value, bool brief) {
    if (auto error = Fetch(value, memory_, FetchLimit(*value.type))) return "<" + *error + ">";
    std::string text = Any(value, !brief);
    if (!value.note.empty()) text += " (" + value.note + ")";
    return text;
  }

 private:
  // For arrays, only as many bytes as the shown elements need, counting each element as at least
  // one byte. A 1000-element int array (2000 bytes) reads 400 bytes.
  static std::uint32_t FetchLimit(const Type& type) {
    if (type.kind == TypeKind::Array && type.target)
      return std::min(type.size, kMaxElementsShown * std::max<std::uint32_t>(type.target->size, 1));
    return type.size;
  }

  std::string Any(const Value& value, bool top) {
    const Type& type = *value.type;
    switch (type.kind) {
      case TypeKind::Void: return "void";
      case TypeKind::Array: return ArrayText(value);
      case TypeKind::Struct:
      case TypeKind::Union: return AggregateText(value);
      case TypeKind::Function: return FunctionText(value);
      case TypeKind::Pointer: return PointerText(value, top);
      case TypeKind::Float: return FloatText(value);
      case TypeKind::Unknown: return UnknownText(value);
      // Integer, Bool, Bit, Sbit and BitField all print as integers.
      default: return IntegerText(value, top);
    }
  }

  // The explicit formats work on the raw bits, masked to the value's width (a bit-field's width, 1
  // for bits, else the byte size times 8). Natural uses AsInteger and so follows the type's sign.
  std::string IntegerText(const Value& value, bool top) {
    const Type& type = *value.type;
    const std::int64_t number = AsInteger(value);
    const std::uint32_t bits = type.kind == TypeKind::BitField ? type.bitWidth
                               : (type.kind == TypeKind::Bit || type.kind == TypeKind::Sbit)
                                   ? 1
                                   : type.size * 8;
    // Shifting a 64-bit 1 by 64 is undefined, so the full mask is written out instead.
    const std::uint64_t mask = bits >= 64 ? ~0ull : ((1ull << bits) - 1);
    const std::uint64_t raw = static_cast<std::uint64_t>(number) & mask;
    const int digits = static_cast<int>(std::max<std::uint32_t>(1, (bits + 3) / 4));
    switch (format_) {
      case Format::Hex: return Hex(raw, digits);
      case Format::Decimal: {
        std::int64_t signedValue = static_cast<std::int64_t>(raw);
        // Decimal treats the top bit as a sign whatever the type says: 16-bit 0xFFFE prints as -2.
        // One-bit values are never negative.
        if (bits < 64 && bits > 1 && (raw >> (bits - 1)) != 0)
          signedValue -= static_cast<std::int64_t>(1ull << bits);
        return std::to_string(signedValue);
      }
      case Format::Unsigned: return std::to_string(raw);
      case Format::Binary: return Binary(raw, bits);
      case Format::Char:
        return std::to_string(static_cast<std::int8_t>(raw)) + " '" +
               CharText(static_cast<std::uint8_t>(raw), '\'') + "'";
      case Format::Natural: break;
    }
    // For example, a signed int holding 0xFFFE prints "-2 (0xFFFE)" at the top, and a char holding
    // 65 prints "65 (0x41) 'A'".
    std::string text = std::to_string(number);
    if (!top) return text;
    if (type.kind == TypeKind::Integer) text += " (" + Hex(raw, digits) + ")";
    // SDCC writes char and unsigned char alike: a printable byte shows its character too.
    if (IsCharacter(type) && raw >= 0x20 && raw < 0x7F)
      text += " '" + CharText(static_cast<std::uint8_t>(raw), '\'') + "'";
    return text;
  }

  static std::string UnknownText(const Value& value) {
    std::string text = "<unknown type:";
    char byte[4];
    for (std::uint8_t b : value.bytes) {
      std::snprintf(byte, sizeof byte, " %02X", b);
      text += byte;
    }
    return text + ">";
  }

  // Nine significant digits are enough to tell any two single-precision values apart. Hex shows
  // the raw IEEE bits instead.
  std::string FloatText(const Value& value) {
    if (format_ == Format::Hex) return Hex(RawBits(value), 8);
    char text[48];
    std::snprintf(text, sizeof text, "%.9g", AsFloat(value));
    return text;
  }

  // Decodes the pointer and, on failure, shows the raw bytes as six hex digits with the error.
  // Generic pointers get a space prefix because their space is not in the type. Xdata and code
  // addresses get four digits, while pdata, data and idata get two.
  std::string PointerText(const Value& value, bool top) {
    const Type& type = *value.type;
    const auto target = PointerTarget(value);
    std::string text;
    if (top) text += "(" + TypeName(type) + ") ";
    if (auto* error = std::get_if<Error>(&target))
      return text + Hex(RawBits(value), 6) + " <" + *error + ">";
    const Target& at = std::get<Target>(target);
    const bool spaced = type.space == PointerSpace::Generic;
    if (spaced) text += std::string(at.pdata ? "pdata" : SpaceName(at.space)) + ":";
    text +=
        Hex(at.address, (at.space == Space::Xdata && !at.pdata) || at.space == Space::Code ? 4 : 2);
    if (namer_ && !at.pdata) {
      const std::string name = namer_(at.space, at.address);
      if (!name.empty()) text += " " + name;
    }
    // A char pointer shows the string it points at, as C programmers read it.
    if (type.target && IsCharacter(*type.target) && format_ == Format::Natural && !at.pdata) {
      std::string chars;
      std::uint8_t c = 0;
      for (std::uint32_t i = 0; i < 64; ++i) {
        if (memory_.Read(at.space, at.address + i, std::span(&c, 1))) break;
        if (c == 0) {
          if (!chars.empty()) text += " \"" + chars + "\"";
          break;
        }
        if ((c < 0x20 || c >= 0x7F) && c != '\n' && c != '\t' && c != '\r') break;  // not text
        chars += CharText(c, '"');
      }
    }
    return text;
  }

  // Functions have no bytes (Fetch marks them fetched without reading), so the address comes from
  // the place and the name from the namer.
  std::string FunctionText(const Value& value) {
    std::string text = "{" + TypeName(*value.type) + "} ";
    if (value.place && value.place->kind == Place::Kind::Memory) {
      text += Hex(value.place->address, 4);
      if (namer_) {
        const std::string name = namer_(Space::Code, value.place->address);
        if (!name.empty()) text += " " + name;
      }
    }
    return text;
  }

  // Uses the parent's bytes when they cover the element. Otherwise, for example beyond a capped
  // array fetch or a short cell list, it reads the element from its own place.
  Value Element(const Value& value, const TypePtr& type, std::uint32_t offset) {
    Value element;
    element.type = type;
    if (value.place) element.place = value.place->Offset(offset);
    if (offset + type->size <= value.bytes.size()) {
      element.bytes.assign(value.bytes.begin() + offset, value.bytes.begin() + offset + type->size);
      element.fetched = true;
    } else if (element.place) {
      Fetch(element, memory_);
    }
    return element;
  }

  // SDCC writes char and unsigned char alike: an array of bytes reads as a string when its
  // bytes up to the first NUL are text.
  static bool LooksLikeText(const Value& value) {
    std::size_t printable = 0;
    for (std::size_t i = 0; i < value.bytes.size() && i < value.type->count; ++i) {
      const std::uint8_t c = value.bytes[i];
      if (c == 0) break;
      if ((c < 0x20 || c >= 0x7F) && c != '\n' && c != '\t' && c != '\r') return false;
      ++printable;
    }
    return printable > 1;  // one letter and a zero is as likely a small number
  }

  // In Char format a byte array always prints as a string, while Natural prints one only when
  // LooksLikeText agrees. The string stops at the first NUL or at the fetched bytes. Other arrays
  // print up to 200 elements, with "..." when more exist.
  std::string ArrayText(const Value& value) {
    const Type& type = *value.type;
    const TypePtr& elementType = type.target;
    if (IsCharacter(*elementType) &&
        (format_ == Format::Char || (format_ == Format::Natural && LooksLikeText(value)))) {
      std::string text = "\"";
      for (std::size_t i = 0; i < value.bytes.size() && i < type.count; ++i) {
        if (value.bytes[i] == 0) break;
        text += CharText(value.bytes[i], '"');
      }
      return text + "\"";
    }
    std::string text = "{";
    const std::uint32_t shown = std::min(type.count, kMaxElementsShown);
    for (std::uint32_t i = 0; i < shown; ++i) {
      if (i > 0) text += ", ";
      Value element = Element(value, elementType, i * elementType->size);
      text += Any(element, false);
    }
    if (shown < type.count) text += "...";
    return text + "}";
  }

  // Members print in declaration order, each sliced at its recorded offset.
  std::string AggregateText(const Value& value) {
    const Type& type = *value.type;
    if (type.aggregate == nullptr)
      return "<" + TypeName(type) + ": no definition in the debug records>";
    std::string text = "{";
    bool first = true;
    for (const Member& member : type.aggregate->members) {
      if (!first) text += ", ";
      first = false;
      Value element = Element(value, member.type, member.offset);
      text += member.name + " = " + Any(element, false);
    }
    return text + "}";
  }

  TargetMemory& memory_;
  Format format_;
  const AddressNamer& namer_;
};

}  // namespace

Place Place::Memory(Space space, std::uint32_t address) {
  Place place;
  place.kind = Kind::Memory;
  place.space = space;
  place.address = address;
  return place;
}

Place Place::Bit(std::uint8_t bitAddress) {
  Place place;
  place.kind = Kind::Bit;
  place.address = bitAddress;
  return place;
}

// Memory places move their address; cell lists drop that many leading cells, clamped, so [a,b,c]
// offset by 1 is [b,c]. Bit and register places stay as they are.
Place Place::Offset(std::uint32_t bytes) const {
  Place place = *this;
  if (kind == Kind::Memory) place.address += bytes;
  if (kind == Kind::Cells)
    place.cells.erase(place.cells.begin(),
                      place.cells.begin() + std::min<std::size_t>(bytes, place.cells.size()));
  return place;
}

std::string Place::Describe() const {
  switch (kind) {
    case Kind::Memory:
      return std::string(SpaceName(space)) + ":" +
             Hex(address, space == Space::Xdata || space == Space::Code ? 4 : 2);
    case Kind::Bit: return "bit " + Hex(address, 2);
    case Kind::Register: return registerName;
    case Kind::Cells: {
      std::string text;
      for (const ByteCell& cell : cells) {
        if (!text.empty()) text += ",";
        text += std::string(SpaceName(cell.space)) + ":" + Hex(cell.address, 2);
      }
      return text;
    }
  }
  return "?";
}

// The bytes are encoded from *type before type is moved into the value.
Value Value::Integer(TypePtr type, std::int64_t number) {
  Value value;
  value.bytes = Encode(*type, number, 0, false);
  value.type = std::move(type);
  value.fetched = true;
  return value;
}

Value Value::Float(double number) {
  Value value;
  value.type = MakeFloat();
  value.bytes = Encode(*value.type, 0, number, true);
  value.fetched = true;
  return value;
}

// Starts unfetched, and Fetch reads the bytes later.
Value Value::At(TypePtr type, Place place) {
  Value value;
  value.type = std::move(type);
  value.place = std::move(place);
  return value;
}

// Does nothing for a value already fetched or without a place. On a read error it returns that
// error and leaves fetched false, so a later call tries again.
std::optional<Error> Fetch(Value& value, TargetMemory& memory, std::uint32_t limit) {
  if (value.fetched || !value.place) return std::nullopt;
  const Type& type = *value.type;
  const Place& place = *value.place;
  if (type.kind == TypeKind::Function) {
    value.fetched = true;
    return std::nullopt;
  }
  switch (place.kind) {
    case Place::Kind::Bit: {
      const auto [cell, mask] = BitCell(place.address);
      std::uint8_t byte = 0;
      if (auto error = memory.Read(cell.space, cell.address, std::span(&byte, 1))) return error;
      // A bit value is one byte, 0 or 1.
      value.bytes = {static_cast<std::uint8_t>((byte & mask) != 0)};
      break;
    }
    case Place::Kind::Memory: {
      // Reads at most limit bytes; a zero size reads nothing but still counts as fetched.
      const std::uint32_t size = std::min(type.size, limit);
      value.bytes.assign(size, 0);
      if (size > 0) {
        if (auto error = memory.Read(place.space, place.address, value.bytes)) return error;
      }
      break;
    }
    case Place::Kind::Cells: {
      value.bytes.clear();
      // One byte per cell, up to the type's size. Fewer cells than the size leave fewer bytes.
      for (std::size_t i = 0; i < place.cells.size() && i < type.size; ++i) {
        std::uint8_t byte = 0;
        if (auto error =
                memory.Read(place.cells[i].space, place.cells[i].address, std::span(&byte, 1)))
          return error;
        value.bytes.push_back(byte);
      }
      break;
    }
    case Place::Kind::Register:
      return Error("the value of " + place.registerName + " is not known");
  }
  value.fetched = true;
  return std::nullopt;
}

// bytes are little-endian, as Encode makes them. Writes never go beyond the type's size or the
// place's cells.
std::optional<Error> Store(const Value& value, std::span<const std::uint8_t> bytes,
                           TargetMemory& memory) {
  if (!value.place) return Error("not an lvalue: there is no place to store into");
  const Type& type = *value.type;
  const Place& place = *value.place;
  switch (place.kind) {
    case Place::Kind::Bit: {
      const auto [cell, mask] = BitCell(place.address);
      std::uint8_t byte = 0;
      if (auto error = memory.Read(cell.space, cell.address, std::span(&byte, 1))) return error;
      // Read-modify-write of the holding byte: only the lowest bit of bytes[0] is used, and empty
      // input clears the bit.
      byte = static_cast<std::uint8_t>((!bytes.empty() && (bytes[0] & 1)) ? (byte | mask)
                                                                          : (byte & ~mask));
      return memory.Write(cell.space, cell.address, std::span<const std::uint8_t>(&byte, 1));
    }
    case Place::Kind::Memory: {
      if (type.kind == TypeKind::BitField) {
        std::uint8_t byte = 0;
        if (auto error = memory.Read(place.space, place.address, std::span(&byte, 1))) return error;
        // Only the first byte is changed: start 3 and width 2 give mask 0x18, and storing 2 gives
        // field 0x10.
        const std::uint8_t mask =
            static_cast<std::uint8_t>(((1u << type.bitWidth) - 1) << type.bitStart);
        const std::uint8_t field =
            static_cast<std::uint8_t>((bytes.empty() ? 0 : bytes[0]) << type.bitStart);
        byte = static_cast<std::uint8_t>((byte & ~mask) | (field & mask));
        return memory.Write(place.space, place.address, std::span<const std::uint8_t>(&byte, 1));
      }
      return memory.Write(place.space, place.address,
                          bytes.first(std::min<std::size_t>(bytes.size(), type.size)));
    }
    case Place::Kind::Cells:
      for (std::size_t i = 0; i < place.cells.size() && i < bytes.size(); ++i)
        if (auto error =
                memory.Write(place.cells[i].space, place.cells[i].address, bytes.subspan(i, 1)))
          return error;
      return std::nullopt;
    // A register place is written as the program counter, from at most two bytes, low byte first.
    case Place::Kind::Register: {
      std::uint16_t pc = 0;
      for (std::size_t i = std::min<std::size_t>(bytes.size(), 2); i-- > 0;)
        pc = static_cast<std::uint16_t>((pc << 8) | bytes[i]);
      return memory.WritePc(pc);
    }
  }
  return std::nullopt;
}

bool IsFloatValue(const Value& value) { return value.type && value.type->kind == TypeKind::Float; }

// Floats truncate toward zero, and bit-like types give 0 or 1. Pointers give their decoded address
// without the space, or the raw bits when decoding fails. The sign width comes from the bytes
// actually held, so a signed two-byte 0xFFFE gives -2 and a signed three-bit field 0b101 gives -3.
std::int64_t AsInteger(const Value& value) {
  const Type& type = *value.type;
  if (type.kind == TypeKind::Float) return static_cast<std::int64_t>(AsFloat(value));
  std::uint64_t raw = RawBits(value);
  std::uint32_t bits =
      std::min<std::uint32_t>(static_cast<std::uint32_t>(value.bytes.size()) * 8, 64);
  if (type.kind == TypeKind::BitField) {
    raw = (raw >> type.bitStart) & ((1ull << type.bitWidth) - 1);
    bits = type.bitWidth;
  } else if (type.kind == TypeKind::Bit || type.kind == TypeKind::Sbit ||
             type.kind == TypeKind::Bool) {
    return (raw & 0xFF) != 0 ? 1 : 0;
  }
  if (type.kind == TypeKind::Pointer) {
    const auto target = PointerTarget(value);
    if (const auto* at = std::get_if<Target>(&target)) return at->address;
    return static_cast<std::int64_t>(raw);
  }
  if (type.isSigned && bits > 0 && bits < 64 && ((raw >> (bits - 1)) & 1))
    return static_cast<std::int64_t>(raw) - static_cast<std::int64_t>(1ull << bits);
  return static_cast<std::int64_t>(raw);
}

// Reinterprets the low four bytes as an IEEE single without any conversion.
double AsFloat(const Value& value) {
  if (value.type->kind != TypeKind::Float) return static_cast<double>(AsInteger(value));
  const auto raw = static_cast<std::uint32_t>(RawBits(value));
  float number = 0;
  static_assert(sizeof number == sizeof raw);
  std::memcpy(&number, &raw, sizeof number);
  return number;
}

// Produces little-endian bytes at the type's size, and at least one byte, with excess bits
// dropped: -1 into two bytes is FF FF, and 300 into one byte is 0x2C.
std::vector<std::uint8_t> Encode(const Type& type, std::int64_t integer, double floating,
                                 bool fromFloat) {
  std::vector<std::uint8_t> bytes(std::max<std::uint32_t>(type.size, 1), 0);
  if (type.kind == TypeKind::Float) {
    const float number = static_cast<float>(fromFloat ? floating : static_cast<double>(integer));
    std::uint32_t raw = 0;
    std::memcpy(&raw, &number, sizeof raw);
    for (std::size_t i = 0; i < bytes.size() && i < 4; ++i)
      bytes[i] = static_cast<std::uint8_t>(raw >> (8 * i));
    return bytes;
  }
  std::int64_t number = integer;
  if (fromFloat) {
    // A non-finite float becomes 0. Clamping keeps the conversion to int64 within range, where it
    // is defined, and it truncates toward zero.
    if (!std::isfinite(floating))
      number = 0;
    else
      number = static_cast<std::int64_t>(std::clamp(floating, -9.2e18, 9.2e18));
  }
  if (type.kind == TypeKind::Bit || type.kind == TypeKind::Sbit || type.kind == TypeKind::Bool)
    number = number != 0 ? 1 : 0;
  const auto raw = static_cast<std::uint64_t>(number);
  for (std::size_t i = 0; i < bytes.size() && i < 8; ++i)
    bytes[i] = static_cast<std::uint8_t>(raw >> (8 * i));
  return bytes;
}

// Missing bytes count as zero. Data and idata pointers both give an idata address, and a pdata
// pointer gives a one-byte xdata offset flagged as pdata.
std::variant<Target, Error> PointerTarget(const Value& pointer) {
  const Type& type = *pointer.type;
  const auto& b = pointer.bytes;
  auto byteAt = [&](std::size_t i) -> std::uint32_t { return i < b.size() ? b[i] : 0; };
  switch (type.space) {
    case PointerSpace::Code: return Target{Space::Code, byteAt(0) | (byteAt(1) << 8), false};
    case PointerSpace::Xdata: return Target{Space::Xdata, byteAt(0) | (byteAt(1) << 8), false};
    case PointerSpace::Data:
    case PointerSpace::Idata: return Target{Space::Idata, byteAt(0), false};
    case PointerSpace::Pdata: return Target{Space::Xdata, byteAt(0), true};
    case PointerSpace::Generic: break;
  }
  const std::uint32_t address = byteAt(0) | (byteAt(1) << 8);
  // The third byte of a generic pointer selects the space. The idata and pdata tags keep only the
  // low address byte.
  switch (byteAt(2)) {
    case 0x00: return Target{Space::Xdata, address, false};
    case 0x40: return Target{Space::Idata, address & 0xFF, false};
    case 0x60: return Target{Space::Xdata, address & 0xFF, true};
    case 0x80: return Target{Space::Code, address, false};
    default: return Error("unknown space tag " + Hex(byteAt(2), 2));
  }
}

// Builds the generic form that PointerTarget reads, little-endian with the tag last: xdata 0x1234
// gives {0x34, 0x12, 0x00}. Any space other than xdata and code gets the 0x40 tag.
std::vector<std::uint8_t> GenericPointer(Space space, std::uint32_t address) {
  std::uint8_t tag = 0x40;
  if (space == Space::Xdata) tag = 0x00;
  if (space == Space::Code) tag = 0x80;
  return {static_cast<std::uint8_t>(address), static_cast<std::uint8_t>(address >> 8), tag};
}

std::string FormatValue(Value& value, TargetMemory& memory, Format format,
                        const AddressNamer& namer, bool brief) {
  return Formatter(memory, format, namer).Top(value, brief);
}

}  // namespace vardek::debug::source
