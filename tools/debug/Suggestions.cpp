/*
 * Suggests known names for a mistyped one. Each candidate gets a rank: 0 when it begins with the
 * name, 1 when it abbreviates it, else its case-blind edit distance, kept only within the allowed
 * number of edits. The candidates are then sorted by rank and, on equal ranks, by name, and cut to
 * `most`. DidYouMean turns the result into the text appended to an error.
 */
#include "debug/Suggestions.h"

#include <algorithm>
#include <cctype>

namespace vardek::debug {
namespace {

char Lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

// Edits between a and b, case aside, a swap of neighbours counting one.
std::size_t Distance(std::string_view a, std::string_view b) {
  // Optimal-string-alignment table: d[i][j] holds the edits between the first i letters of a and
  // the first j of b; row and column zero count pure insertions or deletions.
  std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
  for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t cost = Lower(a[i - 1]) == Lower(b[j - 1]) ? 0 : 1;
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
      // Two neighbouring letters swapped cost one edit, so "step" against "setp" gives 1, not 2.
      if (i > 1 && j > 1 && Lower(a[i - 1]) == Lower(b[j - 2]) &&
          Lower(a[i - 2]) == Lower(b[j - 1]))
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
    }
  }
  return d[a.size()][b.size()];
}

// "brk" in "break": the letters in order, the first one first.
bool Abbreviates(std::string_view name, std::string_view candidate) {
  // The name needs two letters and the same first letter. Letters of the candidate are then
  // matched greedily in order: "brk" in "break" matches b, r, then k, reaching 3.
  if (name.size() < 2 || candidate.empty() || Lower(name[0]) != Lower(candidate[0])) return false;
  std::size_t at = 0;
  for (const char c : candidate)
    if (at < name.size() && Lower(c) == Lower(name[at])) ++at;
  return at == name.size();
}

}  // namespace

std::vector<std::string> ClosestNames(std::string_view name, std::span<const std::string> known,
                                      std::size_t most) {
  if (name.empty()) return {};
  // Longer names may be further off: one edit in three letters, at least one.
  const std::size_t allowed = std::max<std::size_t>(1, name.size() / 3);
  struct Candidate {
    std::size_t rank;
    std::string name;
  };
  std::vector<Candidate> found;
  for (const std::string& candidate : known) {
    // Only an exact, case-sensitive match is skipped; a name differing only in case has distance 0
    // and ranks 0.
    if (candidate == name) continue;
    // The prefix test is case-sensitive, unlike the abbreviation and distance tests.
    if (candidate.size() > name.size() && candidate.starts_with(name)) {
      found.push_back({0, candidate});
      continue;
    }
    if (Abbreviates(name, candidate)) {
      found.push_back({1, candidate});
      continue;
    }
    // Far longer or shorter names cannot be close; this also keeps the table small.
    const std::size_t gap = candidate.size() > name.size() ? candidate.size() - name.size()
                                                           : name.size() - candidate.size();
    // A length gap above the allowance already needs more edits than allowed, so Distance is not
    // run.
    if (gap > allowed) continue;
    if (const std::size_t edits = Distance(name, candidate); edits <= allowed)
      found.push_back({edits, candidate});
  }
  // Ranks can tie across kinds: an abbreviation and a one-edit name both rank 1 and then go by
  // name.
  std::stable_sort(found.begin(), found.end(), [](const Candidate& a, const Candidate& b) {
    return a.rank != b.rank ? a.rank < b.rank : a.name < b.name;
  });
  std::vector<std::string> names;
  for (const Candidate& candidate : found) {
    // A most of zero breaks at once and gives an empty list.
    if (names.size() == most) break;
    // A name listed twice in known appears once, at its best rank.
    if (std::find(names.begin(), names.end(), candidate.name) == names.end())
      names.push_back(candidate.name);
  }
  return names;
}

std::string DidYouMean(const std::vector<std::string>& names) {
  if (names.empty()) return {};
  std::string text = "; did you mean ";
  for (std::size_t i = 0; i < names.size(); ++i) {
    // Three names give "; did you mean a, b or c?", one gives "; did you mean a?".
    if (i > 0) text += i + 1 == names.size() ? " or " : ", ";
    text += names[i];
  }
  return text + "?";
}

}  // namespace vardek::debug
