// Moving the circuit between the circuit list and a map file.
#ifndef QUINDREL_MAPFILE_MAPFILE_H
#define QUINDREL_MAPFILE_MAPFILE_H

#include "nucleo/resultado.h"

// Writes every row of the circuit to the named file, replacing it. When the
// file could not be written whole, the result says why and at which step
// (errno too), and the old file is as it was.
Resultado guardarCircuito(const char* nombre);

// Replaces the circuit with the rows of the named file: every line but the
// first (the count) and the last. An empty name or a file that cannot be
// read leaves an empty circuit.
void cargarCircuito(const char* nombre);

#endif
