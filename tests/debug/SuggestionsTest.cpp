// The names offered for a mistyped one.
#include <gtest/gtest.h>

#include "debug/Suggestions.h"

namespace vardek::debug {
namespace {

const std::vector<std::string> kKnown{"fib",  "fib2",  "fibonacci", "checksum", "rounds", "squares",
                                      "main", "break", "delete",    "disable",  "done"};

TEST(SuggestionsTest, OffersTheClosestNamesBestFirst) {
  struct Case {
    const char* typed;
    std::vector<std::string> offered;
  };
  for (const Case& c :
       {Case{"fi", {"fib", "fib2", "fibonacci"}},          // beginnings first
        Case{"fibb", {"fib", "fib2"}},                     // one letter extra, one wrong
        Case{"chekcsum", {"checksum"}},                    // two swapped
        Case{"CheckSum", {"checksum"}},                    // case aside
        Case{"brk", {"break"}},                            // an abbreviation
        Case{"sqares", {"squares"}},                       // one missing
        Case{"zzz", {}}, Case{"", {}}, Case{"main", {}}})  // a known name needs no suggestion
    EXPECT_EQ(ClosestNames(c.typed, kKnown), c.offered) << c.typed;
  EXPECT_EQ(ClosestNames("d", kKnown, 2), (std::vector<std::string>{"delete", "disable"}));
}

TEST(SuggestionsTest, DidYouMeanListsThemAsASentence) {
  EXPECT_EQ(DidYouMean({}), "");
  EXPECT_EQ(DidYouMean({"fib"}), "; did you mean fib?");
  EXPECT_EQ(DidYouMean({"fib", "fib2", "fibonacci"}), "; did you mean fib, fib2 or fibonacci?");
}

}  // namespace
}  // namespace vardek::debug
