// A user's session: a fresh editor loads the map, saves it and edits it. Its
// list lies in memory as a load lays it out, which a warm process that has
// filled and emptied lists many times does not reproduce.
#ifndef QUINDREL_BENCH_GUARDADO_H
#define QUINDREL_BENCH_GUARDADO_H

struct Sesion {
  double guardar = 0;   // our save, whole
  double limite = 0;    // the durable file steps on the same bytes
  double hacerBytes = 0;  // the bytes made from the list, in memory
  double recorrer = 0;  // one walk of the list, text(k) by text(k)
  double fijos = 0;     // the file steps of a map of no rows
  double edicion = 0;   // the slowest edit, and the list's own walks under it
  double suelo = 0;
};

// Runs a session with the map of `filas` rows in a process of its own.
Sesion sesion(int filas);

// In that process: prints the session's figures.
int sesionDeUsuario(const char* nombre);

#endif
