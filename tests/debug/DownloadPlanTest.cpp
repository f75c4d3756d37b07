// The blocks handed out through host callback 15.
#include <gtest/gtest.h>

#include "debug/DownloadPlan.h"

namespace vardek::debug {
namespace {

// Tests a plan that cuts an image's segments into blocks of at most a given size and hands them
// out one at a time. Next(nullptr) gives the first block, Next(block) gives the one after it, and
// a block of length 0 marks the end. ImageOf fills each byte with the low byte of its own address,
// so a block's first byte can be checked against its start.
formats::HexImage ImageOf(std::initializer_list<std::pair<std::uint32_t, std::size_t>> runs) {
  formats::HexImage image;
  for (const auto& [start, length] : runs) {
    formats::HexSegment segment{start, std::vector<std::uint8_t>(length)};
    for (std::size_t i = 0; i < length; ++i)
      segment.bytes[i] = static_cast<std::uint8_t>(start + i);
    image.segments.push_back(std::move(segment));
  }
  return image;
}

TEST(DownloadPlanTest, SegmentsSplitIntoBlocksThatCarryTheWholeTotal) {
  // With blocks of 4, the 10-byte segment gives blocks of 4, 4 and 2, and the 4-byte segment gives
  // one block; every block reports the 14 bytes of the whole image.
  const DownloadPlan plan(ImageOf({{0x0000, 10}, {0x0100, 4}}), 4);
  std::vector<std::pair<std::uint32_t, std::uint32_t>> seen;
  const DownloadBlock* block = plan.Next(nullptr);
  for (int guard = 0; block->length != 0 && guard < 10; ++guard) {
    seen.emplace_back(block->start, block->length);
    EXPECT_EQ(block->total, 14u);
    EXPECT_EQ(block->bytes[0], static_cast<std::uint8_t>(block->start));
    block = plan.Next(block);
  }
  EXPECT_EQ(seen, (std::vector<std::pair<std::uint32_t, std::uint32_t>>{
                      {0x0000, 4}, {0x0004, 4}, {0x0008, 2}, {0x0100, 4}}));
  EXPECT_EQ(block->length, 0u);
  EXPECT_EQ(plan.Next(block)->length, 0u);  // asking past the end stays at the end
}

TEST(DownloadPlanTest, NullStartsOverAndAForeignPointerEndsTheDownload) {
  const DownloadPlan plan(ImageOf({{0x0000, 8}}), 4);
  EXPECT_EQ(plan.Next(nullptr)->start, 0u);
  EXPECT_EQ(plan.Next(plan.Next(nullptr))->start, 4u);
  EXPECT_EQ(plan.Next(nullptr)->start, 0u);
  // Its fields look like one of the plan's blocks, but it does not belong to the plan.
  const DownloadBlock foreign{0, 4, nullptr, 8};
  EXPECT_EQ(plan.Next(&foreign)->length, 0u);
}

TEST(DownloadPlanTest, AnEmptyImageEndsAtOnceWithANonNullBlock) {
  const DownloadPlan plan(formats::HexImage{});
  const DownloadBlock* first = plan.Next(nullptr);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->length, 0u);
  EXPECT_EQ(plan.total(), 0u);
}

}  // namespace
}  // namespace vardek::debug
