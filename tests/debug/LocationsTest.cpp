// Resolving what the user names into encoded addresses, and the addresses and dumps shown.
#include <gtest/gtest.h>

#include "debug/Locations.h"

namespace vardek::debug {
namespace {

// Tests how location text is resolved into addresses tagged with their space, and how byte counts
// are checked against the space's end. It also tests how addresses are shown, code addresses with
// the function around them, and how memory is dumped. ParseLocation reads the text, and Resolve
// looks names up in a symbol table and uses a given fallback space for bare numbers. As the
// expected values show, Encoded puts the space tag in the top byte. The fixture's table holds four
// symbols spread over data, xdata and code.
class LocationsTest : public testing::Test {
 protected:
  void SetUp() override {
    symbols.Add({"fib", Space::Data, 0x08, false, 12, 1, std::nullopt});
    symbols.Add({"squares", Space::Xdata, 0x01, false, 24, 2, std::nullopt});
    symbols.Add({"done", Space::Code, 0x7A, true, 2, 2, 0x7F});
    symbols.Add({"main", Space::Code, 0xA0, true, 2, 2, std::nullopt});
  }
  std::variant<ResolvedLocation, std::string> Resolve(const char* text,
                                                      Space fallback = Space::Data) {
    // Every text given here parses, so only Resolve's results are tested; a bare number takes the
    // fallback space.
    return debug::Resolve(std::get<Location>(ParseLocation(text)), symbols, fallback);
  }
  SymbolTable symbols;
};

TEST_F(LocationsTest, NumbersAndSymbolsEncodeWithTheirSpaceTag) {
  struct Case {
    const char* text;
    std::uint32_t encoded;
  };
  // The top byte carries the space tag, 0xF0 for data, 0xF3 for idata, 0x01 for xdata and 0xFF for
  // code, and the rest holds the address. sfr:0xE0 encodes like data 0xE0, and idata:fib keeps
  // fib's address under the idata tag.
  for (const Case& c :
       {Case{"0x30", 0xF0000030u}, Case{"idata:0x90", 0xF3000090u}, Case{"sfr:0xE0", 0xF00000E0u},
        Case{"xdata:0x1234", 0x01001234u}, Case{"code:0x7A", 0xFF00007Au}, Case{"fib", 0xF0000008u},
        Case{"squares", 0x01000001u}, Case{"done", 0xFF00007Au}, Case{"idata:fib", 0xF3000008u}}) {
    auto resolved = Resolve(c.text);
    ASSERT_TRUE(std::holds_alternative<ResolvedLocation>(resolved))
        << c.text << ": " << std::get<std::string>(resolved);
    EXPECT_EQ(std::get<ResolvedLocation>(resolved).Encoded(), c.encoded) << c.text;
  }
}

TEST_F(LocationsTest, RefusesWhatDoesNotExistOrDoesNotFit) {
  struct Case {
    const char* text;
    const char* error;
  };
  // A misspelled name gets the nearest known symbol as a suggestion. Data ends at 0x7F, idata at
  // 0xFF and code at 0xFFFF, and SFR addresses start at 0x80.
  for (const Case& c :
       {Case{"nothing", "no symbol 'nothing' among the 4 known"},
        Case{"fibb", "no symbol 'fibb'; did you mean fib?"},
        Case{"squars", "did you mean squares?"},
        Case{"xdata:fib", "'fib' is in data, not in xdata"}, Case{"data:0x80", "beyond data"},
        Case{"idata:0x100", "beyond idata"}, Case{"sfr:0x10", "SFR addresses run from 0x80"},
        Case{"code:0x10000", "beyond code"}}) {
    auto resolved = Resolve(c.text);
    ASSERT_TRUE(std::holds_alternative<std::string>(resolved)) << c.text;
    EXPECT_NE(std::get<std::string>(resolved).find(c.error), std::string::npos)
        << std::get<std::string>(resolved);
  }
  // ResolveCode accepts only code locations, and an empty table is reported as such rather than as
  // a missing symbol.
  auto data = ResolveCode(std::get<Location>(ParseLocation("fib")), symbols);
  ASSERT_TRUE(std::holds_alternative<std::string>(data));
  EXPECT_NE(std::get<std::string>(data).find("not in code"), std::string::npos);
  auto unloaded =
      debug::Resolve(std::get<Location>(ParseLocation("main")), SymbolTable{}, Space::Code);
  EXPECT_NE(std::get<std::string>(unloaded).find("no symbols are loaded"), std::string::npos);
}

TEST_F(LocationsTest, CodeAddressesAreShownWithTheFunctionThatHoldsThem) {
  struct Case {
    std::uint16_t address;
    const char* shown;
  };
  // done runs from 0x7A to 0x7F, so 0x80 gets no name; main has no end given, and 0xA3 is still
  // shown as main+3.
  for (const Case& c : {Case{0x7A, "0x007A <done>"}, Case{0x7F, "0x007F <done+5>"},
                        Case{0x80, "0x0080"},  // past done's last byte: not done+6
                        Case{0x10, "0x0010"}, Case{0xA3, "0x00A3 <main+3>"}})
    EXPECT_EQ(DescribeCode(c.address, symbols), c.shown);
}

TEST_F(LocationsTest, ByteCountsMustFitInTheirSpace) {
  struct Case {
    const char* where;
    std::uint32_t count;
    const char* error;  // empty: fits
  };
  // A count fits when start plus count stays within the space. idata:0xF0 + 16 = 0x100 fits and 17
  // does not. fib at 0x08 + 0x79 = 0x81 runs past data's 0x80.
  for (const Case& c :
       {Case{"data:0x7F", 1, ""},
        Case{"data:0x7F", 2,
             "2 bytes from data:0x007F run past the end "
             "of data at data:0x007F; 1 fit"},
        Case{"data:0x00", 0x80, ""}, Case{"idata:0xF0", 16, ""}, Case{"idata:0xF0", 17, "idata"},
        Case{"sfr:0xFF", 2, "sfr:0x00FF"}, Case{"xdata:0xFFFF", 1, ""},
        Case{"xdata:0xFFFF", 2, "xdata at xdata:0xFFFF"}, Case{"code:0xFFF0", 0x11, "code"},
        Case{"fib", 12, ""}, Case{"fib", 0x79, "past the end of data"}}) {
    auto resolved = Resolve(c.where);
    ASSERT_TRUE(std::holds_alternative<ResolvedLocation>(resolved)) << c.where;
    const auto error = CheckExtent(std::get<ResolvedLocation>(resolved), c.count);
    // An empty error text means the count must fit.
    if (*c.error == '\0') {
      EXPECT_FALSE(error) << c.where << " " << c.count << ": " << *error;
    } else {
      ASSERT_TRUE(error) << c.where << " " << c.count;
      EXPECT_NE(error->find(c.error), std::string::npos) << *error;
    }
  }
}

TEST(AddressFormatTest, EncodedAddressesAreShownAsTheTargetsOwn) {
  struct Case {
    std::uint32_t encoded;
    const char* shown;
  };
  // The tag decides the space shown: 0xE0 under the data tag shows as sfr, and the 0x12 tag shows
  // as code too.
  for (const Case& c : {Case{0xF0000030u, "data:0x0030"}, Case{0xF00000E0u, "sfr:0x00E0"},
                        Case{0xF3000090u, "idata:0x0090"}, Case{0x01001234u, "xdata:0x1234"},
                        Case{0xFF00007Au, "code:0x007A"}, Case{0x1200007Au, "code:0x007A"}})
    EXPECT_EQ(DescribeAddress(c.encoded), c.shown);
}

TEST(MemoryFormatTest, HexDumpShowsSixteenBytesALineWithText) {
  std::vector<std::uint8_t> bytes(18);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(0x40 + i);
  // Each line shows sixteen bytes, then the printable bytes as text; the short last line pads each
  // of its 14 missing bytes with three spaces so that the text column lines up.
  EXPECT_EQ(HexDump(Space::Xdata, 0x100, bytes),
            "xdata:0100  40 41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F  @ABCDEFGHIJKLMNO\n"
            "xdata:0110  50 51" +
                std::string(14 * 3, ' ') + "  PQ\n");
}

}  // namespace
}  // namespace vardek::debug
