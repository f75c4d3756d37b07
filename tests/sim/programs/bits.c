/* Bit-addressable data: bit variables, SFR bits, carry logic and the bit jumps. */
#include <8051.h>
#include <stdint.h>

void checkpoint(void) {}

__bit flagA;
__bit flagB;
__bit flagC;
/* Byte 0x2F holds bit addresses 0x78 to 0x7F, so bit0 and bit7 are its lowest and highest bits. */
__data __at(0x2F) volatile uint8_t bitByte;
__sbit __at(0x78) bit0;
__sbit __at(0x7F) bit7;

__xdata uint8_t results[32];

/* P is the PSW parity flag, set when ACC holds an odd number of ones. */
static uint8_t parityOf(uint8_t x) {
  ACC = x;
  return P ? 1 : 0;
}

void main(void) {
  uint8_t i;
  uint8_t n = 0;
  flagA = 1;
  flagB = 0;
  flagC = flagA ^ flagB;
  results[n++] = flagC;
  results[n++] = flagA & flagB;
  results[n++] = flagA | flagB;
  results[n++] = !flagA;
  checkpoint();

  /* 0x81 with bit0 cleared is 0x80, and toggling bit7 then gives 0x00. */
  bitByte = 0x81;
  bit0 = 0;
  results[n++] = bitByte;
  bit7 = !bit7;
  results[n++] = bitByte;
  for (i = 0; i < 8; i++) results[n++] = parityOf((uint8_t)(i * 37));
  P1_0 = 0;
  P1_7 = 0;
  P1_3 = !P1_3;
  results[n++] = P1;
  checkpoint();

  for (i = 0; i < 16; i++) {
    F0 = (i & 1);
    if (F0 && (i & 2)) results[n] ^= 0x01;
    if (!F0 || (i & 4)) results[n] ^= 0x02;
    if (F0 != ((i & 8) != 0)) results[n] ^= 0x04;
  }
  n++;
  checkpoint();
}
