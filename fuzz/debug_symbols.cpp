// vardek-debug's symbol readers (.cdb debug records, .map linker maps, the listing's bit
// addresses). Every symbol they keep is found by its name, the function found for an address
// starts at or before it and reaches it, and the source level's records hold together.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "debug/Symbols.h"
#include "debug/source/CdbReader.h"

namespace {

void Check(const vardek::debug::SymbolTable& table, std::uint16_t probe) {
  using namespace vardek::debug;
  for (const Symbol& symbol : table.symbols()) {
    const Symbol* found = table.Find(symbol.name);
    VARDEK_FUZZ_CHECK(found != nullptr && found->name == symbol.name);
    VARDEK_FUZZ_CHECK(symbol.elementSize >= 1 && symbol.size >= 1);
    SpaceName(symbol.space);
  }
  if (const Symbol* function = table.FunctionAt(probe); function != nullptr) {
    VARDEK_FUZZ_CHECK(function->function && function->address <= probe);
    VARDEK_FUZZ_CHECK(!function->last || probe <= *function->last);
  }
}

// The source level's reading: every function with an extent holds its own start, a line found
// for an address lies at or before it, a body starts inside its function.
void CheckDebugInfo(const std::string& text, std::uint16_t probe) {
  using namespace vardek::debug::source;
  const DebugInfo info = ReadCdb(text + BitRecordsFromListing(text));
  for (const Function& function : info.functions()) {
    if (!function.start || !function.end || *function.end < *function.start) continue;
    VARDEK_FUZZ_CHECK(info.FunctionAt(*function.start) != nullptr);
    if (const auto body = info.BodyStart(function)) VARDEK_FUZZ_CHECK(function.Contains(*body));
  }
  if (const LineRecord* line = info.LineAt(probe)) VARDEK_FUZZ_CHECK(line->address <= probe);
  for (const Variable& variable : info.variables())
    if (variable.type) TypeName(*variable.type);
  info.Files();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vardek::debug;
  FuzzedDataProvider input(data, size);
  const std::uint16_t probe = input.ConsumeIntegral<std::uint16_t>();
  const bool map = input.ConsumeBool();
  const std::string text = input.ConsumeRemainingBytesAsString();
  Check(map ? ParseMap(text) : ParseCdb(text), probe);
  if (!map) CheckDebugInfo(text, probe);
  if (const auto space = SpaceFromName(text.substr(0, 8))) {
    VARDEK_FUZZ_CHECK(SpaceFromName(SpaceName(*space)) == space);
  }
  return 0;
}
