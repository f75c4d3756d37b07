/* Calls of every kind: recursion on the stack, calls through function pointers, switch jump
 * tables, and the 16- and 32-bit and float arithmetic of SDCC's library (long chains of ADDC,
 * SUBB, RLC, MUL and DIV). */
#include <stdint.h>

void checkpoint(void) {}

/* __reentrant keeps n on the stack, so each recursion level has its own copy. fibonacci(12) is
   144. */
static uint16_t fibonacci(uint8_t n) __reentrant {
  return n < 2 ? n : fibonacci(n - 1) + fibonacci(n - 2);
}

static uint8_t twice(uint8_t x) { return (uint8_t)(x * 2); }
static uint8_t square(uint8_t x) { return (uint8_t)(x * x); }
static uint8_t negate(uint8_t x) { return (uint8_t)-x; }

typedef uint8_t (*Unary)(uint8_t);
/* Called with 7, 8 and 9: twice gives 14, square gives 64 and negate gives 247. */
static Unary const operations[] = {twice, square, negate};

static uint8_t classify(uint8_t x) {
  /* Eight consecutive cases from 0. The caller passes 0 to 9, so 8 and 9 take the default, 99. */
  switch (x) {
    case 0: return 11;
    case 1: return 22;
    case 2: return 33;
    case 3: return 44;
    case 4: return 55;
    case 5: return 66;
    case 6: return 77;
    case 7: return 88;
    default: return 99;
  }
}

__xdata uint32_t longs[16];
__xdata int32_t signedLongs[8];
__xdata uint16_t words[8];
__xdata float floats[6];
__xdata uint8_t bytes[16];

void main(void) {
  uint8_t i;
  words[0] = fibonacci(12);
  checkpoint();

  for (i = 0; i < 3; i++) bytes[i] = operations[i]((uint8_t)(7 + i));
  for (i = 0; i < 10; i++) bytes[3 + i] = classify(i);
  checkpoint();

  longs[0] = 123456789UL / 1234;
  longs[1] = 123456789UL % 1234;
  longs[2] = 0xDEADBEEFUL * 31;
  longs[3] = longs[2] + 0x80000001UL;
  longs[4] = 0x80000000UL >> 7;
  longs[5] = 0x12345678UL << 4;
  /* + binds tighter than ^, so each entry is longs[i] ^ ((longs[i] >> 3) + i). For i of 6 or more,
     it reads entries this same loop wrote. */
  for (i = 0; i < 10; i++) longs[6 + i] = longs[i] ^ (longs[i] >> 3) + i;
  signedLongs[0] = -123456L / 789;
  signedLongs[1] = -123456L % 789;
  signedLongs[2] = -5L * 70000L;
  signedLongs[3] = (int32_t)0x80000000UL >> 9;
  signedLongs[4] = signedLongs[0] < signedLongs[1];
  /* 60000 / 7 is 8571 with remainder 3. */
  words[1] = 60000u / 7;
  words[2] = 60000u % 7;
  words[3] = (uint16_t)(words[1] * 300u);
  words[4] = (uint16_t)((int16_t)-300 / 7);
  checkpoint();

  floats[0] = 3.5f * 2.25f;
  floats[1] = 1.0f / 3.0f;
  floats[2] = floats[0] - floats[1];
  floats[3] = (float)longs[0];
  floats[4] = floats[3] / -7.0f;
  longs[15] = (uint32_t)(floats[2] * 1000.0f);
  checkpoint();
}
