// The edits a user makes on a huge circuit, on a shown window, as the
// toolkit receives them: a click is a push and a release at its place, then
// the redraw it causes, to the X server.
#ifndef QUINDREL_BENCH_EDICIONES_H
#define QUINDREL_BENCH_EDICIONES_H

#include <string>

// The worst of 5 of each of: a click on row 2, on the middle row and on
// the last row, each right after a fresh load of `nombre`; "Modificar",
// "Borrar" and "Añadir" on the middle row, each from the state a click on it
// leaves. In seconds, the slowest of them; `suelo` gets what the list's own
// walks cost apart (the scrollbar dragged to the middle, and the list's own
// search for the middle row's line).
double edicionMasLenta(const std::string& nombre, double& suelo);

#endif
