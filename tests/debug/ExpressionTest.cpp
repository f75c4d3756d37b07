// C expressions as the target's C evaluates them (int is 16 bits): literals, operators and their
// conversions, variables, members, elements, pointers, casts to memory, registers and
// assignments, and the errors that name what is wrong.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>

#include "debug/source/Expression.h"

namespace vardek::debug::source {
namespace {

// Tests parsing and evaluating C expressions against a fake target. Memory holds the target's
// address spaces in plain byte vectors, and Program is the evaluation context that maps names,
// registers and its one struct tag onto places in that memory. Each test parses text with
// Expression::Parse and evaluates the result against a fresh Program. For a value, it then calls
// Fetch to read the bytes at the value's place before checking the number, its size and its
// signedness. An error can come from any of these three steps, and the refusal tests accept
// whichever step gives one, matching only part of its text.
class Memory : public TargetMemory {
 public:
  std::optional<std::string> Read(Space space, std::uint32_t address,
                                  std::span<std::uint8_t> bytes) override {
    // Any xdata read at 0xF000 or above fails with this message, which lets a test see whether an
    // operand was read at all.
    if (space == Space::Xdata && address >= 0xF000)
      return std::string("xdata:0xF000 cannot be read");
    auto& memory = Bytes(space);
    // An address wraps around the size of its space instead of running off the end of the vector.
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = memory[(address + i) % memory.size()];
    ++reads;
    return std::nullopt;
  }
  std::optional<std::string> Write(Space space, std::uint32_t address,
                                   std::span<const std::uint8_t> bytes) override {
    auto& memory = Bytes(space);
    for (std::size_t i = 0; i < bytes.size(); ++i) memory[(address + i) % memory.size()] = bytes[i];
    return std::nullopt;
  }
  std::vector<std::uint8_t>& Bytes(Space space) {
    if (space == Space::Idata) space = Space::Data;  // one internal RAM, direct or indirect
    auto [it, added] = spaces.try_emplace(space);
    // A space is made on first use and filled with zeros: xdata and code get 64 KB, and every
    // other space gets 256 bytes.
    if (added)
      it->second.assign(space == Space::Xdata || space == Space::Code ? 0x10000 : 0x100, 0);
    return it->second;
  }
  std::map<Space, std::vector<std::uint8_t>> spaces;
  int reads = 0;
};

// A program with a few variables: counter (int at data 0x30), big (long at 0x32), ratio (float
// at 0x36), flags (unsigned char at 0x3A), table (struct point [3] in xdata at 0x100), p (a
// generic pointer to table[1]) and a register A of 0x5A.
class Program : public EvaluationContext {
 public:
  Program() {
    point_.tag = "point";
    point_.size = 4;
    // A 4-byte struct of two signed 2-byte ints, with x at offset 0 and y at offset 2; the
    // multi-byte values below are stored low byte first.
    point_.members = {{"x", 0, MakeInteger(2, true)}, {"y", 2, MakeInteger(2, true)}};
    Put(Space::Data, 0x30, {0xFB, 0xFF});              // counter = -5
    Put(Space::Data, 0x32, {0xA0, 0x86, 0x01, 0x00});  // big = 100000
    Put(Space::Data, 0x36, {0x00, 0x00, 0xC0, 0x3F});  // ratio = 1.5
    Put(Space::Data, 0x3A, {200});                     // flags
    // table as three points, {1, 2}, {3, -4} and {5, 6}, with each int stored low byte first.
    Put(Space::Xdata, 0x100, {1, 0, 2, 0, 3, 0, 0xFC, 0xFF, 5, 0, 6, 0});
    // Low byte, high byte, then a third byte of 0; table[1] is at 0x100 + 4 = 0x104.
    Put(Space::Data, 0x40, {0x04, 0x01, 0x00});  // p = &table[1]
    Put(Space::Sfr, 0xE0, {0x5A});
  }
  void Put(Space space, std::uint32_t address, std::vector<std::uint8_t> bytes) {
    std::copy(bytes.begin(), bytes.end(), memory_.Bytes(space).begin() + address);
  }
  TargetMemory& memory() override { return memory_; }
  std::variant<Value, Error> Name(std::string_view name) override {
    if (name == "counter") return Value::At(MakeInteger(2, true), Place::Memory(Space::Data, 0x30));
    if (name == "big") return Value::At(MakeInteger(4, true), Place::Memory(Space::Data, 0x32));
    if (name == "ratio") return Value::At(MakeFloat(), Place::Memory(Space::Data, 0x36));
    if (name == "flags") return Value::At(MakeInteger(1, false), Place::Memory(Space::Data, 0x3A));
    if (name == "table")
      return Value::At(MakeArray(MakeAggregate(point_), 3), Place::Memory(Space::Xdata, 0x100));
    if (name == "p")
      return Value::At(MakePointer(MakeAggregate(point_), PointerSpace::Generic),
                       Place::Memory(Space::Data, 0x40));
    // A name whose type is unknown, placed over counter's bytes, so that it can be used only
    // through a cast.
    if (name == "unknown") return Value::At(MakeUnknown(1), Place::Memory(Space::Data, 0x30));
    return Error("no symbol '" + std::string(name) + "'");
  }
  std::variant<Value, Error> Register(std::string_view name) override {
    if (name == "A") return Value::At(MakeInteger(1, false), Place::Memory(Space::Sfr, 0xE0));
    return Error("no register $" + std::string(name));
  }
  const Aggregate* FindAggregate(std::string_view tag) override {
    return tag == "point" ? &point_ : nullptr;
  }
  Memory memory_;

