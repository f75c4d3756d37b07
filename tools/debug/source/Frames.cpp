/*
 * Recovers the call stack of a stopped 8051 program from its code and its internal RAM.
 * StackAnalysis::Run walks one function's control flow from its entry with a worklist, applying
 * After to each instruction and Merge where paths join, and keeps a StackPoint for each reachable
 * address. Unwind then works outward one frame at a time. For each frame it finds the function or
 * map label around the pc, and runs or reuses that function's analysis. It turns the depth or
 * frame pointer at the pc into the entry SP, reads the return address there, and repeats from the
 * caller's pc and SP. Each frame records why it, or the frames beyond it, may be unreliable.
 */
#include "debug/source/Frames.h"

#include <cstdio>
#include <deque>

namespace vardek::debug::source {
namespace {

// The SP register's address in SFR space, as it appears in direct operands.
constexpr std::uint8_t kSp = 0x81;
// Caps the worklist steps of one analysis. Merge only ever loses knowledge, so the walk settles
// anyway; the cap bounds the cost of a large function.
constexpr std::size_t kMaxInstructions = 8192;

// Masks to 16 bits, so a value such as 0x1FFFF prints as 0xFFFF.
std::string Hex4(unsigned value) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%04X", value & 0xFFFFu);
  return text;
}

// Joins the facts that reach one address along two paths. depth and accumulatorSp survive only
// when both paths agree, and each flag only when both paths set it. Returns whether into lost
// anything, which tells Run to revisit the address. Facts only move toward unknown or false, so
// each address can change a bounded number of times.
bool Merge(StackPoint& into, const StackPoint& from) {
  const StackPoint before = into;
  if (into.depth != from.depth) into.depth.reset();
  into.framePointer = into.framePointer && from.framePointer;
  into.callerBpSaved = into.callerBpSaved && from.callerBpSaved;
  if (into.accumulatorSp != from.accumulatorSp) into.accumulatorSp.reset();
  return before.depth != into.depth || before.framePointer != into.framePointer ||
         before.callerBpSaved != into.callerBpSaved || before.accumulatorSp != into.accumulatorSp;
}

// The stack facts after in, given the facts before it and the frame pointer's direct address if
// the prologue named one. Only instructions that move SP, copy SP through A or touch the frame
// pointer are modelled. Any other instruction that writes SP makes the depth unknown.
StackPoint After(const Instruction& in, StackPoint point, std::optional<std::uint8_t> bp) {
  const std::uint8_t opcode = in.bytes[0];
  const std::optional<int> accumulatorSp = point.accumulatorSp;
  // Almost any instruction may change A, so its captured depth is dropped unless a case below
  // keeps it.
  point.accumulatorSp.reset();
  if (opcode == 0xE5 && in.bytes[1] == kSp) {  // mov a,sp
    point.accumulatorSp = point.depth;
    return point;
  }
  if (opcode == 0xF5) {  // mov direct,a leaves A as it was
    point.accumulatorSp = accumulatorSp;
    if (bp && in.bytes[1] == *bp) {
      // The frame pointer is in place only if A captured SP at depth 1, right after the caller's
      // frame pointer was pushed. So "push _bp; mov a,sp; mov _bp,a" leaves bp equal to entry SP +
      // 1.
      point.framePointer = accumulatorSp == 1;
      return point;
    }
  }
  auto shift = [&](int delta) {
    if (point.depth) *point.depth += delta;
  };
  const bool movDirectDirect = opcode == 0x85;
  // mov direct,direct encodes the source byte before the destination byte, so bytes[1] == SP and
  // bytes[2] == bp copies SP into bp. Depth 1 here means bp equals entry SP + 1.
  if (bp && movDirectDirect && in.bytes[1] == kSp && in.bytes[2] == *bp) {  // mov _bp,sp
    point.framePointer = point.depth == 1;
    return point;
  }
  if (bp && movDirectDirect && in.bytes[1] == *bp && in.bytes[2] == kSp) {  // mov sp,_bp
    // Restoring SP from the frame pointer puts the depth back at 1 when bp is known to be entry SP
    // + 1; otherwise the depth is lost.
    point.depth = point.framePointer ? std::optional<int>(1) : std::nullopt;
    return point;
  }
  if (opcode == 0xC0) {  // push
    // Pushing bp at depth 0 stores the caller's frame pointer at entry SP + 1, where Unwind reads
    // it back.
    if (bp && in.bytes[1] == *bp && point.depth == 0) point.callerBpSaved = true;
    shift(1);
    return point;
  }
  if (opcode == 0xD0) {  // pop
    if (in.bytes[1] == kSp) {
      // pop sp loads SP from the stack, so nothing is known of the depth afterwards.
      point.depth.reset();
      return point;
    }
    if (bp && in.bytes[1] == *bp) {
      point.framePointer = false;
      point.callerBpSaved = false;
    }
    shift(-1);
    return point;
  }
  if (opcode == 0x05 && in.bytes[1] == kSp) {  // inc sp
    shift(1);
    return point;
  }
  if (opcode == 0x15 && in.bytes[1] == kSp) {  // dec sp
    shift(-1);
    return point;
  }
  if (in.WritesSp()) point.depth.reset();
  if (bp && in.written == *bp) point.framePointer = false;
  return point;
}

}  // namespace

