/* Samples four sensor channels into a table in external RAM while a fast timer interrupt
 * counts ticks. It keeps a variable of every kind a C program for the chip has, for the
 * source-level debugger to show: signed and unsigned integers of each size, a float, bits,
 * a struct, a union, bit-fields, arrays and pointers in every memory space, locals that SDCC
 * overlays, a reentrant function with its locals on the stack, and file-scope statics. */
#include <8051.h>
#include <stdint.h>

struct sample { /* one reading as the table keeps it */
  int16_t value;
  uint8_t channel;
  char unit[4];
};

union raw { /* the same two bytes seen two ways */
  uint16_t word;
  uint8_t bytes[2];
};

struct status {
  uint8_t ready : 1;
  uint8_t mode : 3;
};

volatile uint8_t ticks; /* counted by the timer interrupt */
__bit overflow;         /* set by the interrupt when ticks wraps */
int8_t offset = -3;
int16_t minimum = -5;
uint32_t total;
int32_t balance = -100000;
float average = 1.5;
__xdata struct sample table[4];
__xdata char name[8] = "probe";
__idata uint8_t history[4];
__code uint8_t gains[3] = {2, 3, 5};
__pdata uint8_t pages;
union raw last;
struct status state;
struct sample *latest;             /* generic: the space is in its third byte */
__xdata struct sample *cursor;     /* into external RAM only */
__code uint8_t *gain;              /* into code memory only */
static uint16_t rounds;            /* file-scope static */

void timer0(void) __interrupt(1) {
  ticks++;
  if (ticks == 0) overflow = 1;
}

static int16_t scale(int16_t raw, int8_t by) {
  int16_t result = raw * by;
  return result + offset;
}

int16_t sum_down(int16_t n, int8_t step) __reentrant {
  int16_t parts[2];
  parts[0] = n;
  parts[1] = step;
  if (n <= 0) return 0;
  return parts[0] + sum_down(n - parts[1], step);
}

float mean(void) {
  uint8_t i;
  int32_t sum = 0;
  for (i = 0; i < 4; i++) sum += table[i].value;
  return (float)sum / 4;
}

void wait_tick(void) {
  uint8_t seen = ticks;
  while (ticks == seen) {
  }
}

void record(uint8_t channel, int16_t value) {
  __xdata struct sample *slot = &table[channel & 3];
  slot->value = scale(value, gains[channel % 3]);
  slot->channel = channel;
  slot->unit[0] = 'm';
  slot->unit[1] = 'V';
  slot->unit[2] = 0;
  latest = (struct sample *)slot;
  cursor = slot;
  last.word = (uint16_t)value;
  history[channel & 3] = (uint8_t)value;
  total += (uint16_t)value;
  pages++;
}

void checkpoint(void) {}

void main(void) {
  uint8_t channel = 0;
  TMOD = 0x02; /* timer 0 reloads itself: a tick every 100 cycles */
  TH0 = 0x9C;
  TL0 = 0x9C;
  ET0 = 1;
  EA = 1;
  TR0 = 1;
  gain = gains;
  for (;;) {
    record(channel, 100 + channel);
    state.ready = 1;
    state.mode = channel & 7;
    average = mean();
    balance += sum_down(3, 1);
    wait_tick();
    rounds++;
    channel++;
    checkpoint();
  }
}
