/* The program of the driver's end-to-end runs: it fills a table in external RAM, hands a
 * known value to mark(), then ticks a counter in internal RAM until it is stopped. */
#include <stdint.h>

volatile uint8_t counter;
uint8_t seen;
__xdata uint8_t table[8];

void mark(uint8_t value) { seen = value; }

void tick(void) { counter++; }

void main(void) {
  uint8_t i;
  for (i = 0; i < 8; i++) table[i] = (uint8_t)(i * 3 + 1);
  mark(0x5A);
  for (;;) tick();
}
