#include "debug/source/ProgramRecords.h"

#include <fstream>
#include <sstream>
#include <string>

#include "formats/IntelHex.h"

namespace vardek::debug::source {
namespace {

std::string ReadText(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

}  // namespace

DebugInfo ReadProgramRecords(const std::filesystem::path& program) {
  std::filesystem::path cdb = program;
  cdb.replace_extension(".cdb");
  std::filesystem::path rst = program;
  rst.replace_extension(".rst");
  std::error_code error;
  if (!std::filesystem::is_regular_file(cdb, error)) return {};
  std::string records = ReadText(cdb);
  if (std::filesystem::is_regular_file(rst, error))
    records += "\n" + BitRecordsFromListing(ReadText(rst));
  DebugInfo info = ReadCdb(records);
  // The end records give a function's closing line; its epilogue runs on to the return.
  auto image = formats::ReadIntelHexFile(program);
  if (const auto* hex = std::get_if<formats::HexImage>(&image)) {
    info.ExtendEndsToReturns([hex](std::uint16_t address) -> std::optional<std::uint8_t> {
      for (const formats::HexSegment& segment : hex->segments)
        if (address >= segment.start && address < segment.start + segment.bytes.size())
          return segment.bytes[address - segment.start];
      return std::nullopt;
    });
  }
  return info;
}

}  // namespace vardek::debug::source
