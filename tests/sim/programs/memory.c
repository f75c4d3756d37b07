/* Every memory space and the instructions that reach it: code tables (MOVC), external RAM by
 * DPTR and paged by P2 (MOVX), indirect upper internal RAM, and direct SFR access. */
#include <8051.h>
#include <stdint.h>
#include <string.h>

void checkpoint(void) {}

static __code const uint8_t squares[16] = {0,  1,  4,   9,   16,  25,  36,  49,
                                           64, 81, 100, 121, 144, 169, 196, 225};
static __code const char text[] = "Vardek target model";

__xdata uint8_t copied[32];
__xdata uint8_t __at(0x8000) high[64];
__xdata uint16_t checksum;
__pdata uint8_t paged[16];
__idata uint8_t upper[24];
__data uint8_t lower[8];

void main(void) {
  uint8_t i;
  uint16_t sum = 0;
  for (i = 0; i < 16; i++) copied[i] = squares[i];
  memcpy(copied + 16, text, 16);
  checkpoint();

  for (i = 0; i < 64; i++) high[i] = (uint8_t)(i * 3 + 1);
  for (i = 0; i < 64; i++) sum += high[63 - i] * (uint16_t)(i + 1);
  checksum = sum;
  for (i = 0; i < 16; i++) paged[i] = (uint8_t)(0xF0 - i);
  checkpoint();

  for (i = 0; i < sizeof upper; i++) upper[i] = (uint8_t)(paged[i & 15] + i);
  for (i = 0; i < sizeof lower; i++) lower[i] = upper[i * 3];
  P1 = lower[2];
  B = lower[3];
  checkpoint();
}
