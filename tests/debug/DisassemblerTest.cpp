// The 8051 disassembler: every operand form against hand-assembled bytes, control flow and
// stack effects, and the whole code of an SDCC program against SDCC's own simulator s51.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>

#include "formats/IntelHex.h"
#include "debug/source/Disassembler.h"
#include "tests/support/TempFolder.h"

namespace vardek::debug::source {
namespace {

// The decode address matters because relative and paged targets are computed from it.
struct Encoded {
  std::uint16_t address;
  std::vector<std::uint8_t> bytes;
  const char* text;
};

class DisassemblerTableTest : public testing::TestWithParam<Encoded> {};

TEST_P(DisassemblerTableTest, DecodesEveryOperandForm) {
  const Instruction instruction = Decode(GetParam().address, GetParam().bytes);
  EXPECT_EQ(FormatInstruction(instruction), GetParam().text);
  // The length must equal the byte count, so each case holds exactly one instruction.
  EXPECT_EQ(instruction.length, GetParam().bytes.size());
}

// Relative targets count from the next instruction: sjmp at 0x0010 with 0xFE (-2) lands on 0x0010
// again, and cjne at 0x0010 with 0x80 (-128) goes from 0x0013 to 0xFF93, wrapping in 16 bits.
// acall at 0x07FE takes its page from the following address 0x0800, giving 0x0F05. Known SFR and
// bit addresses get their standard name in <...>.
INSTANTIATE_TEST_SUITE_P(
    Forms, DisassemblerTableTest,
    testing::Values(
        Encoded{0x0000, {0x00}, "nop"}, Encoded{0x0000, {0x02, 0x01, 0x15}, "ljmp   0x0115"},
        Encoded{0x0100, {0x21, 0x23}, "ajmp   0x0123"},
        Encoded{0x07FE, {0xF1, 0x05}, "acall  0x0F05"},
        Encoded{0x0010, {0x12, 0x00, 0x7A}, "lcall  0x007A"},
        Encoded{0x0010, {0x80, 0xFE}, "sjmp   0x0010"},
        Encoded{0x0010, {0x70, 0x03}, "jnz    0x0015"},
        Encoded{0x0010, {0x30, 0x99, 0xFD}, "jnb    0x99 <TI>,0x0010"},
        Encoded{0x0010, {0x10, 0x00, 0x02}, "jbc    0x00,0x0015"},
        Encoded{0x0010, {0xB4, 0x03, 0x02}, "cjne   A,#0x03,0x0015"},
        Encoded{0x0010, {0xB5, 0x30, 0x80}, "cjne   A,0x30,0xFF93"},
        Encoded{0x0010, {0xB6, 0x01, 0x00}, "cjne   @R0,#0x01,0x0013"},
        Encoded{0x0010, {0xBF, 0x00, 0x00}, "cjne   R7,#0x00,0x0013"},
        Encoded{0x0010, {0xD5, 0x30, 0xFD}, "djnz   0x30,0x0010"},
        Encoded{0x0010, {0xDA, 0xFE}, "djnz   R2,0x0010"},
        Encoded{0x0000, {0x75, 0x81, 0x3B}, "mov    0x81 <SP>,#0x3B"},
        Encoded{0x0000, {0x85, 0x82, 0x44}, "mov    0x44,0x82 <DPL>"},
        Encoded{0x0000, {0x90, 0x12, 0x34}, "mov    DPTR,#0x1234"},
        Encoded{0x0000, {0xE5, 0xE0}, "mov    A,0xE0 <ACC>"},
        Encoded{0x0000, {0xF6}, "mov    @R0,A"}, Encoded{0x0000, {0xA7, 0x05}, "mov    @R1,0x05"},
        Encoded{0x0000, {0x86, 0x30}, "mov    0x30,@R0"},
        Encoded{0x0000, {0x8C, 0x31}, "mov    0x31,R4"},
        Encoded{0x0000, {0xAE, 0x42}, "mov    R6,0x42"},
        Encoded{0x0000, {0x7F, 0x00}, "mov    R7,#0x00"},
        Encoded{0x0000, {0x77, 0x09}, "mov    @R1,#0x09"},
        Encoded{0x0000, {0xA2, 0xD7}, "mov    C,0xD7 <CY>"},
        Encoded{0x0000, {0x92, 0xAF}, "mov    0xAF <EA>,C"},
        Encoded{0x0000, {0xB0, 0x20}, "anl    C,/0x20"},
        Encoded{0x0000, {0x93}, "movc   A,@A+DPTR"}, Encoded{0x0000, {0x83}, "movc   A,@A+PC"},
        Encoded{0x0000, {0xE0}, "movx   A,@DPTR"}, Encoded{0x0000, {0xF3}, "movx   @R1,A"},
        Encoded{0x0000, {0x73}, "jmp    @A+DPTR"}, Encoded{0x0000, {0x84}, "div    AB"},
        Encoded{0x0000, {0xA4}, "mul    AB"}, Encoded{0x0000, {0xD6}, "xchd   A,@R0"},
        Encoded{0x0000, {0xC5, 0x30}, "xch    A,0x30"}, Encoded{0x0000, {0xCB}, "xch    A,R3"},
        Encoded{0x0000, {0x43, 0x89, 0x02}, "orl    0x89 <TMOD>,#0x02"},
        Encoded{0x0000, {0x54, 0x0F}, "anl    A,#0x0F"},
        Encoded{0x0000, {0x62, 0x30}, "xrl    0x30,A"}, Encoded{0x0000, {0x9D}, "subb   A,R5"},
        Encoded{0x0000, {0x35, 0x26}, "addc   A,0x26"}, Encoded{0x0000, {0x28}, "add    A,R0"},
        Encoded{0x0000, {0x05, 0x3B}, "inc    0x3B"}, Encoded{0x0000, {0x17}, "dec    @R1"},
        Encoded{0x0000, {0xA3}, "inc    DPTR"}, Encoded{0x0000, {0xC0, 0xE0}, "push   0xE0 <ACC>"},
        Encoded{0x0000, {0xD0, 0xD0}, "pop    0xD0 <PSW>"},
        Encoded{0x0000, {0xD2, 0x8C}, "setb   0x8C <TR0>"}, Encoded{0x0000, {0xC3}, "clr    C"},
        Encoded{0x0000, {0xF4}, "cpl    A"}, Encoded{0x0000, {0xC4}, "swap   A"},
        Encoded{0x0000, {0xD4}, "da     A"}, Encoded{0x0000, {0x33}, "rlc    A"},
        Encoded{0x0000, {0x03}, "rr     A"}, Encoded{0x0000, {0x22}, "ret"},
        Encoded{0x0000, {0x32}, "reti"}, Encoded{0x0000, {0xA5}, "bpt"}));

TEST(DisassemblerTest, FlowAndStackEffectsForTheStepperAndTheFrames) {
  const Instruction call = Decode(0x0100, std::vector<std::uint8_t>{0x12, 0x02, 0x00});
  EXPECT_EQ(call.flow, Flow::Call);
  EXPECT_EQ(call.target, 0x0200);
  // next() is the address plus the length: 0x0100 + 3 = 0x0103.
  EXPECT_EQ(call.next(), 0x0103);
  EXPECT_EQ(Decode(0, std::vector<std::uint8_t>{0x70, 0x00}).flow, Flow::Branch);
  EXPECT_EQ(Decode(0, std::vector<std::uint8_t>{0x73}).flow, Flow::IndirectJump);
  EXPECT_EQ(Decode(0, std::vector<std::uint8_t>{0x32}).flow, Flow::ReturnInterrupt);
  EXPECT_EQ(Decode(0, std::vector<std::uint8_t>{0xC0, 0x08}).stackDelta, 1);
  EXPECT_EQ(Decode(0, std::vector<std::uint8_t>{0xD0, 0x08}).stackDelta, -1);
  // WritesSp holds only when SP at 0x81 is the destination; reading it does not count.
  EXPECT_TRUE(Decode(0, std::vector<std::uint8_t>{0xF5, 0x81}).WritesSp());         // mov sp,a
  EXPECT_TRUE(Decode(0, std::vector<std::uint8_t>{0x85, 0x08, 0x81}).WritesSp());   // mov sp,_bp
  EXPECT_FALSE(Decode(0, std::vector<std::uint8_t>{0x85, 0x81, 0x08}).WritesSp());  // mov _bp,sp
  EXPECT_FALSE(Decode(0, std::vector<std::uint8_t>{0xE5, 0x81}).WritesSp());        // mov a,sp
  // The program's own names come first; SFRs fall back to the standard ones.
  OperandNamer namer;
  // A callback returns an empty string for addresses it doesn't know, which leaves the operand
  // unnamed or with its standard name.
  namer.code = [](std::uint16_t address) {
    return address == 0x007A ? std::string("done") : std::string();
  };
  namer.direct = [](std::uint8_t address) {
    return address == 0x14 ? std::string("checksum") : std::string();
  };
  EXPECT_EQ(FormatInstruction(Decode(0, std::vector<std::uint8_t>{0x12, 0x00, 0x7A}, namer)),
            "lcall  0x007A <done>");
  EXPECT_EQ(FormatInstruction(Decode(0, std::vector<std::uint8_t>{0xF5, 0x14}, namer)),
            "mov    0x14 <checksum>,A");
}

// s51 disassembles the same bytes from the same addresses: both must agree on every instruction.
// The comparison drops names in <...>, blanks and case; s51 writes a bit of an SFR as
// "0xd50xd0 <PSW>.5" (the bit address, then its byte and bit), which becomes "0xd5".
std::string Normal(const std::string& text) {
  std::string plain;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // The scan stops on the '>', and the loop's increment then steps past it, so the whole <...>
    // is dropped.
    if (text[i] == '<') {
      while (i < text.size() && text[i] != '>') ++i;
      continue;
    }
    if (!std::isspace(static_cast<unsigned char>(text[i])))
      plain += static_cast<char>(std::toupper(static_cast<unsigned char>(text[i])));
  }
  std::string out;
  for (std::size_t i = 0; i < plain.size(); ++i) {
    out += plain[i];
    // After uppercasing, s51's bit operand reads 0XD50XD0.5: 0X at i, 0X again at i + 4 and a '.'
    // at i + 8. The step keeps 0XD5 by adding the three characters after plain[i], and i += 9 plus
    // the loop's increment skips all ten characters.
    const bool bitOfSfr = plain.compare(i, 2, "0X") == 0 && i + 10 <= plain.size() &&
                          plain.compare(i + 4, 2, "0X") == 0 && plain[i + 8] == '.';
    if (bitOfSfr) {
      out += plain.substr(i + 1, 3);
      i += 9;
    }
  }
  return out;
}

// "0x0011    75 81 3b MOV    0x81 <SP>,#0x3b": address, bytes, text.
struct S51Line {
  std::uint16_t address = 0;
  std::size_t byteCount = 0;
  std::string text;
};

std::optional<S51Line> ParseS51(const std::string& line) {
  // Lines that do not begin with 0x are other s51 output and are skipped.
  if (line.size() < 8 || line.compare(0, 2, "0x") != 0) return std::nullopt;
  S51Line parsed;
  parsed.address = static_cast<std::uint16_t>(std::stoul(line.substr(2, 4), nullptr, 16));
  std::istringstream fields(line.substr(6));
  std::string word;
  // The bytes are in lower-case hex, the mnemonic in capitals ("DA" is one).
  auto isByte = [](const std::string& word) {
    return word.size() == 2 && std::all_of(word.begin(), word.end(), [](char c) {
             return std::isdigit(static_cast<unsigned char>(c)) || (c >= 'a' && c <= 'f');
           });
  };
  while (fields >> word) {
    // A ? before any byte is skipped.
    if (word == "?" && parsed.byteCount == 0) continue;
    // Bytes are counted only until the text starts, so operand fields are never taken as bytes.
    if (parsed.text.empty() && isByte(word)) {
      ++parsed.byteCount;
      continue;
    }
    parsed.text += (parsed.text.empty() ? "" : " ") + word;
  }
  if (parsed.byteCount == 0 || parsed.text.empty()) return std::nullopt;
  return parsed;
}

TEST(DisassemblerTest, AgreesWithS51OnAnSdccProgram) {
  const std::string s51 = VARDEK_S51_PATH;
  const std::filesystem::path program = std::filesystem::path(VARDEK_EXAMPLES_DIR) / "sensors.ihx";
  // The test skips when the s51 path is empty or the example image has not been built.
  if (s51.empty() || !std::filesystem::exists(program)) GTEST_SKIP() << "no s51 or no sensors.ihx";
  auto image = formats::ReadIntelHexFile(program);
  ASSERT_TRUE(std::holds_alternative<formats::HexImage>(image));
  std::vector<std::uint8_t> code(0x10000, 0xFF);  // s51 shows unwritten code as erased flash
  std::uint32_t end = 0;
  for (const formats::HexSegment& segment : std::get<formats::HexImage>(image).segments) {
    std::copy(segment.bytes.begin(), segment.bytes.end(), code.begin() + segment.start);
    // end is one past the highest byte any segment writes.
    end = std::max<std::uint32_t>(end,
                                  segment.start + static_cast<std::uint32_t>(segment.bytes.size()));
  }
  const test::TempFolder temp("vardek-dc");
  const std::filesystem::path& folder = temp.path();
  char range[64];
  // The dc range ends at end - 1, the last written byte.
  std::snprintf(range, sizeof range, "dc 0x0000 0x%04X\n", end - 1);
  std::ofstream(folder / "commands") << "file \"" << program.string() << "\"\n"
                                     << range << "quit\n";
  // timeout bounds the run, stdin comes from /dev/null, and stdout and stderr both go to the out
  // file.
  const std::string command = "timeout 20 " + s51 + " -q -b -C " + (folder / "commands").string() +
                              " </dev/null >" + (folder / "out").string() + " 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0);
  std::ifstream out(folder / "out");
  int compared = 0;
  for (std::string text; std::getline(out, text);) {
    const auto theirs = ParseS51(text);
    if (!theirs) continue;
    // Each s51 line is decoded from the same address with up to three bytes, and both the
    // normalised text and the length must match.
    const Instruction ours = Decode(theirs->address, std::span(code).subspan(theirs->address, 3));
    EXPECT_EQ(Normal(FormatInstruction(ours)), Normal(theirs->text)) << text;
    EXPECT_EQ(ours.length, theirs->byteCount) << text;
    ++compared;
  }
  // Fewer than 301 comparisons means s51's output was not read as expected.
  EXPECT_GT(compared, 300) << "s51 printed too few instructions";
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace vardek::debug::source
