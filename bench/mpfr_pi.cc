// A peer for the whole-run benchmark: pi to a given number of decimal places by the
// multiprecision library's own constant, written in decimal to a file, as a pi program's run
// would end. Usage: mpfr_pi PLACES FILE
#include <mpfr.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: mpfr_pi PLACES FILE\n");
    return 2;
  }
  const long places = std::strtol(argv[1], nullptr, 10);
  if (places < 1) return 2;
  // The bits of the places, and a few more so that the last place printed is right.
  const auto bits =
      static_cast<mpfr_prec_t>(std::ceil(static_cast<double>(places) * 3.3219280948873623)) + 64;
  mpfr_t pi;
  mpfr_init2(pi, bits);
  mpfr_const_pi(pi, MPFR_RNDN);
  std::FILE* file = std::fopen(argv[2], "w");
  if (file == nullptr) return 1;
  // "3." and the places: places + 1 significant digits.
  const bool written =
      mpfr_out_str(file, 10, static_cast<std::size_t>(places) + 1, pi, MPFR_RNDN) > 0;
  const bool closed = std::fclose(file) == 0;
  mpfr_clear(pi);
  mpfr_free_cache();
  return written && closed ? 0 : 1;
}
