/* Timers 0 and 1 in their four modes with interrupts, counter and gate modes, and the two
 * interrupt priority levels. A log in external RAM records the order of the handlers. */
#include <8051.h>
#include <stdint.h>

void checkpoint(void) {}

volatile uint8_t timer0Count;
volatile uint8_t timer1Count;
volatile uint8_t reload0High;
volatile uint8_t nesting;
__xdata volatile uint8_t log[96];
volatile uint8_t logIndex;

static void record(uint8_t entry) {
  if (logIndex < sizeof log) log[logIndex++] = entry;
}

void timer0Handler(void) __interrupt(1) {
  uint8_t spin;
  timer0Count++;
  nesting++;
  record((uint8_t)(0x10 | nesting));
  if (reload0High) {
    TH0 = reload0High;
    TL0 = 0;
  }
  for (spin = 0; spin < 40; spin++) __asm__("nop"); /* long enough for timer 1 to cut in */
  nesting--;
}

void external0Handler(void) __interrupt(0) { record(0x30); }

void timer1Handler(void) __interrupt(3) {
  timer1Count++;
  record((uint8_t)(0x20 | nesting));
}

static void resetCounts(void) {
  timer0Count = 0;
  timer1Count = 0;
  TF0 = 0;
  TF1 = 0;
}

void main(void) {
  EA = 1;

  /* Mode 1, reloaded by the handler. */
  TMOD = 0x01;
  reload0High = 0xFE;
  TH0 = 0xFF;
  TL0 = 0x80;
  ET0 = 1;
  TR0 = 1;
  while (timer0Count < 4) {
  }
  TR0 = 0;
  checkpoint();

  /* Mode 2, auto-reload. */
  resetCounts();
  reload0High = 0;
  TMOD = 0x02;
  TH0 = 0x40;
  TL0 = 0xF0;
  TR0 = 1;
  while (timer0Count < 6) {
  }
  TR0 = 0;
  checkpoint();

  /* Mode 0, 13 bits. */
  resetCounts();
  TMOD = 0x00;
  TH0 = 0xFE;
  TL0 = 0x10;
  TR0 = 1;
  while (timer0Count < 2) {
  }
  TR0 = 0;
  checkpoint();

  /* Mode 3: TL0 under TR0 raises TF0, TH0 under TR1 raises TF1; timer 1 has high priority and
   * interrupts the long timer 0 handler. Timer 1 itself is in mode 3 too, which holds it. */
  resetCounts();
  TL1 = 0x5A;
  TMOD = 0x33;
  TL0 = 0xC0;
  TH0 = 0xE0;
  PT1 = 1;
  ET1 = 1;
  TR0 = 1;
  TR1 = 1;
  while (timer0Count < 3 || timer1Count < 6) {
  }
  TR0 = 0;
  TR1 = 0;
  checkpoint();

  /* Timer 1 in mode 2 at high priority cuts into the long handler of timer 0 in mode 1 at low
   * priority. */
  resetCounts();
  TMOD = 0x21;
  TH1 = 0x20;
  TL1 = 0x20;
  reload0High = 0xFE;
  TH0 = 0xFF;
  TL0 = 0x00;
  TR1 = 1;
  TR0 = 1;
  while (timer0Count < 3) {
  }
  TR0 = 0;
  TR1 = 0;
  ET1 = 0;
  PT1 = 0;
  checkpoint();

  /* Counter mode: timer 0 counts falling edges of T0; gate mode: timer 1 runs only while INT1 is
   * high (edge-triggered, so the falling edge leaves IE1 set). */
  ET0 = 0;
  TMOD = 0x95;
  TH0 = 0;
  TL0 = 0;
  TH1 = 0;
  TL1 = 0;
  TR0 = 1;
  TR1 = 1;
  for (timer0Count = 0; timer0Count < 5; timer0Count++) {
    T0 = 0;
    T0 = 1;
  }
  IT1 = 1;
  INT1 = 0;
  for (timer0Count = 0; timer0Count < 5; timer0Count++) __asm__("nop");
  INT1 = 1;
  TR0 = 0;
  TR1 = 0;
  checkpoint();

  /* External interrupt 0, edge-triggered, from the P3.2 latch. */
  IT0 = 1;
  EX0 = 1;
  INT0 = 0;
  INT0 = 1;
  INT0 = 0;
  INT0 = 1;
  EX0 = 0;
  checkpoint();
}