StackAnalysis StackAnalysis::Run(std::uint16_t start, std::uint32_t limit, CodeMemory& code) {
  StackAnalysis analysis;
  // SDCC's reentrant prologue names the frame pointer: push _bp; mov _bp,sp.
  const auto push = code.InstructionAt(start);
  // Only two prologue shapes are recognised: push X followed by mov X,sp, or push X followed by
  // mov a,sp; mov X,a, with the same X throughout. Any other start leaves framePointer_ empty, and
  // After then ignores bp.
  if (push && push->bytes[0] == 0xC0) {
    const auto move = code.InstructionAt(push->next());
    if (move && move->bytes[0] == 0x85 && move->bytes[1] == kSp && move->bytes[2] == push->bytes[1])
      analysis.framePointer_ = push->bytes[1];
    if (move && move->bytes[0] == 0xE5 && move->bytes[1] == kSp) {
      const auto store = code.InstructionAt(move->next());
      if (store && store->bytes[0] == 0xF5 && store->bytes[1] == push->bytes[1])
        analysis.framePointer_ = push->bytes[1];
    }
  }
  std::deque<std::uint16_t> work{start};
  // Depth 0 at the entry is where SP points at the high byte of the return address.
  analysis.points_[start] = StackPoint{0, false, false, std::nullopt};
  std::size_t steps = 0;
  while (!work.empty() && steps++ < kMaxInstructions) {
    const std::uint16_t pc = work.front();
    work.pop_front();
    const auto instruction = code.InstructionAt(pc);
    // An address with no decodable instruction is skipped, so nothing after it is reached from
    // there.
    if (!instruction) continue;
    const StackPoint out = After(*instruction, analysis.points_[pc], analysis.framePointer_);
    std::vector<std::uint16_t> next;
    switch (instruction->flow) {
      case Flow::Next:
      // A call is taken to return with SP balanced, so the walk continues at the next instruction
      // with the same facts.
      case Flow::Call: next.push_back(instruction->next()); break;
      case Flow::Branch:
        next.push_back(instruction->next());
        next.push_back(*instruction->target);
        break;
      case Flow::Jump: next.push_back(*instruction->target); break;
      // Returns and computed jumps add no successors. An address reached only through them gets no
      // StackPoint, which At reports as nullopt.
      default: break;
    }
    for (const std::uint16_t successor : next) {
      if (successor < start || successor >= limit) continue;  // a tail jump out of the function
      auto [it, added] = analysis.points_.emplace(successor, out);
      // A first visit, or a merge that lost knowledge, requeues the successor so that its own
      // successors see the weaker facts.
      if (added || Merge(it->second, out)) work.push_back(successor);
    }
  }
  return analysis;
}

std::optional<StackPoint> StackAnalysis::At(std::uint16_t pc) const {
  const auto it = points_.find(pc);
  if (it == points_.end()) return std::nullopt;
  return it->second;
}

