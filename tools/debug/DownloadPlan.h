#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "formats/IntelHex.h"
#include "vardek/host_interface.h"

namespace vardek::debug {

// The blocks of one download, handed to the driver one at a time through host callback 15.
class DownloadPlan {
 public:
  static constexpr std::size_t kDefaultBlockSize = 1024;

  explicit DownloadPlan(formats::HexImage image, std::size_t blockSize = kDefaultBlockSize);
  DownloadPlan(const DownloadPlan&) = delete;
  DownloadPlan& operator=(const DownloadPlan&) = delete;

  // Null starts over; a block of this plan gives the one after it. The end, and any pointer
  // that is not one of ours, gives the end block (length 0), never null.
  const DownloadBlock* Next(const DownloadBlock* last) const;
  const std::vector<DownloadBlock>& blocks() const { return blocks_; }
  std::uint32_t total() const { return total_; }

 private:
  formats::HexImage image_;
  std::vector<DownloadBlock> blocks_;
  DownloadBlock end_{};
  std::uint32_t total_ = 0;
};

}  // namespace vardek::debug
