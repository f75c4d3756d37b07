/* A long, mixed workload for the simulator speed comparison: bitwise CRC-16 over external RAM, a
 * sieve of primes, an insertion sort and 32-bit arithmetic, round after round. */
#include <stdint.h>

#define ROUNDS 24

__xdata uint8_t buffer[1024];
__xdata uint8_t composite[2048];
__xdata uint16_t crcs[ROUNDS];
__xdata uint16_t primeCounts[ROUNDS];
__xdata uint32_t sums[ROUNDS];

void done(void) {}

static uint16_t crc16(const __xdata uint8_t* data, uint16_t length) {
  uint16_t crc = 0;
  while (length--) {
    uint8_t bit;
    crc ^= (uint16_t)*data++ << 8;
    /* Bitwise CRC with polynomial 0x1021, most significant bit first, starting from 0: each byte
       is XORed into the high byte, then shifted out one bit at a time. */
    for (bit = 0; bit < 8; bit++) crc = (crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1;
  }
  return crc;
}

static uint16_t countPrimes(void) {
  uint16_t i, j, count = 0;
  for (i = 0; i < sizeof composite; i++) composite[i] = 0;
  for (i = 2; i < sizeof composite; i++) {
    if (composite[i]) continue;
    count++;
    /* Marking starts at 2i, so every index still unmarked when reached is prime and count ends as
       the number of primes below 2048. */
    for (j = i + i; j < sizeof composite; j += i) composite[j] = 1;
  }
  return count;
}

static void sortFirst(uint8_t n) {
  uint8_t i, j, value;
  for (i = 1; i < n; i++) {
    value = buffer[i];
    for (j = i; j > 0 && buffer[j - 1] > value; j--) buffer[j] = buffer[j - 1];
    buffer[j] = value;
  }
}

void main(void) {
  uint8_t round;
  uint16_t i, seed = 1;
  for (round = 0; round < ROUNDS; round++) {
    for (i = 0; i < sizeof buffer; i++) {
      seed = seed * 25173u + 13849u;
      /* Only the high byte of the 16-bit linear congruential seed is kept, as its low bits repeat
         with short periods. */
      buffer[i] = (uint8_t)(seed >> 8);
    }
    crcs[round] = crc16(buffer, sizeof buffer);
    primeCounts[round] = countPrimes();
    sortFirst(200);
    /* The product fits in 32 bits (65535 × 40503 is about 2.65e9); round 0 adds sums[0] itself,
       later rounds add the previous round's sum. */
    sums[round] = (uint32_t)crcs[round] * 40503ul / (round + 3) + sums[round ? round - 1 : 0];
  }
  done();
  for (;;) {
  }
}