std::vector<Frame> Unwind(const DebugInfo& info, CodeMemory& code, TargetMemory& memory,
                          const UnwindInput& input) {
  std::vector<Frame> frames;
  // Internal RAM has 256 bytes; an address beyond 0xFF or a failed read yields nullopt.
  auto readIdata = [&](std::uint32_t address) -> std::optional<std::uint8_t> {
    std::uint8_t byte = 0;
    if (address > 0xFF || memory.Read(Space::Idata, address, std::span(&byte, 1)))
      return std::nullopt;
    return byte;
  };
  std::uint16_t pc = input.pc;
  std::uint8_t sp = input.sp;
  std::optional<std::uint8_t> bpValue;  // the frame pointer's value for the frame being looked at
  bool bpRead = false;
  // Once one frame is doubtful, every frame found beyond it is marked doubtful too; this flag
  // carries that outward.
  bool trusted = true;
  // Keyed by entry address, so recursion and repeated callers reuse one walk.
  std::map<std::uint16_t, StackAnalysis> analyses;
  while (frames.size() < input.maxFrames) {
    Frame frame;
    frame.pc = pc;
    frame.sp = sp;
    frame.innermost = frames.empty();
    frame.trusted = trusted;
    frame.function = info.FunctionAt(pc);
    std::optional<std::uint16_t> start;
    std::uint32_t limit = 0;
    if (frame.function != nullptr) {
      start = frame.function->start;
      // end is the function's last byte, hence the + 1 for an exclusive limit.
      limit = *frame.function->end + 1u;
    } else if (input.codeLabel) {
      if (const auto label = input.codeLabel(pc)) {
        start = label->first;
        frame.label = label->second;
        // Without debug records the function's extent is not known, so the walk is bounded to
        // 0x800 bytes past the label and to the end of code. For example, a label at 0xFC00 gets
        // limit 0x10000.
        limit = std::min<std::uint32_t>(0x10000, label->first + 0x800u);
        frame.trusted = trusted = false;
        frame.doubt = "no debug information for this code; its frame is read from its instructions";
      }
    }
    if (!start) {
      frame.trusted = false;
      frame.doubt = "no function is known at " + Hex4(pc) + "; the frames above it are not known";
      frames.push_back(std::move(frame));
      break;
    }
    frame.start = *start;
    auto found = analyses.find(*start);
    if (found == analyses.end())
      found = analyses.emplace(*start, StackAnalysis::Run(*start, limit, code)).first;
    const StackAnalysis& analysis = found->second;
    const auto point = analysis.At(pc);
    // Memory is read for the frame pointer only once, for the innermost frame that uses one. Outer
    // frames get the value their callee saved (callerBp below).
    if (analysis.framePointerAddress() && !bpRead) {
      bpRead = true;
      std::uint8_t byte = 0;
      if (!memory.Read(Space::Data, *analysis.framePointerAddress(), std::span(&byte, 1)))
        bpValue = byte;
    }
    // For example, SP 0x30 at depth 3 gives entry SP 0x2D. Without a depth, a frame pointer that
    // is in place gives entry SP as bp - 1.
    if (point && point->depth)
      frame.entrySp = static_cast<std::uint8_t>(sp - *point->depth);
    else if (point && point->framePointer && bpValue)
      frame.entrySp = static_cast<std::uint8_t>(*bpValue - 1);
    // Stack locals are addressed from base: bp when the frame pointer is set up, otherwise entry
    // SP + 1.
    if (point && point->framePointer && bpValue)
      frame.base = bpValue;
    else if (frame.entrySp)
      frame.base = static_cast<std::uint8_t>(*frame.entrySp + 1);
    if (!frame.entrySp) {
      frame.trusted = false;
      frame.doubt =
          point ? "the stack depth here is not known; the frames above it are not shown"
                : "the code that leads here cannot be followed (a computed jump); the frames "
                  "above it are not shown";
      frames.push_back(std::move(frame));
      break;
    }
    const std::uint8_t entrySp = *frame.entrySp;
    // Unwinding stops at main, since nothing above it called it.
    const bool isMain = frame.function != nullptr && frame.function->name == "main";
    const bool interrupt = frame.function != nullptr && frame.function->interrupt;
    const std::uint16_t entry = *start;
    frames.push_back(frame);
    if (isMain) break;
    // The return address is pushed low byte first, so its high byte is at entry SP and its low
    // byte just below. For example, 0x02 at 0x2D and 0x40 at 0x2C give return address 0x0240.
    const auto high = readIdata(entrySp);
    const auto low = readIdata(static_cast<std::uint8_t>(entrySp - 1));
    if (!high || !low) {
      frames.back().doubt = "the stack cannot be read; the frames above are not shown";
      break;
    }
    const auto returnAddress = static_cast<std::uint16_t>(*high << 8 | *low);
    std::optional<std::uint8_t> callerBp = bpValue;
    // point is set here, because entrySp was found. If this frame saved the caller's frame
    // pointer, it lies at entry SP + 1; otherwise the caller keeps the current value.
    if (point->callerBpSaved) callerBp = readIdata(entrySp + 1u);
    // A return address follows the call that made it; anything else means the stack was misread.
    if (!interrupt) {
      const auto viaLcall = code.InstructionAt(static_cast<std::uint16_t>(returnAddress - 3));
      const auto viaAcall = code.InstructionAt(static_cast<std::uint16_t>(returnAddress - 2));
      // Both lcall (3 bytes) and acall (2 bytes) are checked, since either may have pushed this
      // return address.
      const bool called = (viaLcall && viaLcall->flow == Flow::Call && viaLcall->length == 3 &&
                           viaLcall->target == entry) ||
                          (viaAcall && viaAcall->flow == Flow::Call && viaAcall->length == 2 &&
                           viaAcall->target == entry);
      if (!called) {
        trusted = false;
        frames.back().doubt =
            "the return address " + Hex4(returnAddress) +
            " does not follow a call of this function: the frames above are a guess";
      }
    }
    pc = returnAddress;
    // The caller's SP once the return has popped the two address bytes.
    sp = static_cast<std::uint8_t>(entrySp - 2);
    bpValue = callerBp;
  }
  return frames;
}

}  // namespace vardek::debug::source
