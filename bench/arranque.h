// Start-up: from exec to the main window mapped, on this run's X server,
// against two floors: a minimal FLTK program that sets up its font before
// its window maps, as the editor does, and a window with no text at all.
#ifndef QUINDREL_BENCH_ARRANQUE_H
#define QUINDREL_BENCH_ARRANQUE_H

struct Arranques {
  double editor, minimo, vacio;  // medians, in seconds
};
Arranques medirArranques();

#endif
