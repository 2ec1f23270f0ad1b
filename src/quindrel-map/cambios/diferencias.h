// The changes between two texts, line by line, found as git's line diff
// finds them (Myers' O(ND) search from both ends, git's shortcuts when a
// search grows costly, its sliding of changed groups) or, asked for the
// fewest, as `diff --minimal` counts them. A line is its bytes with its line
// end, so a last line without one differs from the same line with one.
#ifndef QUINDREL_MAPA_DIFERENCIAS_H
#define QUINDREL_MAPA_DIFERENCIAS_H

#include <cstddef>
#include <string_view>
#include <vector>

// Lines `desde` to `desde + cuantas` of one text.
struct Tramo {
  const std::string_view* lineas;
  std::size_t cuantas;
};

// Lines [a, a + enA) of the first text become lines [b, b + enB) of the
// second; the lines between two changes are the same in both.
struct Cambio {
  std::size_t a, enA, b, enB;
};

// The changes that turn `uno` into `otro`, in order. `minimas`: the fewest
// lines removed and added there are; otherwise git's default, which may
// give up a little of that on costly inputs to stay fast.
std::vector<Cambio> diferencias(Tramo uno, Tramo otro, bool minimas);

#endif
