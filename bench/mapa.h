// The map command against Tiled's own tools on the same inputs: whole
// processes, timed alternately, and the peak memory of render.
#ifndef QUINDREL_BENCH_MAPA_H
#define QUINDREL_BENCH_MAPA_H

#include <string>
#include <vector>

struct Comparacion {
  int filas;
  double nuestra, suya;  // median seconds
};

// A job of the map command beside its floor, the part of it nothing can
// skip: median CPU seconds of each.
struct Suelo {
  std::string trabajo;
  int filas;
  double nuestra, suelo;
};

// The peak memory of an import above a run that does nothing, and its bound.
struct Pico {
  std::string codificacion;
  double megas, limite;
};

struct Mapas {
  std::vector<Suelo> suelos;
  Suelo conNormas;  // check with twenty team rules, against check without them
  double megasConNormas, megasSinNormas;
  std::vector<Pico> picos;
  Comparacion exportarPocas, importarPocas;
  Comparacion dibujar, exportar, importar;
  // Two circuits of random rows a hundred changes apart, against GNU diff
  // --minimal and git merge-file on their rows alone.
  Comparacion diferenciar, mezclar, mezclarConflictos;
  // Peak memory in MB, ours and the other program's: diff against git diff
  // --no-index, diff --minimal against GNU diff's.
  Comparacion rssDiferenciar, rssMinimas;
  // Starting up on a map of two rows (rows, check) against git --version,
  // medians of many runs: what every run of the command pays.
  Comparacion arrancarFilas, arrancarCheck;
  // Two unrelated circuits of two kinds of row, by default, against git diff.
  Comparacion diferenciarAjenos;
  // review of a branch that changes `filas` maps of 200 rows each, against
  // the shell loop of git and diff --picture a CI job would run without it.
  Comparacion revisar;
  // render of `filas` maps of 200 rows in one run with -j 2, against a
  // shell loop of one render a map.
  Comparacion lote;
  // Tiled opening a circuit through the extension, and saving one, against
  // Tiled opening and saving the same circuit as TMX: both written out as TMX
  // (opening) or read from TMX (saving) by tiled --export-map.
  Comparacion abrirEnTiled, guardarEnTiled;
  int filasPocas, filasMuchas;
  double megasPocas, megasMuchas;  // peak resident MB of render
};

Mapas medirMapas();

#endif
