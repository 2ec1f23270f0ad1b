// Google Benchmark's table: the map-file steps at three sizes, each beside
// its limit.
#ifndef QUINDREL_BENCH_TABLA_H
#define QUINDREL_BENCH_TABLA_H

void registrarTabla();

#endif
