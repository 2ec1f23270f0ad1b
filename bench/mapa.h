// The map command against Tiled's own tools on the same inputs: whole
// processes, timed alternately, and the peak memory of render.
#ifndef QUINDREL_BENCH_MAPA_H
#define QUINDREL_BENCH_MAPA_H

struct Comparacion {
  int filas;
  double nuestra, suya;  // median seconds
};

struct Mapas {
  Comparacion dibujar, exportar, importar;
  // Two circuits of random rows a hundred changes apart, against GNU diff
  // --minimal and git merge-file on their rows alone.
  Comparacion diferenciar, mezclar;
  int filasPocas, filasMuchas;
  double megasPocas, megasMuchas;  // peak resident MB of render
};

Mapas medirMapas();

#endif
