/* Rotations written as (x << a) | (x >> (32 - a)): the operand stays what it was for its later
   uses, whether it is a parameter, a register local, a global, an element or an expression,
   and whichever side of the | the left shift stands on. Built by the host's gcc as well: both
   must print the same lines. */
void put(unsigned x);

unsigned g = 0x9E3779B9u;
unsigned arr[3] = {0x01234567u, 0x89ABCDEFu, 0xF00DFACEu};

#define ROTR(x, n) (((x) >> (n)) | ((x) << (32 - (n))))

unsigned two_rotations(unsigned x) { return (x << 26 | x >> 6) ^ (x << 21 | x >> 11) ^ x; }
unsigned shifted_first(unsigned x) { return (x >> 7 | x << 25) + (x >> 18 | x << 14) + x; }
unsigned by_one(unsigned x, unsigned y) { return (x << 1 | x >> 31) - (x << 31 | x >> 1) + x * y; }
unsigned after_use(unsigned x) {
  unsigned r = x << 8 | x >> 24;
  return r ^ x ^ (x << 16 | x >> 16);
}
unsigned local_kept(unsigned a, unsigned b) {
  unsigned x = a + b, s = 0;
  int i;
  for (i = 0; i < 4; i++) {
    s += (x << 5 | x >> 27) ^ x;
    x = x * 3 + 1;
  }
  return s + x;
}
unsigned in_place(unsigned x) {
  x = x << 3 | x >> 29;
  x ^= x << 13 | x >> 19;
  return x;
}
unsigned global_and_elements(int i) {
  unsigned t = (g << 12 | g >> 20) ^ g;
  unsigned u = (arr[i] >> 4 | arr[i] << 28) + arr[i];
  return t ^ u ^ ROTR(arr[i] + g, 9) ^ (arr[i] + g);
}
int signed_operand(int x) { return (int)(((unsigned)x << 4) | ((unsigned)x >> 28)) + x; }

/* the message schedule and compression of one SHA-256 block */
static const unsigned k[16] = {
    0x428a2f98u, 0x71374491u, 0xb5c0fbcfu, 0xe9b5dba5u, 0x3956c25bu, 0x59f111f1u,
    0x923f82a4u, 0xab1c5ed5u, 0xd807aa98u, 0x12835b01u, 0x243185beu, 0x550c7dc3u,
    0x72be5d74u, 0x80deb1feu, 0x9bdc06a7u, 0xc19bf174u};
unsigned sha_round(unsigned *h, const unsigned *w) {
  unsigned a = h[0], b = h[1], c = h[2], d = h[3], e = h[4], f = h[5], gg = h[6], hh = h[7];
  int i;
  for (i = 0; i < 16; i++) {
    unsigned s1 = ROTR(e, 6) ^ ROTR(e, 11) ^ ROTR(e, 25);
    unsigned ch = (e & f) ^ (~e & gg);
    unsigned t1 = hh + s1 + ch + k[i] + w[i];
    unsigned s0 = ROTR(a, 2) ^ ROTR(a, 13) ^ ROTR(a, 22);
    unsigned maj = (a & b) ^ (a & c) ^ (b & c);
    unsigned t2 = s0 + maj;
    hh = gg; gg = f; f = e; e = d + t1; d = c; c = b; b = a; a = t1 + t2;
  }
  return a ^ b ^ c ^ d ^ e ^ f ^ gg ^ hh;
}

int main(void) {
  unsigned h[8] = {0x6a09e667u, 0xbb67ae85u, 0x3c6ef372u, 0xa54ff53au,
                   0x510e527fu, 0x9b05688cu, 0x1f83d9abu, 0x5be0cd19u};
  unsigned w[16];
  int i;
  for (i = 0; i < 16; i++) w[i] = 0x61626380u * (unsigned)(i + 1) ^ (unsigned)i;
  put(two_rotations(0x510e527fu));
  put(shifted_first(0xDEADBEEFu));
  put(by_one(0x80000001u, 3));
  put(after_use(0x12345678u));
  put(local_kept(0x1000u, 0x234u));
  put(in_place(0xC0000005u));
  put(global_and_elements(0) ^ global_and_elements(2));
  put((unsigned)signed_operand(-5));
  put(sha_round(h, w));
  return 0;
}
