// SDCC's debug records as SDCC 4.2 writes them for the sensors example: functions with their
// extents and modules, variables of every scope and place, struct and union definitions, line
// records, and the bit addresses that only the listing has.
#include <gtest/gtest.h>

#include "debug/source/CdbReader.h"

namespace vardek::debug::source {
namespace {

// Lines cut from sensors.cdb (SDCC 4.2.0, default small model).
constexpr const char* kCdb =
    "M:sensors\n"
    "F:G$timer0$0_0$0({2}DF,SV:S),C,0,0,1,1,0\n"
    "F:Fsensors$scale$0_0$0({2}DF,SI:S),C,0,0,0,0,0\n"
    "F:G$sum_down$0_0$0({2}DF,SI:S),C,0,4,0,0,0\n"
    "S:Lsensors.sum_down$step$1_0$5({1}SC:S),B,1,-3\n"
    "S:Lsensors.sum_down$n$1_0$5({2}SI:S),R,0,0,[r6,r7]\n"
    "S:Lsensors.sum_down$parts$1_0$6({4}DA2d,SI:S),B,1,1\n"
    "S:Lsensors.sum_down$sloc0$0_1$0({2}SI:S),B,1,3\n"
    "F:G$main$0_0$0({2}DF,SV:S),C,0,0,0,0,0\n"
    "T:Fsensors$raw[({0}S:S$word$0_0$0({2}SI:U),Z,0,0)({0}S:S$bytes$0_0$0({2}DA2d,SC:U),Z,0,0)]\n"
    "T:Fsensors$sample[({0}S:S$value$0_0$0({2}SI:S),Z,0,0)({2}S:S$channel$0_0$0({1}SC:U),Z,0,0)"
    "({3}S:S$unit$0_0$0({4}DA4d,SC:U),Z,0,0)]\n"
    "T:Fsensors$status[({0}S:S$ready$0_0$0({1}SB0$1:U),Z,0,0)({0}S:S$mode$0_0$0({1}SB1$3:U),Z,0,0)]"
    "\n"
    "S:G$offset$0_0$0({1}SC:S),E,0,0\n"
    "S:G$last$0_0$0({2}STraw:S),E,0,0\n"
    "S:G$state$0_0$0({1}STstatus:S),E,0,0\n"
    "S:G$latest$0_0$0({3}DG,STsample:S),E,0,0\n"
    "S:Fsensors$rounds$0_0$0({2}SI:U),E,0,0\n"
    "S:G$overflow$0_0$0({1}SB0$1:U),H,0,0\n"
    "S:G$pages$0_0$0({1}SC:U),P,0,0\n"
    "S:G$table$0_0$0({28}DA4d,STsample:S),F,0,0\n"
    "S:G$TMR0$0_0$0({2}SI:U),I,0,0\n"
    "S:G$timer0$0_0$0({2}DF,SV:S),C,0,0\n"
    "L:G$offset$0_0$0:22\n"
    "L:G$last$0_0$0:31\n"
    "L:Fsensors$rounds$0_0$0:3B\n"
    "L:Lsensors.leaf$b$1_0$1:15\n"
    "L:G$table$0_0$0:2\n"
    "L:G$TMR0$0_0$0:8C8A\n"
    "L:A$sensors$355:8D\n"
    "L:C$sensors.c$44$0_0$2:8D\n"
    "L:G$timer0$0$0:8D\n"
    "L:C$sensors.c$45$1_0$2:9A\n"
    "L:XG$timer0$0$0:9C\n"
    "L:C$sensors.c$54$1_0$6:C6\n"
    "L:G$sum_down$0$0:C6\n"
    "L:C$sensors.c$56$1_0$6:D4\n"
    "L:C$sensors.c$59$1_0$6:110\n"
    "L:XG$sum_down$0$0:148\n"
    "L:Fsensors$scale$0$0:9D\n"
    "L:XFsensors$scale$0$0:C1\n"
    "L:C$sensors.c$93$1_0$19:263\n"
    "L:C$sensors.c$95$1_0$19:263\n"
    "L:G$main$0$0:263\n"
    "L:C$sensors.c$102$2_0$20:2C1\n"
    "L:XG$main$0$0:33C\n";

// The F: records give each function, and the L: records give its extent: timer0 runs from 0x8D
// (L:G$timer0) to 0x9C (L:XG$timer0), and scale, whose name carries F and the module, starts at
// 0x9D. FunctionAt returns a function only inside an extent: 0xA0 lies between scale's 0x9D and
// 0xC1, 0x8C is before timer0, and 0x150 is past sum_down's 0x148 but before main's 0x263.
TEST(CdbReaderTest, FunctionsHaveExtentsModulesAndInterruptAttributes) {
  const DebugInfo info = ReadCdb(kCdb);
  const Function* timer = info.FindFunction("timer0");
  ASSERT_NE(timer, nullptr);
  EXPECT_EQ(timer->start, 0x8D);
  EXPECT_EQ(timer->end, 0x9C);
  // Of the functions in kCdb, only timer0 is expected to be an interrupt routine, and its number
  // is 1.
  EXPECT_TRUE(timer->interrupt);
  EXPECT_EQ(timer->interruptNumber, 1);
  EXPECT_EQ(timer->module, "sensors") << "a global function belongs to the module before it";
  const Function* scale = info.FindFunction("scale");
  ASSERT_NE(scale, nullptr) << "a file-scope static function is read";
  EXPECT_TRUE(scale->fileScope);
  EXPECT_EQ(scale->start, 0x9D);
  // scale's type record is DF followed by SI, so its type is a function whose target prints as
  // int.
  EXPECT_EQ(TypeName(*scale->type->target), "int");
  EXPECT_EQ(info.FunctionAt(0xA0), scale);
  EXPECT_EQ(info.FunctionAt(0x8C), nullptr);
  EXPECT_EQ(info.FunctionAt(0x150), nullptr) << "between sum_down's end and main";
}

TEST(CdbReaderTest, VariablesOfEveryScopeAndPlace) {
  const DebugInfo info = ReadCdb(kCdb);
  // One row per global: the name looked up in module sensors, the storage and address the reader
  // should give, and the type as TypeName prints it; nullopt means kCdb has no L: record for that
  // name.
  struct Expected {
    const char* name;
    Storage storage;
    std::optional<std::uint32_t> address;
    const char* type;
  };
  const Expected cases[] = {
      {"offset", Storage::Data, 0x22, "signed char"},
      {"last", Storage::Data, 0x31, "union raw"},
      {"state", Storage::Data, std::nullopt, "struct status"},
      {"latest", Storage::Data, std::nullopt, "struct sample *"},
      {"rounds", Storage::Data, 0x3B, "unsigned int"},
      {"overflow", Storage::Bit, std::nullopt, "__bit"},
      {"pages", Storage::Pdata, std::nullopt, "unsigned char"},
      {"table", Storage::Xdata, 0x02, "struct sample [4]"},
      {"TMR0", Storage::Sfr, 0x8C8A, "unsigned int"},
  };
  for (const Expected& e : cases) {
    SCOPED_TRACE(e.name);
    // The lookup by module also finds rounds, whose record begins Fsensors rather than G.
    const Variable* variable = info.FindGlobal(e.name, "sensors");
    ASSERT_NE(variable, nullptr);
    EXPECT_EQ(variable->storage, e.storage);
    EXPECT_EQ(variable->address, e.address);
    ASSERT_TRUE(variable->type);
    EXPECT_EQ(TypeName(*variable->type), e.type);
  }
  EXPECT_EQ(info.FindGlobal("rounds", "sensors")->scope, Scope::File);
  // timer0 has an S: record with a DF type and place C, yet a lookup without a module must not
  // return it as a variable.
  EXPECT_EQ(info.FindGlobal("timer0"), nullptr) << "a function's S: record is no variable";
}

TEST(CdbReaderTest, LocalsOnTheStackInRegistersAndOverlaidWithoutType) {
  const DebugInfo info = ReadCdb(kCdb);
  // LocalsOf keeps the order of the S: records: step, n, parts and then sloc0.
  const auto locals = info.LocalsOf(*info.FindFunction("sum_down"));
  ASSERT_EQ(locals.size(), 4u);
  const Variable& step = *locals[0];
  EXPECT_EQ(step.name, "step");
  EXPECT_EQ(step.storage, Storage::Stack);
  EXPECT_EQ(step.stackOffset, -3);
  // step and n carry block 5 and parts carries block 6, and the earlier block is what marks a
  // parameter.
  EXPECT_TRUE(step.parameter) << "its block comes before the body's";
  const Variable& n = *locals[1];
  EXPECT_EQ(n.storage, Storage::Register);
  EXPECT_EQ(n.registers, (std::vector<std::string>{"r6", "r7"}));
  EXPECT_TRUE(n.parameter);
  const Variable& parts = *locals[2];
  EXPECT_EQ(parts.stackOffset, 1);
  EXPECT_FALSE(parts.parameter);
  EXPECT_EQ(TypeName(*parts.type), "int [2]");
  // sloc0's scope field is 0_1 where the others have 1_0, so its level is 0.
  EXPECT_EQ(locals[3]->level, 0) << "the compiler's own temporaries are at level 0";

  // A local SDCC overlays has an L: record only: its place is known, its type is not.
  bool found = false;
  // leaf has no F: record to pass to LocalsOf, so the walk goes over every variable to find b,
  // which comes only from L:Lsensors.leaf$b$1_0$1:15.
  for (const Variable& variable : info.variables())
    if (variable.name == "b" && variable.function == "leaf") {
      found = true;
      EXPECT_EQ(variable.scope, Scope::Local);
      EXPECT_EQ(variable.address, 0x15u);
      EXPECT_FALSE(variable.type);
    }
  EXPECT_TRUE(found);
}

TEST(CdbReaderTest, StructsUnionsAndBitFieldsFromTheTypeRecords) {
  const DebugInfo info = ReadCdb(kCdb);
  const Aggregate* sample = info.FindAggregate("sample");
  ASSERT_NE(sample, nullptr);
  EXPECT_FALSE(sample->isUnion);
  // Members start at the {0}, {2} and {3} offsets, and unit is {4} bytes wide, so the size is 3 +
  // 4 = 7.
  EXPECT_EQ(sample->size, 7u);
  ASSERT_EQ(sample->members.size(), 3u);
  EXPECT_EQ(sample->members[2].name, "unit");
  EXPECT_EQ(sample->members[2].offset, 3u);
  const Aggregate* raw = info.FindAggregate("raw");
  ASSERT_NE(raw, nullptr);
  EXPECT_TRUE(raw->isUnion) << "all members at offset 0";
  const Aggregate* status = info.FindAggregate("status");
  ASSERT_NE(status, nullptr);
  // Both status members sit at {0}, like raw's, but their SB types make them bit-fields, so status
  // stays a struct.
  EXPECT_FALSE(status->isUnion) << "bit-fields packed in one byte share its offset";
  EXPECT_EQ(status->members[1].type->bitStart, 1);
  // SB1$3 gives bitStart 1 and bitWidth 3.
  EXPECT_EQ(status->members[1].type->bitWidth, 3);
  EXPECT_EQ(
      ExpandedTypeName(*info.FindGlobal("table")->type->target),
      "struct sample {\n    int value;\n    unsigned char channel;\n    unsigned char unit[4];\n}");
}

TEST(CdbReaderTest, LineRecordsMapAddressesToLinesInsideFunctions) {
  const DebugInfo info = ReadCdb(kCdb);
  ASSERT_NE(info.LineAt(0xE0), nullptr);
  EXPECT_EQ(info.LineAt(0xE0)->line, 56u);
  EXPECT_EQ(info.LineAt(0xD4)->line, 56u);
  EXPECT_EQ(info.LineAt(0xD3)->line, 54u);
  EXPECT_EQ(info.LineAt(0x263)->line, 95u)
      << "the body line after the opening line at the same address";
  EXPECT_EQ(info.LineAt(0x150), nullptr) << "no function there";
  EXPECT_EQ(info.BodyStart(*info.FindFunction("sum_down")), 0xD4) << "after the prologue";
  EXPECT_EQ(info.BodyStart(*info.FindFunction("main")), 0x263);
  EXPECT_EQ(info.AddressesOf("sensors.c", 102), (std::vector<std::uint16_t>{0x2C1}));
  EXPECT_EQ(info.NextLineWithCode("sensors.c", 57), 59u);
  EXPECT_FALSE(info.NextLineWithCode("sensors.c", 200));
}

// Only the ==. line in the BSEG area becomes an L: record, with the listing's six-digit value kept
// as is. The PSEG line for pages yields nothing, and appending the output to kCdb gives overflow
// the address 3.
TEST(CdbReaderTest, BitAddressesComeFromTheRelocatedListing) {
  const std::string rst =
      "                                    417 \t.area BSEG    (BIT)\n"
      "                           000003   418 G$overflow$0_0$0==.\n"
      "      000003                        419 _overflow::\n"
      "                                    424 \t.area PSEG    (PAG,XDATA)\n"
      "                           000001   425 G$pages$0_0$0==.\n";
  const std::string records = BitRecordsFromListing(rst);
  EXPECT_EQ(records, "L:G$overflow$0_0$0:000003\n") << "bits only";
  const DebugInfo info = ReadCdb(std::string(kCdb) + records);
  EXPECT_EQ(info.FindGlobal("overflow")->address, 3u);
}

// The bad lines are a name with no fields, an unclosed type, an F: with only "(", a non-hex
// address, an unclosed T:, an S: cut after its place, and a C: line whose line number is x. None
// of them leaves a variable or a line record.
TEST(CdbReaderTest, DamagedRecordsAreSkipped) {
  const DebugInfo info = ReadCdb(
      "S:G$x\nS:G$y$0_0$0({2}SI:S\nF:G$f$0_0$0(\nL:G$z$0_0$0:XYZ\nT:Fm$t[({0}S:S$a\n"
      "S:G$ok$0_0$0({1}SC:U),E,0,0\nL:G$ok$0_0$0:30\nS:L$bad({1}SC:U),E\nL:C$f.c$x$1$0:10\n");
  ASSERT_EQ(info.variables().size(), 1u);
  EXPECT_EQ(info.variables()[0].name, "ok");
  EXPECT_TRUE(info.lines().empty());
}

}  // namespace
}  // namespace vardek::debug::source
