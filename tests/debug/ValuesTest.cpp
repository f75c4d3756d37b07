// C types from SDCC's type chains, and values as print shows them: every integer width and
// sign, floats, bits, pointers of each space, arrays, strings, structs, unions and bit-fields,
// read from memory that a test lays out byte by byte.
#include <gtest/gtest.h>

#include <map>

#include "debug/source/Types.h"
#include "debug/source/Values.h"

namespace vardek::debug::source {
namespace {

// Target memory as plain arrays; a read past a space's end fails as the driver does.
class FakeMemory : public TargetMemory {
 public:
  // A read whose end passes the space's size fails with a message and leaves `bytes` untouched.
  // Only successful reads add to `reads`.
  std::optional<std::string> Read(Space space, std::uint32_t address,
                                  std::span<std::uint8_t> bytes) override {
    auto& memory = Bytes(space);
    if (address + bytes.size() > memory.size()) return std::string("past the end");
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = memory[address + i];
    ++reads;
    return std::nullopt;
  }
  std::optional<std::string> Write(Space space, std::uint32_t address,
                                   std::span<const std::uint8_t> bytes) override {
    auto& memory = Bytes(space);
    if (address + bytes.size() > memory.size()) return std::string("past the end");
    for (std::size_t i = 0; i < bytes.size(); ++i) memory[address + i] = bytes[i];
    return std::nullopt;
  }
  // Each space is created zero-filled on first use: 64 KiB for Xdata and Code, 256 bytes for every
  // other space.
  std::vector<std::uint8_t>& Bytes(Space space) {
    auto [it, added] = spaces_.try_emplace(space);
    if (added)
      it->second.assign(space == Space::Xdata || space == Space::Code ? 0x10000 : 0x100, 0);
    return it->second;
  }
  // The bytes must fit inside the space, since Put checks no bounds.
  void Put(Space space, std::uint32_t address, std::vector<std::uint8_t> bytes) {
    std::copy(bytes.begin(), bytes.end(), Bytes(space).begin() + address);
  }
  // Lets a test count how many Read calls a format made, for example exactly one for a large
  // array.
  int reads = 0;

