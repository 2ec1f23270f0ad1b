// Loads: ours against reading the file and filling the list ourselves,
// against the toolkit's own loader, per row, and in a cold process with the
// file out of the page cache.
#ifndef QUINDREL_BENCH_CARGA_H
#define QUINDREL_BENCH_CARGA_H

#include <string>

void cargarConElToolkit(const std::string& nombre);

struct Cargas {
  double nuestra, limite;           // alternated
  double nuestraOtraVez, toolkit;   // alternated
  double porFila, porFilaDecimo;    // per row at n and at n / 10
  double fria, friaLimite;          // each in a process of its own, from the disk
};
Cargas medirCargas(int n);

// In the child process of a cold load: builds what a load needs, then
// prints the seconds of the load alone, ours ("nuestro") or the limit's.
int cargaEnFrio(const char* quien, const char* nombre);

#endif
