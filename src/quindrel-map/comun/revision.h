// What in a map file the editor reads otherwise than it looks: the findings
// `check` prints and `review` lists, each with its place and a code that
// names its kind in every language.
#ifndef QUINDREL_MAPA_REVISION_H
#define QUINDREL_MAPA_REVISION_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum class Gravedad { error, aviso, nota };

struct Hallazgo {
  std::size_t linea;
  std::size_t columna;  // from 1, in code points (bytes where the line is no UTF-8); 0 when none applies
  Gravedad gravedad;
  std::string texto;  // in the user's language
  std::string codigo;  // check's own, or a team rule's
};

// The findings a file tells at most; the rest are counted in one note.
constexpr std::size_t maximoMostrados = 100;

struct Revision {
  std::vector<Hallazgo> mostrados;  // in line and column order, the cap's note last
  std::size_t hallazgos = 0;        // all of them, the note not counted
  std::size_t errores = 0, avisos = 0;  // all of them, by severity
  std::size_t filas = 0;                // the rows the editor reads
  std::string cuenta;                   // the count line's text
};

struct Normas;

// The findings of the map file open at `fd`, `tamano` bytes long, and those
// of a team's `normas` where given, in the order found; throws a Fallo
// naming `nombre` when it cannot be read.
Revision revisarMapa(const std::string& nombre, int fd, std::uint64_t tamano, const Normas* normas = nullptr);

// Every code, with what it finds in a few words of the user's language.
struct Codigo {
  std::string codigo;
  std::string descripcion;
};
std::vector<Codigo> codigosDeHallazgo();

#endif
