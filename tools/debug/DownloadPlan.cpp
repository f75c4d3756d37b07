/*
 * Splits each segment of the HEX image into blocks of at most blockSize bytes that point into the
 * image the plan keeps, then hands them out in order. After the last block comes a zero-length end
 * block that carries the same total.
 */
#include "debug/DownloadPlan.h"

#include <algorithm>

namespace vardek::debug {

DownloadPlan::DownloadPlan(formats::HexImage image, std::size_t blockSize)
    : image_(std::move(image)) {
  // A block size of zero becomes 1 so that the loop advances.
  blockSize = std::max<std::size_t>(blockSize, 1);
  total_ = static_cast<std::uint32_t>(image_.ByteCount());
  for (const formats::HexSegment& segment : image_.segments) {
    // For example, a 2500-byte segment with 1024-byte blocks gives blocks of 1024, 1024 and 452
    // bytes.
    for (std::size_t at = 0; at < segment.bytes.size(); at += blockSize) {
      const std::size_t length = std::min(blockSize, segment.bytes.size() - at);
      blocks_.push_back({static_cast<std::uint32_t>(segment.start + at),
                         static_cast<std::uint32_t>(length), segment.bytes.data() + at, total_});
    }
  }
  end_.total = total_;
}

const DownloadBlock* DownloadPlan::Next(const DownloadBlock* last) const {
  if (last == nullptr) return blocks_.empty() ? &end_ : &blocks_.front();
  if (blocks_.empty() || last < blocks_.data() || last >= blocks_.data() + blocks_.size())
    return &end_;
  // The pointer's index in blocks_ plus one; past the last block, the end block follows.
  const std::size_t next = static_cast<std::size_t>(last - blocks_.data()) + 1;
  return next < blocks_.size() ? &blocks_[next] : &end_;
}

}  // namespace vardek::debug
