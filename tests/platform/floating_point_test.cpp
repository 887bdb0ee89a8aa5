/*
 * Checks that platform::DefaultFloatingPoint gives the code in its scope masked exceptions and
 * rounding to nearest, then gives the host back exactly the state it had. Each test takes a
 * SavedFloatingPoint, sets up a host state through ActAsTrappingHost, opens the scope, divides by
 * zero inside it and compares a fresh reading with the host's once the scope has closed. The
 * helpers differ by processor, one set for aarch64 and one for x86.
 */
#include "platform/floating_point.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "floating_point_host.h"

#if defined(__i386__) || defined(__x86_64__) || defined(__aarch64__)
namespace {

#if defined(__aarch64__)
// 1/0: leaves its flag (a processor that traps traps unless disabled).
void DivideByZero() {
  const double one = 1, zero = 0;
  double quotient = 0;
  // Volatile keeps the division although its result is never read.
  asm volatile("fdiv %d0, %d1, %d2" : "=w"(quotient) : "w"(one), "w"(zero));
}

void ExpectLibraryDefaults(const FloatingPointState& state) {
  EXPECT_EQ(state.fpcr, 0u) << Describe(state);  // to nearest, no traps, no flushing
  EXPECT_EQ(state.fpsrFlags, 0u) << Describe(state);
}

bool FlagsRaised(const FloatingPointState& state) { return state.fpsrFlags != 0; }
#else
// 1/0 in both units: traps unless division by zero is masked, else leaves
// its flag in each.
void DivideByZero() {
  const double one = 1, zero = 0;
  double x87 = 0, sse = 0;
  // An unmasked x87 exception is delivered at the next waiting instruction, here fstpl, which also
  // pops what fldl pushed.
  asm volatile("fldl %1\n\tfdivl %2\n\tfstpl %0" : "=m"(x87) : "m"(one), "m"(zero));
  asm volatile("movsd %1, %%xmm0\n\tdivsd %2, %%xmm0\n\tmovsd %%xmm0, %0"
               : "=m"(sse)
               : "m"(one), "m"(zero)
               : "xmm0");
}

void ExpectLibraryDefaults(const FloatingPointState& state) {
  EXPECT_EQ(state.x87Control & 0x3F, 0x3F) << Describe(state);  // all masked
  EXPECT_EQ(state.x87Control & 0xC00, 0) << Describe(state);    // to nearest
  // Compares the whole register, so flush-to-zero must be off too.
  EXPECT_EQ(state.mxcsr, 0x1F80u) << Describe(state);  // all masked, to nearest, no flags
}

// In both units.
bool FlagsRaised(const FloatingPointState& state) {
  return state.x87Flags != 0 && (state.mxcsr & 0x3F) != 0;
}
#endif

TEST(DefaultFloatingPoint, RunsMaskedAndGivesTheHostItsWholeStateBack) {
  const SavedFloatingPoint saved;
  const FloatingPointState host = ActAsTrappingHost();
  // Without raised flags the last comparison could not show that flags come back.
  ASSERT_TRUE(FlagsRaised(host)) << Describe(host);
  {
    const platform::DefaultFloatingPoint library;
    ExpectLibraryDefaults(ReadFloatingPointState());
    DivideByZero();
  }
  EXPECT_EQ(ReadFloatingPointState(), host);
}

TEST(DefaultFloatingPoint, GivesTheStateBackWhenTheCallThrows) {
  const SavedFloatingPoint saved;
  const FloatingPointState host = ActAsTrappingHost();
  EXPECT_THROW(
      {
        const platform::DefaultFloatingPoint library;
        DivideByZero();
        throw std::runtime_error("the call fails");
      },
      std::runtime_error);
  // Unwinding has destroyed the scope before the exception was caught.
  EXPECT_EQ(ReadFloatingPointState(), host);
}

TEST(DefaultFloatingPoint, NestedScopesKeepTheOuterOnes) {
  const SavedFloatingPoint saved;
  const FloatingPointState host = ActAsTrappingHost();
  {
    const platform::DefaultFloatingPoint outer;
    DivideByZero();
    // Read after the division, so the state to be restored includes the flag it left.
    const FloatingPointState inOuter = ReadFloatingPointState();
    {
      const platform::DefaultFloatingPoint inner;
      ExpectLibraryDefaults(ReadFloatingPointState());
    }
    EXPECT_EQ(ReadFloatingPointState(), inOuter);
  }
  EXPECT_EQ(ReadFloatingPointState(), host);
}

}  // namespace
#endif