 private:
  Aggregate point_;
};

struct Case {
  const char* expression;
  std::int64_t value;
  std::uint32_t size;  // of the result's type
  bool isSigned;
};

class ExpressionValueTest : public testing::TestWithParam<Case> {};

// Every expected value is compared as a 64-bit integer. For example, (unsigned char)(flags +
// flags) is 400 & 0xFF = 144 at size 1. (int)ratio * 3 truncates 1.5 to 1 before multiplying,
// while (int)(ratio * 3) truncates 4.5 to 4.
TEST_P(ExpressionValueTest, EvaluatesAsTheTargetsC) {
  Program program;
  auto parsed = Expression::Parse(GetParam().expression);
  ASSERT_TRUE(std::holds_alternative<Expression>(parsed)) << std::get<Error>(parsed);
  auto result = std::get<Expression>(parsed).Evaluate(program);
  ASSERT_TRUE(std::holds_alternative<Value>(result)) << std::get<Error>(result);
  Value& value = std::get<Value>(result);
  // Fetch gives an error text or nothing; here it reads the bytes of the value's place before
  // AsInteger looks at them.
  ASSERT_FALSE(Fetch(value, program.memory()));
  EXPECT_EQ(AsInteger(value), GetParam().value);
  EXPECT_EQ(value.type->size, GetParam().size);
  // Signedness is checked only for integer results.
  if (value.type->kind == TypeKind::Integer) {
    EXPECT_EQ(value.type->isSigned, GetParam().isSigned);
  }
}

// 40000 does not fit a 2-byte int and becomes a 4-byte long, while 0xFFFF becomes a 2-byte
// unsigned int. In counter < 0u, -5 turns into 0xFFFB, so the result is false. (long)unknown reads
// the four bytes FB FF A0 86 from data 0x30, giving 0x86A0FFFB. &table[2] - p is (0x108 - 0x104) /
// 4 = 1. -32768 / -1 does not wrap, because 32768 is already a long before it is negated.
INSTANTIATE_TEST_SUITE_P(
    Operators, ExpressionValueTest,
    testing::Values(
        Case{"1 + 2 * 3", 7, 2, true}, Case{"(1 + 2) * 3", 9, 2, true}, Case{"-7 / 2", -3, 2, true},
        Case{"-7 % 3", -1, 2, true}, Case{"0x7FFF + 1", -32768, 2, true},  // int wraps at 16 bits
        Case{"40000", 40000, 4, true}, Case{"0xFFFF", 0xFFFF, 2, false},
        Case{"1u - 2", 0xFFFF, 2, false}, Case{"1L << 20", 1 << 20, 4, true},
        Case{"1 << 15", -32768, 2, true}, Case{"0b101 | 010", 13, 2, true},
        Case{"'A' + 1", 66, 2, true}, Case{"~0 & 0xF0", 0xF0, 2, true},
        Case{"5 > 3 && 2 > 7", 0, 2, true}, Case{"0 || 3", 1, 2, true},
        Case{"!counter", 0, 2, true}, Case{"1 ? 10 : 20", 10, 2, true},
        Case{"counter", -5, 2, true},
        Case{"counter * 1000", static_cast<std::int16_t>(-5000), 2, true},
        Case{"counter * 1000L", -5000, 4, true}, Case{"big + counter", 99995, 4, true},
        Case{"flags + flags", 400, 2, true},  // unsigned char promotes to int
        Case{"(unsigned char)(flags + flags)", 144, 1, false}, Case{"counter < 0u", 0, 2, true},
        Case{"counter < 0", 1, 2, true}, Case{"table[2].y", 6, 2, true},
        Case{"table[1].y", -4, 2, true}, Case{"p->x", 3, 2, true}, Case{"(*p).y", -4, 2, true},
        Case{"p[1].x", 5, 2, true}, Case{"(p + 1)->y", 6, 2, true},
        Case{"&table[2] - p", 1, 2, true}, Case{"sizeof(table)", 12, 2, false},
        Case{"sizeof(struct point)", 4, 2, false}, Case{"sizeof table[0].x", 2, 2, false},
        Case{"*(__xdata int *)0x104", 3, 2, true},
        Case{"*(__xdata unsigned char *)0x106", 0xFC, 1, false},
        Case{"*(int *)0x102", 2, 2, true},  // a generic pointer's third byte 0: xdata
        Case{"*(char __data *)0x30", 0xFB, 1, false}, Case{"(int)ratio * 3", 3, 2, true},
        Case{"(int)(ratio * 3)", 4, 2, true},
        Case{"(long)unknown", static_cast<std::int32_t>(0x86A0FFFB), 4, true},
        Case{"$A", 0x5A, 1, false}, Case{"$A + 1", 0x5B, 2, true},
        // 64-bit edges wrap as the target's long long does, without a fault in the debugger.
        Case{"(long long)0x7FFFFFFFFFFFFFFF + 1", INT64_MIN, 8, true},
        Case{"-(long long)0x8000000000000000", INT64_MIN, 8, true},
        Case{"(long long)0x8000000000000000 / -1", INT64_MIN, 8, true},
        Case{"-32768 / -1", 32768, 4, true}));

// ratio is 1.5, so ratio / 2 + 1 stays a float at 1.75; 10 / 4.0 gives 2.5 because the double
// operand makes the division a floating one.
TEST(ExpressionTest, FloatsFollowCsConversions) {
  Program program;
  auto result = std::get<Expression>(Expression::Parse("ratio / 2 + 1")).Evaluate(program);
  Value& value = std::get<Value>(result);
  EXPECT_EQ(value.type->kind, TypeKind::Float);
  EXPECT_DOUBLE_EQ(AsFloat(value), 1.75);
  auto third =
      std::get<Value>(std::get<Expression>(Expression::Parse("10 / 4.0")).Evaluate(program));
  EXPECT_DOUBLE_EQ(AsFloat(third), 2.5);
}

TEST(ExpressionTest, AssignmentsWriteTheirPlace) {
  Program program;
  // Each text writes through a different kind of place: a variable, a member of an array element,
  // a compound assignment, a member through a pointer, a register and a cast address.
  for (const char* text : {"counter = 1234", "table[1].y = -2", "flags += 100", "p->x = 0x7F",
                           "$A = 3", "*(__xdata char *)0x200 = 'z'"}) {
    auto result = std::get<Expression>(Expression::Parse(text)).Evaluate(program);
    EXPECT_TRUE(std::holds_alternative<Value>(result)) << text << ": " << std::get<Error>(result);
  }
  auto& data = program.memory_.Bytes(Space::Data);
  auto& xdata = program.memory_.Bytes(Space::Xdata);
  // 1234 is stored low byte first in counter, and -2 lands as FE FF at table[1].y, which is at
  // 0x100 + 4 + 2 = 0x106.
  EXPECT_EQ(data[0x30] | data[0x31] << 8, 1234);
  EXPECT_EQ(xdata[0x106], 0xFE);
  EXPECT_EQ(xdata[0x107], 0xFF);
  // flags += 100 computes 300 as an int, and the store keeps 300 & 0xFF = 44.
  EXPECT_EQ(data[0x3A], (200 + 100) & 0xFF) << "stored as an unsigned char";
  // p->x is table[1].x, at xdata 0x104.
  EXPECT_EQ(xdata[0x104], 0x7F);
  EXPECT_EQ(program.memory_.Bytes(Space::Sfr)[0xE0], 3);
  EXPECT_EQ(xdata[0x200], 'z');
}

TEST(ExpressionTest, TheRightOfAnAndIsNotReadWhenTheLeftDecides) {
  Program program;
  // Reading 0xF000 always fails in Memory, so a result of 0 shows the right operand was never
  // read. With 1 on the left the read does happen, and its error is returned unchanged.
  auto expression = std::get<Expression>(Expression::Parse("0 && *(__xdata char *)0xF000"));
  auto result = expression.Evaluate(program);
  ASSERT_TRUE(std::holds_alternative<Value>(result)) << std::get<Error>(result);
  EXPECT_EQ(AsInteger(std::get<Value>(result)), 0);
  auto failing =
      std::get<Expression>(Expression::Parse("1 && *(__xdata char *)0xF000")).Evaluate(program);
  ASSERT_TRUE(std::holds_alternative<Error>(failing));
  EXPECT_EQ(std::get<Error>(failing), "xdata:0xF000 cannot be read");
}

struct Refusal {
  const char* expression;
  const char* error;
};

class ExpressionErrorTest : public testing::TestWithParam<Refusal> {};

TEST_P(ExpressionErrorTest, SaysWhatIsWrong) {
  Program program;
  auto parsed = Expression::Parse(GetParam().expression);
  // The first step to fail supplies the error: parsing first, then evaluating, then fetching the
  // value's bytes.
  std::string error;
  if (auto* refused = std::get_if<Error>(&parsed)) {
    error = *refused;
  } else {
    auto result = std::get<Expression>(parsed).Evaluate(program);
    if (auto* failed = std::get_if<Error>(&result)) {
      error = *failed;
    } else {
      Value& value = std::get<Value>(result);
      if (auto fetched = Fetch(value, program.memory())) error = *fetched;
    }
  }
  // Only part of the message must match, so each case names just the words that matter.
  EXPECT_NE(error.find(GetParam().error), std::string::npos)
      << GetParam().expression << ": " << error;
}

// Some refusals follow only from the target's sizes. 1 << 16 shifts a 16-bit int by its whole
// width. counter % (flags - 200) divides by 200 - 200 = 0. table[3] is one past the 3 elements.
// *(__xdata int *)0xFFFF needs a second byte at 0x10000.
INSTANTIATE_TEST_SUITE_P(
    Refused, ExpressionErrorTest,
    testing::Values(
        Refusal{"", "an expression is needed"}, Refusal{"1 +", "incomplete"},
        Refusal{"(1", "expected ')'"}, Refusal{"1 2", "unexpected '2'"},
        Refusal{"counter @ 2", "unexpected '@'"}, Refusal{"0x", "bad number"},
        Refusal{"'a", "unterminated character"}, Refusal{"nothing", "no symbol 'nothing'"},
        Refusal{"$Q", "no register $Q"}, Refusal{"counter / 0", "division by zero"},
        Refusal{"counter % (flags - 200)", "division by zero"},
        Refusal{"table[3]", "index 3 is outside the array's 3 elements"},
        Refusal{"table[0].z", "has no member 'z' (it has x, y)"},
        Refusal{"counter.x", "needs a struct or union"}, Refusal{"*counter", "only a pointer"},
        Refusal{"&$A + 0", "an SFR has no address"},
        Refusal{"5 = 3", "not something that can be changed"},
        Refusal{"table = 3", "only numbers, bits and pointers can be assigned"},
        Refusal{"1 << 16", "shift count 16 is outside the 16 bits"},
        Refusal{"unknown + 1", "unknown type; cast it"},
        Refusal{"(struct nowhere *)0", "no struct or union 'nowhere'"},
        Refusal{"*(__xdata int *)0xFFFF", "outside xdata"}, Refusal{"*(void *)p", "void pointer"},
        Refusal{"p[0x7FFFFFFFFFFF]", "leaves memory"},
        Refusal{"p + 0x7FFFFFFFFFFF", "leave memory"}));

TEST(ExpressionTest, TypeNamesOfCastsAndPtype) {
  Program program;
  struct Named {
    const char* text;
    const char* name;
  };
  // Type text is read, then written back by TypeName: uint32_t comes out as unsigned long, and
  // plain char in a __code pointer comes out as unsigned char, with the space written after the
  // type.
  for (const Named& n :
       {Named{"unsigned int", "unsigned int"}, Named{"signed char", "signed char"},
        Named{"uint32_t", "unsigned long"},
        Named{"struct point __xdata *", "struct point __xdata *"},
        Named{"__code char *", "unsigned char __code *"}, Named{"long long", "long long"}}) {
    auto type = ParseTypeName(n.text, program);
    ASSERT_TRUE(std::holds_alternative<TypePtr>(type)) << n.text << ": " << std::get<Error>(type);
    EXPECT_EQ(TypeName(*std::get<TypePtr>(type)), n.name) << n.text;
  }
  // Leading spaces are skipped before a type name is recognised, and a variable name does not
  // count as one.
  EXPECT_TRUE(StartsWithTypeName(" struct point"));
  EXPECT_FALSE(StartsWithTypeName("counter + 1"));
}

}  // namespace
}  // namespace vardek::debug::source
