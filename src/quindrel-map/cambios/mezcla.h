// A three-way merge of texts, line by line, as `git merge-file` merges
// them: clean where it is clean, and where it is not, the same conflicts,
// drawn with the same markers.
#ifndef QUINDREL_MAPA_MEZCLA_H
#define QUINDREL_MAPA_MEZCLA_H

#include "diferencias.h"

#include <memory>
#include <string>
#include <string_view>

struct OpcionesMezcla {
  // The names on the markers; an empty one leaves a blank after the marker,
  // as git writes it.
  std::string nuestra = "ours", base = "base", suya = "theirs";
  std::size_t marcador = 7;  // characters a marker line begins with, at most 65535
  // How a conflict is drawn: ours and theirs, or with the base's lines too,
  // as git's merge.conflictStyle merge, diff3 and zdiff3 draw it.
  enum class Estilo { merge, diff3, zdiff3 } estilo = Estilo::merge;
  // How each conflict is settled, as git merge-file's --ours, --theirs and
  // --union settle it: with markers, or taking our lines, their lines, or
  // both, ours first.
  enum class Favor { ninguno, nuestra, suya, ambas } favor = Favor::ninguno;
};

struct Mezcla {
  std::string_view texto;  // the merged text
  bool conflictos = false;
  std::shared_ptr<void> dueno;  // holds the bytes `texto` points into
};

// Whether git takes `texto` for binary, and will not merge it: a NUL byte
// in its first 8000 bytes.
inline bool binario(std::string_view texto) { return texto.substr(0, 8000).find('\0') != std::string_view::npos; }

// Merges what `nuestra` and `suya` each changed in `base`; none of them
// binary, each at most mayorTexto bytes. The same whatever the locale.
Mezcla mezclar(std::string_view base, std::string_view nuestra, std::string_view suya, const OpcionesMezcla& opciones);

#endif
