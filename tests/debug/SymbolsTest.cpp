// The SDCC symbol readers: debug records (.cdb) and linker maps (.map), as SDCC 4.2 writes them.
#include <gtest/gtest.h>

#include <fstream>

#include "debug/Symbols.h"

namespace vardek::debug {
namespace {

// S: records give each symbol's type with its size in braces, followed by a space letter. L:
// records give addresses in hex; an L:X record gives a function's last byte.
constexpr const char* kCdb =
    "M:compute\n"
    "F:G$done$0_0$0({2}DF,SV:S),C,0,0,0,0,0\n"
    "S:G$fib$0_0$0({12}DA12d,SC:U),E,0,0\n"
    "S:G$checksum$0_0$0({2}SI:U),E,0,0\n"
    "S:G$squares$0_0$0({24}DA12d,SI:U),F,0,0\n"
    "S:G$flag$0_0$0({1}SB0$1:U),H,0,0\n"
    "S:Lcompute.compute$i$1_0$8({1}SC:U),R,0,0,[r7]\n"
    "S:Fcompute$fibonacci$0_0$0({2}DF,SC:U),C,0,0\n"
    "S:G$done$0_0$0({2}DF,SV:S),C,0,0\n"
    "L:G$fib$0_0$0:8\n"
    "L:G$checksum$0_0$0:14\n"
    "L:G$squares$0_0$0:1\n"
    "L:G$flag$0_0$0:0\n"
    "L:G$done$0$0:7A\n"
    "L:XG$done$0$0:7A\n"
    "L:C$compute.c$12$0_0$2:62\n"
    "L:A$compute$104:0\n";

// fib is 12 bytes of 1-byte elements at 0x08 in data. squares is 24 bytes of 2-byte elements in
// xdata. checksum is 2 bytes and not a function. done is a function in code at 0x7A.
TEST(SymbolsTest, CdbGivesSpaceSizeAndAddressOfGlobalsAndFunctions) {
  const SymbolTable table = ParseCdb(kCdb);
  const Symbol* fib = table.Find("fib");
  ASSERT_NE(fib, nullptr);
  EXPECT_EQ(fib->space, Space::Data);
  EXPECT_EQ(fib->address, 0x08);
  EXPECT_EQ(fib->size, 12u);
  EXPECT_EQ(fib->elementSize, 1u);
  const Symbol* squares = table.Find("squares");
  ASSERT_NE(squares, nullptr);
  EXPECT_EQ(squares->space, Space::Xdata);
  EXPECT_EQ(squares->size, 24u);
  EXPECT_EQ(squares->elementSize, 2u);
  const Symbol* checksum = table.Find("checksum");
  ASSERT_NE(checksum, nullptr);
  EXPECT_EQ(checksum->size, 2u);
  EXPECT_FALSE(checksum->function);
  const Symbol* done = table.Find("done");
  ASSERT_NE(done, nullptr);
  EXPECT_TRUE(done->function);
  EXPECT_EQ(done->space, Space::Code);
  EXPECT_EQ(done->address, 0x7A);
}

// The kept symbols are fib, checksum, squares and done. done has both an F: and an S: record but
// counts once. The C$ line record and the A$ record add nothing.
TEST(SymbolsTest, CdbSkipsBitsLocalsLineRecordsAndSymbolsWithoutAddress) {
  const SymbolTable table = ParseCdb(kCdb);
  EXPECT_EQ(table.Find("flag"), nullptr);       // bit space
  EXPECT_EQ(table.Find("i"), nullptr);          // a register local
  EXPECT_EQ(table.Find("fibonacci"), nullptr);  // no L: record
  EXPECT_EQ(table.symbols().size(), 4u);
}

// The F-prefixed names of file-scope statics are found by their bare names. counter is 2 bytes in
// data at 0x3A, and fibonacci starts at 0x62.
TEST(SymbolsTest, CdbKeepsFileScopeStaticsAndFunctionsWithTheirModule) {
  // As SDCC 4.2 writes a static function and a static variable of compute.c.
  const SymbolTable table = ParseCdb(
      "M:compute\n"
      "F:Fcompute$fibonacci$0_0$0({2}DF,SC:U),C,0,0,0,0,0\n"
      "S:Fcompute$counter$0_0$0({2}SI:U),E,0,0\n"
      "S:Fcompute$fibonacci$0_0$0({2}DF,SC:U),C,0,0\n"
      "L:Fcompute$counter$0_0$0:3A\n"
      "L:Fcompute$fibonacci$0$0:62\n"
      "L:XFcompute$fibonacci$0$0:79\n");
  const Symbol* fibonacci = table.Find("fibonacci");
  ASSERT_NE(fibonacci, nullptr);
  EXPECT_TRUE(fibonacci->function);
  EXPECT_EQ(fibonacci->address, 0x62);
  const Symbol* counter = table.Find("counter");
  ASSERT_NE(counter, nullptr);
  EXPECT_EQ(counter->space, Space::Data);
  EXPECT_EQ(counter->address, 0x3A);
  EXPECT_EQ(counter->size, 2u);
}

// Each Area header sets the space for the rows that follow it, up to the next header.
constexpr const char* kMap =
    "Area                                    Addr        Size        Decimal Bytes (Attributes)\n"
    "--------------------------------        ----        ----        ------- ----- ------------\n"
    "DSEG                                00000000    00000080 =         128. bytes (REL,CON)\n"
    "\n"
    "      Value  Global                              Global Defined In Module\n"
    "      -----  --------------------------------   ------------------------\n"
    "     00000008  G$fib$0_0$0                        compute\n"
    "     00000008  _fib                               compute\n"
    "     00000014  _checksum                          compute\n"
    "Area                                    Addr        Size        Decimal Bytes (Attributes)\n"
    "--------------------------------        ----        ----        ------- ----- ------------\n"
    "XSEG                                00000001    00000018 =          24. bytes "
    "(REL,CON,XDATA)\n"
    "D:   00000001  _squares                           compute\n"
    "Area                                    Addr        Size        Decimal Bytes (Attributes)\n"
    "--------------------------------        ----        ----        ------- ----- ------------\n"
    "SSEG                                00000019    000000E7 =         231. bytes (REL,OVR)\n"
    "     00000019  __start__stack                     compute\n"
    "     00000019  _stackish                          compute\n"
    "Area                                    Addr        Size        Decimal Bytes (Attributes)\n"
    "--------------------------------        ----        ----        ------- ----- ------------\n"
    "CSEG                                00000062    000000B3 =         179. bytes (REL,CON,CODE)\n"
    "C:   0000007A  _done                              compute\n"
    "C:   000000EB  _main                              compute\n"
    "C:   000000F0  __mulint                           _mulint\n";

// Only names with one leading underscore are kept, without it. G$ names and double-underscore
// library names are skipped, as are rows in the stack area.
TEST(SymbolsTest, MapTakesTheSpaceFromTheAreaAndOnlyCNames) {
  const SymbolTable table = ParseMap(kMap);
  ASSERT_NE(table.Find("fib"), nullptr);
  EXPECT_EQ(table.Find("fib")->space, Space::Data);
  EXPECT_EQ(table.Find("fib")->address, 0x08);
  ASSERT_NE(table.Find("squares"), nullptr);
  EXPECT_EQ(table.Find("squares")->space, Space::Xdata);
  ASSERT_NE(table.Find("main"), nullptr);
  EXPECT_TRUE(table.Find("main")->function);
  EXPECT_EQ(table.Find("main")->address, 0xEB);
  EXPECT_EQ(table.Find("stackish"), nullptr);  // the stack area holds no globals
  EXPECT_EQ(table.Find("_mulint"), nullptr);   // library internals
  EXPECT_EQ(table.Find("G$fib$0_0$0"), nullptr);
}

// done starts at 0x7A and main at 0xEB, so 0xEA still falls in done. 0x10 lies below every
// function.
TEST(SymbolsTest, FunctionAtFindsTheEnclosingFunction) {
  const SymbolTable table = ParseMap(kMap);
  EXPECT_EQ(table.FunctionAt(0x7A)->name, "done");
  EXPECT_EQ(table.FunctionAt(0xEA)->name, "done");
  EXPECT_EQ(table.FunctionAt(0xEB)->name, "main");
  EXPECT_EQ(table.FunctionAt(0x10), nullptr);
}

TEST(SymbolsTest, AFunctionEndsWhereTheSymbolsSay) {
  struct Case {
    const char* file;
    SymbolTable table;
    std::uint16_t inside;
    std::uint16_t past;
  };
  // The .cdb's end record gives done's last byte; in the map main ends where the library's
  // __mulint begins, and nothing reaches past the end of the code area (0x62 + 0xB3).
  const std::string lastInArea =
      "Area                                    Addr        Size        Decimal Bytes (Attributes)\n"
      "--------------------------------        ----        ----        ------- ----- ------------\n"
      "CSEG                                00000062    000000B3 =         179. bytes "
      "(REL,CON,CODE)\n"
      "C:   00000100  _tail                              compute\n";
  // In the map, __mulint is left out of the table but still ends main at 0xEF. The last function
  // in the area ends at 0x62 + 0xB3 - 1 = 0x114.
  for (const Case& c :
       {Case{"cdb", ParseCdb(kCdb), 0x7A, 0x7B}, Case{"map", ParseMap(kMap), 0xEF, 0xF0},
        Case{"map", ParseMap(lastInArea), 0x114, 0x115}}) {
    ASSERT_NE(c.table.FunctionAt(c.inside), nullptr) << c.file;
    EXPECT_EQ(c.table.FunctionAt(c.past), nullptr) << c.file << " " << c.past;
  }
  EXPECT_EQ(ParseMap(kMap).Find("main")->last, 0xEF);
  EXPECT_EQ(ParseCdb(kCdb).Find("done")->last, 0x7A);
  // Data symbols carry no last byte.
  EXPECT_FALSE(ParseCdb(kCdb).Find("fib")->last) << "only functions have an extent";
}

// With only the map beside the program, squares has size 1 and the map is named as the source.
// Once the .cdb is written it wins, giving size 24. A program with neither file beside it yields
// an empty table.
TEST(SymbolsTest, TheCdbBesideAProgramWinsOverItsMap) {
  const auto folder = std::filesystem::path(testing::TempDir()) / "vardek-symbols";
  std::filesystem::create_directories(folder);
  std::ofstream(folder / "prog.map") << kMap;
  std::filesystem::path source;
  EXPECT_EQ(LoadSymbolsBeside(folder / "prog.ihx", &source).Find("squares")->size, 1u);
  EXPECT_EQ(source, folder / "prog.map");
  std::ofstream(folder / "prog.cdb") << kCdb;
  EXPECT_EQ(LoadSymbolsBeside(folder / "prog.ihx", &source).Find("squares")->size, 24u);
  EXPECT_EQ(source, folder / "prog.cdb");
  EXPECT_TRUE(LoadSymbolsBeside(folder / "other.ihx").empty());
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace vardek::debug