 private:
  std::map<Space, std::vector<std::uint8_t>> spaces_;
};

// The resolver gives back `aggregate` only when its tag matches. On a parse failure the test is
// marked failed and void is returned, so the caller can go on.
TypePtr Chain(std::string_view chain, const Aggregate* aggregate = nullptr) {
  auto type = ParseTypeChain(chain, [aggregate](std::string_view tag) {
    return aggregate != nullptr && aggregate->tag == tag ? aggregate : nullptr;
  });
  EXPECT_TRUE(type) << chain;
  return type.value_or(MakeVoid());
}

struct ChainCase {
  const char* chain;
  const char* name;
  std::uint32_t size;
};

class TypeChainTest : public testing::TestWithParam<ChainCase> {};

TEST_P(TypeChainTest, NamesAndSizesAsCWritesThem) {
  const TypePtr type = Chain(GetParam().chain);
  EXPECT_EQ(TypeName(*type), GetParam().name);
  EXPECT_EQ(type->size, GetParam().size);
}

// The number in braces is the byte size the parsed type must report. "{8}" with SI gives long
// long, so the size picks the integer width; nested DA entries give "int [2][3]", a 2 by 3 array
// of 2-byte ints, which is 12 bytes.
INSTANTIATE_TEST_SUITE_P(
    Sdcc42, TypeChainTest,
    testing::Values(ChainCase{"({1}SC:S)", "signed char", 1},
                    ChainCase{"({1}SC:U)", "unsigned char", 1}, ChainCase{"({2}SI:S)", "int", 2},
                    ChainCase{"({2}SI:U)", "unsigned int", 2}, ChainCase{"({4}SL:S)", "long", 4},
                    ChainCase{"({4}SL:U)", "unsigned long", 4},
                    ChainCase{"({8}SI:S)", "long long", 8}, ChainCase{"({4}SF:S)", "float", 4},
                    ChainCase{"({1}:S)", "_Bool", 1}, ChainCase{"({1}SX:U)", "__sbit", 1},
                    ChainCase{"({12}DA12d,SC:U)", "unsigned char [12]", 12},
                    ChainCase{"({12}DA2d,DA3d,SI:S)", "int [2][3]", 12},
                    ChainCase{"({3}DG,SC:U)", "unsigned char *", 3},
                    ChainCase{"({2}DX,SI:S)", "int __xdata *", 2},
                    ChainCase{"({2}DC,SC:U)", "unsigned char __code *", 2},
                    ChainCase{"({1}DI,SC:U)", "unsigned char __idata *", 1},
                    ChainCase{"({1}DP,SC:U)", "unsigned char __pdata *", 1},
                    ChainCase{"({6}DA2d,DG,SC:U)", "unsigned char *[2]", 6},
                    ChainCase{"({2}DC,DF,SI:S)", "int (*)()", 2}));

// Each chain breaks one part of the valid forms above: it is empty, lacks the parentheses or the
// sign, uses an unknown base or pointer letter, has a non-numeric size or array length, or has a
// bit-field without its width.
TEST(TypeChainTest, BrokenChainsAreRefused) {
  for (const char* chain : {"", "SI:S", "({2}SI)", "({2}SQ:S)", "({x}SI:S)", "({2}DAxd,SI:S)",
                            "({1}SB9$:U)", "({2}DZ,SI:S)"})
    EXPECT_FALSE(ParseTypeChain(chain, {})) << chain;
}

class ValuesTest : public testing::Test {
 protected:
  // The symbol lookup names only xdata 0x0100, as "<table>". Every other address gets an empty
  // string, and the expected outputs there carry no name.
  std::string Show(TypePtr type, Place place, Format format = Format::Natural) {
    Value value = Value::At(std::move(type), std::move(place));
    return FormatValue(value, memory, format,
                       [](Space space, std::uint32_t address) -> std::string {
                         return space == Space::Xdata && address == 0x0100 ? "<table>" : "";
                       });
  }
  FakeMemory memory;
};

// The bytes overlap and are little-endian. At 0x21, FB FF gives 0xFFFB, which is -5. At 0x23, 60
// 79 FE FF gives 0xFFFE7960, which is -100000. At 0x27, 00 28 6B EE gives 0xEE6B2800, which is
// 4000000000.
TEST_F(ValuesTest, IntegersBySizeAndSign) {
  memory.Put(Space::Data, 0x20, {0xFE, 0xFB, 0xFF, 0x60, 0x79, 0xFE, 0xFF, 0x00, 0x28, 0x6B, 0xEE});
  struct Case {
    TypePtr type;
    std::uint32_t address;
    const char* shown;
  };
  const Case cases[] = {
      {MakeInteger(1, true), 0x20, "-2 (0xFE)"},
      {MakeInteger(1, false), 0x20, "254 (0xFE)"},
      {MakeInteger(2, true), 0x21, "-5 (0xFFFB)"},
      {MakeInteger(2, false), 0x21, "65531 (0xFFFB)"},
      {MakeInteger(4, true), 0x23, "-100000 (0xFFFE7960)"},
      {MakeInteger(4, false), 0x27, "4000000000 (0xEE6B2800)"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Show(c.type, Place::Memory(Space::Data, c.address)), c.shown);
  // Hex and Binary print only that form, with none of the Natural decimal-plus-hex pair.
  EXPECT_EQ(Show(MakeInteger(2, true), Place::Memory(Space::Data, 0x21), Format::Hex), "0xFFFB");
  EXPECT_EQ(Show(MakeInteger(2, false), Place::Memory(Space::Data, 0x21), Format::Decimal), "-5");
  EXPECT_EQ(Show(MakeInteger(1, false), Place::Memory(Space::Data, 0x20), Format::Binary),
            "11111110");
  memory.Put(Space::Data, 0x30, {'A'});
  // A byte holding a printable character also shows it quoted.
  EXPECT_EQ(Show(MakeInteger(1, false), Place::Memory(Space::Data, 0x30)), "65 (0x41) 'A'");
}

// Floats are little-endian IEEE singles. Bit addresses below 0x80 sit in data from 0x20 up, eight
// per byte, while 0xAF is bit 7 of SFR 0xA8.
TEST_F(ValuesTest, FloatsBitsAndBitFields) {
  memory.Put(Space::Data, 0x40, {0x00, 0x00, 0xC0, 0x3F});  // 1.5
  EXPECT_EQ(Show(MakeFloat(), Place::Memory(Space::Data, 0x40)), "1.5");
  memory.Put(Space::Data, 0x44, {0x00, 0x00, 0x45, 0xC2});  // -49.25
  EXPECT_EQ(Show(MakeFloat(), Place::Memory(Space::Data, 0x44)), "-49.25");
  memory.Put(Space::Data, 0x21, {0x08});  // bit 0x0B is bit 3 of 0x21
  EXPECT_EQ(Show(MakeBit(), Place::Bit(0x0B)), "1");
  EXPECT_EQ(Show(MakeBit(), Place::Bit(0x0A)), "0");
  memory.Put(Space::Sfr, 0xA8, {0x80});  // EA, bit 0xAF
  EXPECT_EQ(Show(MakeBit(), Place::Bit(0xAF)), "1");
  // A one-byte unsigned field three bits wide starting at bit 1. 0x0B is 1011 in binary, so bits 1
  // to 3 read 101, which is 5.
  const TypePtr mode = Chain("({1}SB1$3:U)");
  memory.Put(Space::Data, 0x50, {0x0B});  // ready 1, mode 5
  EXPECT_EQ(Show(mode, Place::Memory(Space::Data, 0x50)), "5");
}

// A generic pointer is three bytes: low address, high address, then a space tag. 0x00 is xdata,
// 0x40 idata, 0x80 code and 0x60 pdata. Idata and pdata addresses print as one byte, and an
// unknown tag prints the whole 24-bit value.
TEST_F(ValuesTest, PointersOfEverySpace) {
  memory.Put(Space::Data, 0x10, {0x00, 0x01, 0x00});  // generic, xdata 0x0100
  EXPECT_EQ(Show(Chain("({3}DG,SI:S)"), Place::Memory(Space::Data, 0x10)),
            "(int *) xdata:0x0100 <table>");
  memory.Put(Space::Data, 0x13, {0x3A, 0x00, 0x40});  // generic, internal RAM
  EXPECT_EQ(Show(Chain("({3}DG,SI:S)"), Place::Memory(Space::Data, 0x13)), "(int *) idata:0x3A");
  memory.Put(Space::Data, 0x16, {0x87, 0x05, 0x80});  // generic, code
  EXPECT_EQ(Show(Chain("({3}DG,SI:S)"), Place::Memory(Space::Data, 0x16)), "(int *) code:0x0587");
  memory.Put(Space::Data, 0x19, {0x01, 0x00, 0x60});  // generic, pdata
  EXPECT_EQ(Show(Chain("({3}DG,SI:S)"), Place::Memory(Space::Data, 0x19)), "(int *) pdata:0x01");
  memory.Put(Space::Data, 0x1C, {0x00, 0x01, 0x33});
  EXPECT_EQ(Show(Chain("({3}DG,SI:S)"), Place::Memory(Space::Data, 0x1C)),
            "(int *) 0x330100 <unknown space tag 0x33>");
  memory.Put(Space::Data, 0x20, {0x00, 0x01});
  EXPECT_EQ(Show(Chain("({2}DX,SI:S)"), Place::Memory(Space::Data, 0x20)),
            "(int __xdata *) 0x0100 <table>");
  // A char pointer at text shows the text.
  memory.Put(Space::Xdata, 0x200, {'h', 'i', 0});
  memory.Put(Space::Data, 0x22, {0x00, 0x02});
  EXPECT_EQ(Show(Chain("({2}DX,SC:U)"), Place::Memory(Space::Data, 0x22)),
            "(unsigned char __xdata *) 0x0200 \"hi\"");
}

// Each element is 7 bytes. The second starts at 0x107, where 3B FF gives 0xFF3B, which is -197.
// Its all-zero unit prints as numbers, not as an empty string.
TEST_F(ValuesTest, ArraysStringsStructsAndUnions) {
  Aggregate sample{"sample", "m", false, 7, {}};
  sample.members = {{"value", 0, MakeInteger(2, true)},
                    {"channel", 2, MakeInteger(1, false)},
                    {"unit", 3, MakeArray(MakeInteger(1, false), 4)}};
  memory.Put(Space::Xdata, 0x100, {0xC5, 0x00, 0x02, 'm', 'V', 0, 0, 0x3B, 0xFF, 0x01, 0, 0, 0, 0});
  const TypePtr table = MakeArray(MakeAggregate(sample), 2);
  EXPECT_EQ(Show(table, Place::Memory(Space::Xdata, 0x100)),
            "{{value = 197, channel = 2, unit = \"mV\"}, {value = -197, channel = 1, unit = {0, 0, "
            "0, 0}}}");
  // Union members share offset 0, so 34 12 reads as word 0x1234, which is 4660, and as bytes 52
  // and 18. The Hex format reaches every member.
  Aggregate raw{"raw", "m", true, 2, {}};
  raw.members = {{"word", 0, MakeInteger(2, false)},
                 {"bytes", 0, MakeArray(MakeInteger(1, false), 2)}};
  memory.Put(Space::Data, 0x31, {0x34, 0x12});
  EXPECT_EQ(Show(MakeAggregate(raw), Place::Memory(Space::Data, 0x31)),
            "{word = 4660, bytes = {52, 18}}");
  EXPECT_EQ(Show(MakeAggregate(raw), Place::Memory(Space::Data, 0x31), Format::Hex),
            "{word = 0x1234, bytes = {0x34, 0x12}}");
  memory.Put(Space::Xdata, 0x300, {'p', 'r', 'o', 'b', 'e', 0, 0, 0});
  EXPECT_EQ(Show(MakeArray(MakeInteger(1, false), 8), Place::Memory(Space::Xdata, 0x300)),
            "\"probe\"");
  memory.Put(Space::Data, 0x08, {0, 1, 1, 2, 3, 5});
  EXPECT_EQ(Show(MakeArray(MakeInteger(1, false), 6), Place::Memory(Space::Data, 0x08)),
            "{0, 1, 1, 2, 3, 5}")
      << "bytes that are no text are numbers";
  // Only the elements shown are read: a large array costs no more than its first 200.
  memory.reads = 0;
  const std::string big =
      Show(MakeArray(MakeInteger(2, false), 1000), Place::Memory(Space::Xdata, 0x1000));
  EXPECT_TRUE(big.ends_with("0...}")) << big;
  EXPECT_EQ(memory.reads, 1);
}

// A Cells place lists its bytes one by one, low byte first here: FB then FF gives -5. A 2-byte
// read at data 0xFF passes the 256-byte space, and the read's error is shown in angle brackets.
TEST_F(ValuesTest, ValuesInRegistersAndUnreadableOnes) {
  Place registers;
  registers.kind = Place::Kind::Cells;
  registers.cells = {{Space::Data, 0x0E}, {Space::Data, 0x0F}};  // R6, R7 of bank 1
  memory.Put(Space::Data, 0x0E, {0xFB, 0xFF});
  EXPECT_EQ(Show(MakeInteger(2, true), registers), "-5 (0xFFFB)");
  EXPECT_EQ(Show(MakeInteger(2, true), Place::Memory(Space::Data, 0xFF)), "<past the end>");
}

// Store returns nothing on success. -2 is written as FE FF. Setting bit 0x0B turns F0 into F8.
// Writing 5 into bits 1 to 3 of F1 clears mask 0x0E and ORs in 5 << 1, which is 0x0A, giving FB
// while the other bits are kept.
TEST_F(ValuesTest, StoreWritesBytesBitsAndBitFieldsInPlace) {
  const Value word = Value::At(MakeInteger(2, true), Place::Memory(Space::Xdata, 0x10));
  EXPECT_FALSE(Store(word, Encode(*word.type, -2, 0, false), memory));
  EXPECT_EQ(memory.Bytes(Space::Xdata)[0x10], 0xFE);
  EXPECT_EQ(memory.Bytes(Space::Xdata)[0x11], 0xFF);
  memory.Put(Space::Data, 0x21, {0xF0});
  EXPECT_FALSE(Store(Value::At(MakeBit(), Place::Bit(0x0B)), std::vector<std::uint8_t>{1}, memory));
  EXPECT_EQ(memory.Bytes(Space::Data)[0x21], 0xF8);
  memory.Put(Space::Data, 0x50, {0xF1});
  EXPECT_FALSE(Store(Value::At(Chain("({1}SB1$3:U)"), Place::Memory(Space::Data, 0x50)),
                     std::vector<std::uint8_t>{5}, memory));
  EXPECT_EQ(memory.Bytes(Space::Data)[0x50], 0xFB) << "bits 1 to 3 only";
}

TEST(ValueConversionTest, EncodeTruncatesAndRoundsAsCDoes) {
  EXPECT_EQ(Encode(*MakeInteger(1, false), 0x1FF, 0, false), (std::vector<std::uint8_t>{0xFF}));
  EXPECT_EQ(Encode(*MakeInteger(2, true), -1, 0, false), (std::vector<std::uint8_t>{0xFF, 0xFF}));
  EXPECT_EQ(Encode(*MakeInteger(2, true), 0, -2.9, true), (std::vector<std::uint8_t>{0xFE, 0xFF}));
  EXPECT_EQ(Encode(*MakeFloat(), 0, 1.5, true),
            (std::vector<std::uint8_t>{0x00, 0x00, 0xC0, 0x3F}));
  EXPECT_EQ(Encode(*MakeBit(), 6, 0, false), (std::vector<std::uint8_t>{1}));
  EXPECT_EQ(GenericPointer(Space::Code, 0x1234), (std::vector<std::uint8_t>{0x34, 0x12, 0x80}));
}

}  // namespace
}  // namespace vardek::debug::source
