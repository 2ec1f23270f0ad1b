// A three-way merge of texts, line by line, as `git merge-file` merges
// them: clean where it is clean, and where it is not, the same conflicts,
// drawn with the same markers.
#ifndef QUINDREL_MAPA_MEZCLA_H
#define QUINDREL_MAPA_MEZCLA_H

#include "diferencias.h"

#include <deque>
#include <string>
#include <string_view>
#include <vector>

// Where a piece of the merged text comes from: both sides (or the only one
// that changed it), one side of a conflict, or a conflict marker.
enum class Parte { comun, nuestra, base, suya, marca };

struct Pieza {
  std::string_view bytes;
  Parte parte;
};

struct OpcionesMezcla {
  // The names on the markers; an empty one leaves the marker bare.
  std::string nuestra = "ours", base = "base", suya = "theirs";
  std::size_t marcador = 7;  // characters a marker line begins with
  bool diff3 = false;        // show the base's lines in each conflict
};

struct Mezcla {
  std::vector<Pieza> piezas;      // the merged text, in order
  std::deque<std::string> marcas; // the markers' bytes, which the pieces point into
  std::size_t conflictos = 0;
};

// Merges what `nuestra` and `suya` each changed in `base`.
Mezcla mezclar(Tramo base, Tramo nuestra, Tramo suya, const OpcionesMezcla& opciones);

// The lines of `bytes` as git splits them: each with its LF, the last one
// without one when the bytes do not end in LF.
std::vector<std::string_view> lineasDe(std::string_view bytes);

#endif
