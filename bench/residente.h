// Memory of the real editor, loading through its own windows.
#ifndef QUINDREL_BENCH_RESIDENTE_H
#define QUINDREL_BENCH_RESIDENTE_H

// Resident bytes the editor takes per row of a map of `filas` rows.
double bytesPorFila(int filas);

#endif
