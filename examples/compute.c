/* Computes into RAM: the first Fibonacci numbers into internal RAM, their squares into
 * external RAM, and a checksum over both. A debugger can stop at done() and compare. */
#include <stdint.h>

#define COUNT 12

uint8_t fib[COUNT];                /* internal RAM */
__xdata uint16_t squares[COUNT];   /* external RAM */
uint16_t checksum;
uint8_t rounds;

static uint8_t fibonacci(uint8_t n) {
  uint8_t a = 0, b = 1, next;
  while (n--) {
    next = (uint8_t)(a + b);
    a = b;
    b = next;
  }
  return a;
}

void done(void) {}

void compute(void) {
  uint8_t i;
  checksum = 0;
  for (i = 0; i < COUNT; i++) {
    fib[i] = fibonacci(i);
    squares[i] = (uint16_t)fib[i] * fib[i];
    checksum += fib[i] + squares[i];
  }
  rounds++;
}

void main(void) {
  for (;;) {
    compute();
    done();
  }
}
