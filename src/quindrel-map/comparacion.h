// What diff and review share: the changes between two circuits' rows as
// hunks, as diff -u groups them, counted, and drawn side by side.
#ifndef QUINDREL_MAPA_COMPARACION_H
#define QUINDREL_MAPA_COMPARACION_H

#include "cambios/diferencias.h"
#include "comun/filas.h"
#include "comun/salida.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

// The rows of a circuit as one text to compare; throws naming `nombre` when
// it is larger than git compares.
std::string_view comparable(const Filas& filas, const std::string& nombre);

// Changes [primero, ultimo] shown together, with rows [a0, a1) of the old
// circuit and [b0, b1) of the new one.
struct Bloque {
  std::size_t primero, ultimo, a0, a1, b0, b1;
};

// The rows of context -U asks for: 3 when not given; throws on what is no
// whole number.
std::size_t filasDeContexto(const std::string& pedido);

// Changes closer than twice the context share a hunk, as in diff -u.
std::vector<Bloque> bloques(const std::vector<Cambio>& cambios, std::size_t filasViejas, std::size_t contexto);

// Rows removed, added and changed: a change's rows paired old with new are
// changed ones, as the picture shows them.
struct Cuentas {
  std::size_t quitadas = 0, anadidas = 0, cambiadas = 0;
};
Cuentas contarCambios(const std::vector<Cambio>& cambios);

// One line of a change shown side by side: a row both sides keep, one
// removed, added or changed, one of a block of rows moved (removed here,
// added there, the same rows), or the gap between two hunks.
enum class Tipo { igual, quitada, anadida, cambiada, movidaDesde, movidaHacia, hueco };
struct Renglon {
  Tipo tipo;
  std::size_t viejo, nuevo;  // row indices, when the side has the row
};
// A block of at least this many rows removed whole in one place and added
// whole in another is shown as moved.
constexpr std::size_t filasDeMovida = 3;
std::vector<Renglon> renglones(const Filas& viejo, const Filas& nuevo, const std::vector<Cambio>& cambios,
                               const std::vector<Bloque>& hechos);

// Each hunk as diff -u writes it, from the lines of each side (each with
// its LF, but maybe the last), handed to `escribir` a piece at a time; a
// last line with no LF is marked so. With `color`, in git's colours.
void escribirBloques(const Lineas& a, const Lineas& b,
                     const std::vector<Cambio>& cambios, const std::vector<Bloque>& hechos,
                     const std::function<void(std::string_view)>& escribir, bool color = false);

// The picture of each hunk's rows side by side, old on the left and new on
// the right, numbered in the outer margins and marked between them: the
// function returned adds its PNG's bytes to the Trozos it is given, reading
// `viejo` and `nuevo`, which must outlive it. The hunks are those of
// `contexto` rows around each change among `filasViejas`. Throws at once
// when the picture would be taller than PNG readers take (`dibujo` names
// it), saying what -U would fit, if any.
std::function<void(Trozos&)> dibujoDeCambios(const std::string& dibujo, const Filas& viejo, const Filas& nuevo,
                                              const std::vector<Cambio>& cambios, std::size_t filasViejas,
                                              std::size_t contexto);

#endif
