/*
 * Gathers a program's debug records from the files beside its HEX image. It then lets each
 * function's end reach its return instruction by looking up the image's bytes.
 */
#include "debug/source/ProgramRecords.h"

#include <string>

#include "debug/TextFiles.h"
#include "formats/IntelHex.h"

namespace vardek::debug::source {

DebugInfo ReadProgramRecords(const std::filesystem::path& program) {
  std::filesystem::path cdb = program;
  cdb.replace_extension(".cdb");
  std::filesystem::path rst = program;
  rst.replace_extension(".rst");
  std::error_code error;
  // Without a .cdb the result is an empty DebugInfo; the .rst listing is optional and only adds
  // bit records.
  if (!std::filesystem::is_regular_file(cdb, error)) return {};
  std::string records = ReadTextFile(cdb);
  if (std::filesystem::is_regular_file(rst, error))
    records += "\n" + BitRecordsFromListing(ReadTextFile(rst));
  DebugInfo info = ReadCdb(records);
  // The end records give a function's closing line; its epilogue runs on to the return.
  auto image = formats::ReadIntelHexFile(program);
  // If the HEX file cannot be read, function ends stay at their closing lines.
  if (const auto* hex = std::get_if<formats::HexImage>(&image)) {
    info.ExtendEndsToReturns([hex](std::uint16_t address) -> std::optional<std::uint8_t> {
      // Looks the address up across all segments; an address in no segment gives nullopt.
      for (const formats::HexSegment& segment : hex->segments)
        if (address >= segment.start && address < segment.start + segment.bytes.size())
          return segment.bytes[address - segment.start];
      return std::nullopt;
    });
  }
  return info;
}

}  // namespace vardek::debug::source
