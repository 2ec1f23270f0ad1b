// The changes between two texts, line by line, as git diff finds them
// (with its shortcuts when a search grows costly) or, asked for the fewest,
// as `diff --minimal` counts them. A line ends at an LF and holds it, so a
// last line without one differs from the same line with one.
#ifndef QUINDREL_MAPA_DIFERENCIAS_H
#define QUINDREL_MAPA_DIFERENCIAS_H

#include <cstddef>
#include <string_view>
#include <vector>

// Lines [a, a + enA) of the first text become lines [b, b + enB) of the
// second; the lines between two changes are the same in both.
struct Cambio {
  std::size_t a, enA, b, enB;
};

// The most bytes a text may hold to be compared or merged: git and libgit2
// take a larger one for binary, and show no lines of it.
constexpr std::size_t mayorTexto = std::size_t{1023} << 20;

// The changes that turn `uno` into `otro`, in order; each text at most
// mayorTexto bytes, NUL bytes compared as any other.

// git's default, through libgit2, which may give up a little of the fewest
// on costly inputs to stay fast.
std::vector<Cambio> diferenciasDeGit(std::string_view uno, std::string_view otro);

// The fewest lines removed and added there are, however long that takes
// (minimas.cxx, without libgit2: git's engine holds much more memory for it).
std::vector<Cambio> diferenciasMinimas(std::string_view uno, std::string_view otro);

inline std::vector<Cambio> diferencias(std::string_view uno, std::string_view otro, bool minimas) {
  return minimas ? diferenciasMinimas(uno, otro) : diferenciasDeGit(uno, otro);
}

#endif
