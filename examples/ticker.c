/* A timer interrupt counts ticks; the main loop sends "tick N" over the serial port at every
 * eighth tick and keeps the last line in external RAM. What arrives on the serial port is
 * collected up to a line end and answered with "heard TEXT". */
#include <8051.h>
#include <stdint.h>

volatile uint8_t ticks;
uint8_t lines;
__xdata char line[8];
__xdata char heard[16];
uint8_t heard_len;

void timer0(void) __interrupt(1) {
  TH0 = 0xFC; /* about 1 ms at 12 MHz */
  TL0 = 0x18;
  ticks++;
}

static void put(char c) {
  TI = 0;
  SBUF = c;
  while (!TI) {
  }
}

void report(uint8_t n) {
  uint8_t i = 0;
  line[i++] = 't';
  line[i++] = 'i';
  line[i++] = 'c';
  line[i++] = 'k';
  line[i++] = ' ';
  line[i++] = (char)('0' + n / 10 % 10);
  line[i++] = (char)('0' + n % 10);
  line[i] = 0;
  for (i = 0; line[i] != 0; i++) put(line[i]);
  put('\n');
  lines++;
}

static void listen(void) {
  char c;
  uint8_t i;
  if (!RI) return;
  c = SBUF;
  RI = 0;
  if (c != '\n' && heard_len < sizeof heard - 1) {
    heard[heard_len++] = c;
    return;
  }
  heard[heard_len] = 0;
  for (i = 0; "heard "[i] != 0; i++) put("heard "[i]);
  for (i = 0; heard[i] != 0; i++) put(heard[i]);
  put('\n');
  heard_len = 0;
}

void main(void) {
  uint8_t seen = 0;
  SCON = 0x50; /* mode 1, 8 bits */
  TMOD = 0x21; /* timer 1 baud rate, timer 0 ticks */
  TH1 = 0xFD;
  TR1 = 1;
  TH0 = 0xFC;
  TL0 = 0x18;
  ET0 = 1;
  EA = 1;
  TR0 = 1;
  for (;;) {
    listen();
    if ((uint8_t)(ticks - seen) >= 8) {
      seen = ticks;
      report(lines);
    }
  }
}
