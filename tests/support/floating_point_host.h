// A host that unmasks floating-point exceptions for its whole process, as
// some do, on x86 and Arm64: what it sets, and what it reads back after
// calling the library. Its state counts whole: the control words and the
// sticky status flags (x87 and SSE; FPCR and FPSR), which the library must
// give back as they were.
#pragma once

#include <cstdint>
#include <cstdio>
#include <ostream>
#include <string>

#if defined(__i386__) || defined(__x86_64__)

struct FloatingPointState {
  std::uint16_t x87Control = 0;
  std::uint16_t x87Flags = 0;  // the status word's exception flags
  std::uint32_t mxcsr = 0;     // controls and flags
  bool operator==(const FloatingPointState&) const = default;
};

inline FloatingPointState ReadFloatingPointState() {
  FloatingPointState state;
  std::uint16_t status = 0;
  asm volatile("fnstcw %0" : "=m"(state.x87Control));
  asm volatile("fnstsw %0" : "=m"(status));
  asm volatile("stmxcsr %0" : "=m"(state.mxcsr));
  state.x87Flags = static_cast<std::uint16_t>(status & 0x3F);
  return state;
}

inline std::string Describe(const FloatingPointState& state) {
  char text[64];
  std::snprintf(text, sizeof text, "x87 0x%04x flags 0x%02x, MXCSR 0x%08x",
                unsigned{state.x87Control}, unsigned{state.x87Flags},
                static_cast<unsigned>(state.mxcsr));
  return text;
}

// The state without its status flags: the control words alone, for a
// host that makes system calls of its own between (the x64 calling
// convention leaves the flags volatile, and Wine's window calls clear the
// x87 ones).
inline FloatingPointState ControlsOnly(FloatingPointState state) {
  state.x87Flags = 0;
  state.mxcsr &= ~0x3Fu;
  return state;
}


// Unmasks invalid operation, division by zero and overflow in x87 and SSE:
// any of them now traps (SIGFPE, STATUS_FLOAT_INVALID_OPERATION and the
// like). Pending flags are cleared first, so that none traps at once; then
// the inexact flag, which stays masked, is raised in both, as a host's own
// arithmetic leaves it. Returns the state set.
inline FloatingPointState ActAsTrappingHost() {
  constexpr std::uint16_t kX87Traps = 0x01 | 0x04 | 0x08;     // IM, ZM, OM
  constexpr std::uint32_t kSseTraps = 0x080 | 0x200 | 0x400;  // IM, ZM, OM
  constexpr std::uint32_t kInexact = 0x20;                    // PE, both units
  FloatingPointState state = ReadFloatingPointState();
  const auto control = static_cast<std::uint16_t>(state.x87Control & ~kX87Traps);
  const std::uint32_t mxcsr = (state.mxcsr & ~kSseTraps & ~0x3Fu) | kInexact;
  asm volatile("fnclex");
  asm volatile("fldcw %0" : : "m"(control));
  asm volatile("ldmxcsr %0" : : "m"(mxcsr));
  // 1/3 in x87 leaves the inexact flag in its status word.
  const double one = 1, three = 3;
  double third = 0;
  asm volatile("fldl %1\n\tfdivl %2\n\tfstpl %0" : "=m"(third) : "m"(one), "m"(three));
  return ReadFloatingPointState();
}

// The whole floating-point environment, as it was, back at the end of a
// scope (a test's host state must not leak into the next test).
class SavedFloatingPoint {
 public:
  SavedFloatingPoint() {
    asm volatile("fnstenv %0" : "=m"(x87_));
    asm volatile("fldenv %0" : : "m"(x87_));  // fnstenv masked everything
    asm volatile("stmxcsr %0" : "=m"(mxcsr_));
  }
  ~SavedFloatingPoint() {
    asm volatile("fnclex");
    asm volatile("ldmxcsr %0" : : "m"(mxcsr_));
    asm volatile("fldenv %0" : : "m"(x87_));
  }
  SavedFloatingPoint(const SavedFloatingPoint&) = delete;
  SavedFloatingPoint& operator=(const SavedFloatingPoint&) = delete;

 private:
  std::uint8_t x87_[28];
  std::uint32_t mxcsr_ = 0;
};

#elif defined(__aarch64__)

struct FloatingPointState {
  std::uint64_t fpcr = 0;
  std::uint64_t fpsrFlags = 0;  // FPSR's cumulative exception flags
  bool operator==(const FloatingPointState&) const = default;
};

inline constexpr std::uint64_t kFpsrFlags = 0x9F;  // IDC and IXC..IOC

inline FloatingPointState ReadFloatingPointState() {
  FloatingPointState state;
  std::uint64_t fpsr = 0;
  asm volatile("mrs %0, fpcr" : "=r"(state.fpcr));
  asm volatile("mrs %0, fpsr" : "=r"(fpsr));
  state.fpsrFlags = fpsr & kFpsrFlags;
  return state;
}

inline std::string Describe(const FloatingPointState& state) {
  char text[64];
  std::snprintf(text, sizeof text, "FPCR 0x%08llx, FPSR flags 0x%02llx",
                static_cast<unsigned long long>(state.fpcr),
                static_cast<unsigned long long>(state.fpsrFlags));
  return text;
}

// The state without its status flags (see the x86 form).
inline FloatingPointState ControlsOnly(FloatingPointState state) {
  state.fpsrFlags = 0;
  return state;
}

// Enables the invalid operation, division by zero and overflow traps (a
// processor that cannot trap, as most Arm64 cores and qemu, keeps those
// bits zero), rounds toward zero and flushes denormals to zero, as a host
// may set for its own arithmetic; the inexact flag is raised. Returns the
// state set.
inline FloatingPointState ActAsTrappingHost() {
  constexpr std::uint64_t kTraps = (1u << 8) | (1u << 9) | (1u << 10);  // IOE, DZE, OFE
  constexpr std::uint64_t kTowardZero = 3u << 22;                      // RMode
  constexpr std::uint64_t kFlushToZero = 1u << 24;                     // FZ
  constexpr std::uint64_t kInexact = 1u << 4;                          // IXC
  std::uint64_t fpcr = 0;
  asm volatile("mrs %0, fpcr" : "=r"(fpcr));
  fpcr |= kTraps | kTowardZero | kFlushToZero;
  asm volatile("msr fpsr, %0" : : "r"(kInexact));
  asm volatile("msr fpcr, %0" : : "r"(fpcr));
  return ReadFloatingPointState();
}

// The whole floating-point environment, as it was, back at the end of a
// scope.
class SavedFloatingPoint {
 public:
  SavedFloatingPoint() {
    asm volatile("mrs %0, fpcr" : "=r"(fpcr_));
    asm volatile("mrs %0, fpsr" : "=r"(fpsr_));
  }
  ~SavedFloatingPoint() {
    asm volatile("msr fpsr, %0" : : "r"(fpsr_));
    asm volatile("msr fpcr, %0" : : "r"(fpcr_));
  }
  SavedFloatingPoint(const SavedFloatingPoint&) = delete;
  SavedFloatingPoint& operator=(const SavedFloatingPoint&) = delete;

 private:
  std::uint64_t fpcr_ = 0;
  std::uint64_t fpsr_ = 0;
};

#endif

#if defined(__i386__) || defined(__x86_64__) || defined(__aarch64__)
// How GoogleTest shows a state.
inline void PrintTo(const FloatingPointState& state, std::ostream* out) { *out << Describe(state); }
#endif
