// vardek-debug's symbol readers (.cdb debug records, .map linker maps). Every symbol they keep
// is found by its name, and the function found for an address starts at or before it and
// reaches it.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "debug/Symbols.h"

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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vardek::debug;
  FuzzedDataProvider input(data, size);
  const std::uint16_t probe = input.ConsumeIntegral<std::uint16_t>();
  const bool map = input.ConsumeBool();
  const std::string text = input.ConsumeRemainingBytesAsString();
  Check(map ? ParseMap(text) : ParseCdb(text), probe);
  if (const auto space = SpaceFromName(text.substr(0, 8))) {
    VARDEK_FUZZ_CHECK(SpaceFromName(SpaceName(*space)) == space);
  }
  return 0;
}
