/*
 * Encodes request and answer frames and decodes requests from a byte stream. A frame is a start
 * byte, a command, a 4-byte address and a 2-byte length, then data and a CRC over everything
 * before it, all big-endian. Answers add two status bytes before the CRC. RequestDecoder buffers
 * bytes across Feed calls, skips to each start byte and counts every byte it throws away.
 */
#include "sim/emu/Frames.h"

#include <algorithm>

#include "sim/emu/Crc16.h"

namespace vardek::sim {
namespace {

// 0x1234 with 2 bytes appends 0x12, 0x34; bytes of value above the count are dropped.
void AppendBigEndian(std::vector<std::uint8_t>& out, std::uint32_t value, int bytes) {
  for (int shift = 8 * (bytes - 1); shift >= 0; shift -= 8)
    out.push_back(static_cast<std::uint8_t>(value >> shift));
}

std::uint32_t ReadBigEndian(std::span<const std::uint8_t> bytes) {
  std::uint32_t value = 0;
  for (const auto byte : bytes) value = value << 8 | byte;
  return value;
}

void AppendCrc(std::vector<std::uint8_t>& frame) { AppendBigEndian(frame, Crc16Xmodem(frame), 2); }

}  // namespace

// Requests with these codes carry no data; their length field is the size asked for the answer.
bool IsReadCommand(std::uint8_t command) {
  switch (command) {
    case 0:
    case 7:
    case 11:
    case 13:
    case 15:
    case 17:
    case 20:
    case 23:
    case 24:
    case 25:
    case 33:
    case 254: return true;
    default: return false;
  }
}

void RequestDecoder::Feed(std::span<const std::uint8_t> bytes, std::vector<Request>& out) {
  pending_.insert(pending_.end(), bytes.begin(), bytes.end());
  for (;;) {
    SkipToStart();
    // Loops until a frame needs more bytes, so one Feed can yield several requests.
    if (!DecodeOne(out)) return;
  }
}

void RequestDecoder::DropPartial() {
  discarded_ += pending_.size();
  pending_.clear();
}

void RequestDecoder::SkipToStart() {
  const auto start = std::ranges::find(pending_, frame::kStart);
  discarded_ += static_cast<std::size_t>(start - pending_.begin());
  pending_.erase(pending_.begin(), start);
}

// Takes one complete request off the front; false when more bytes are needed.
bool RequestDecoder::DecodeOne(std::vector<Request>& out) {
  if (pending_.size() < frame::kHeadSize) return false;
  Request request;
  request.command = pending_[1];
  request.address = ReadBigEndian(std::span(pending_).subspan(2, 4));
  request.length = static_cast<std::uint16_t>(ReadBigEndian(std::span(pending_).subspan(6, 2)));
  const std::size_t dataSize = IsReadCommand(request.command) ? 0 : request.length;
  // A length this large cannot be a real frame, so only the start byte is dropped and the search
  // for a start byte resumes inside it.
  if (dataSize > frame::kMaxRequestData) {
    pending_.erase(pending_.begin());
    ++discarded_;
    return true;
  }
  // A write of length 3 spans 8 + 3 + 2 = 13 bytes; a read always spans 10.
  const std::size_t frameSize = frame::kHeadSize + dataSize + frame::kCrcSize;
  if (pending_.size() < frameSize) return false;

  const auto whole = std::span(pending_).first(frameSize);
  request.raw.assign(whole.begin(), whole.end());
  const auto data = whole.subspan(frame::kHeadSize, dataSize);
  request.data.assign(data.begin(), data.end());
  const auto body = whole.first(frameSize - frame::kCrcSize);
  // A bad CRC still yields a flagged request and consumes the whole frame.
  request.crcOk = Crc16Xmodem(body) == ReadBigEndian(whole.last(frame::kCrcSize));
  pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(frameSize));
  out.push_back(std::move(request));
  return true;
}

std::vector<std::uint8_t> EncodeRequest(std::uint8_t command, std::uint32_t address,
                                        std::uint16_t length, std::span<const std::uint8_t> data) {
  std::vector<std::uint8_t> frame{frame::kStart, command};
  AppendBigEndian(frame, address, 4);
  AppendBigEndian(frame, length, 2);
  frame.insert(frame.end(), data.begin(), data.end());
  AppendCrc(frame);
  return frame;
}

std::vector<std::uint8_t> EncodeAnswer(const Answer& answer) {
  std::vector<std::uint8_t> frame{frame::kStart, answer.command};
  AppendBigEndian(frame, answer.address, 4);
  // The length field is the size of the data actually sent, not the length asked.
  AppendBigEndian(frame, static_cast<std::uint32_t>(answer.data.size()), 2);
  frame.insert(frame.end(), answer.data.begin(), answer.data.end());
  frame.push_back(answer.statusA);
  frame.push_back(answer.statusB);
  AppendCrc(frame);
  return frame;
}

}  // namespace vardek::sim
