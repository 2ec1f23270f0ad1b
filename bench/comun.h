// What every measurement of the benchmark shares: its size, its folder and
// map files, timing, and running parts of it in a process of their own.
#ifndef QUINDREL_BENCH_COMUN_H
#define QUINDREL_BENCH_COMUN_H

#include <string>
#include <string_view>
#include <utility>
#include <vector>

// With --pequeno everything runs once at the smallest size.
extern bool pequeno;
extern std::string carpeta;  // the run's files

inline int grande() { return pequeno ? 1000 : 1000000; }
inline int repeticiones() { return pequeno ? 1 : 15; }

std::string filaNumero(int i);
// The map of `filas` six-digit rows, written once, by its name.
std::string mapa(int filas);
// The circuit list filled with those rows.
void llenar(int filas);

double ahora();
template <class F>
double cronometrar(F hacer) {
  const double inicio = ahora();
  hacer();
  return ahora() - inicio;
}
double mediana(std::vector<double> valores);
// Medians of `a` and `b`, run alternately so that both meet the same machine.
template <class A, class B>
std::pair<double, double> medianas(int veces, A a, B b) {
  std::vector<double> ta, tb;
  for (int i = 0; i < veces; ++i) {
    ta.push_back(cronometrar(a));
    tb.push_back(cronometrar(b));
  }
  return {mediana(ta), mediana(tb)};
}

// Runs this program again with these words and returns what it printed.
std::string enOtroProceso(const std::vector<std::string>& palabras);

// The bytes of the map of the circuit in the list, whole.
std::string bytesDelCircuito();
// Makes the map's bytes from the list as a save does, piece by piece, and
// only counts them: the part of a save done in memory.
std::size_t hacerBytes();
// Reads every row of the list once: the least any save from it must do.
std::size_t recorrerLista();
// The file steps of a save, on bytes already in memory: a new file beside
// the old one, written a megabyte at a time with each piece sent on to the
// disk, flushed, renamed over the old one, the folder flushed.
void guardarLimite(const std::string& destino, std::string_view bytes);
// The file read whole, then one add per line: what the list widget itself
// costs.
void cargarLimite(class Fl_Browser* lista, const std::string& nombre);
// The same, reading a block at a time as the program does: from the disk,
// a fresh buffer of the whole file would pay page faults the program does
// not.
void cargarLimiteEnBloques(class Fl_Browser* lista, const std::string& nombre);

#endif
