// Moving the circuit between the circuit list and a map file.
#ifndef QUINDREL_MAPFILE_MAPFILE_H
#define QUINDREL_MAPFILE_MAPFILE_H

// Writes every row of the circuit to the named file, replacing it. Returns
// false, with errno telling why, when the file could not be written whole.
bool guardarCircuito(const char* nombre);

// Replaces the circuit with the rows of the named file: every line but the
// first (the count) and the last. An empty name or a file that cannot be
// read leaves an empty circuit.
void cargarCircuito(const char* nombre);

#endif
