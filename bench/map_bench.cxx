// How fast maps move between the circuit list, bytes and files, and how the
// editor starts and edits a huge circuit, each next to its limit measured in
// the same run: the same file steps on bytes already in memory, the list
// widget's own cost, the toolkit's own loader, minimal FLTK programs.
// Google Benchmark's table comes first; then one line per figure, for
// scripts to read. With --pequeno everything runs once at the smallest size,
// so that the program is known to work without taking the time.
#include "arranque.h"
#include "carga.h"
#include "comun.h"
#include "guardado.h"
#include "mapa.h"
#include "residente.h"
#include "tabla.h"
#include "editor/ventana.h"
#include "support/xvfb.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

// One program serves as the parent of the run and as its children: --frio or --usuario as the
// first word makes it print one process's figures and return before any display, folder or table
// is set up. After Google Benchmark's table the parent takes all its measurements, then prints
// them together. Times are held in seconds and multiplied by 1e3 on their way out; a ratio of ours
// to a limit or to another program is above 1 when ours costs more.
int main(int argc, char** argv) {
  // Looked for among all the words, and before the child modes return, so that a child given the
  // flag is small too.
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--pequeno") == 0) pequeno = true;
  if (argc == 4 && std::strcmp(argv[1], "--frio") == 0) return cargaEnFrio(argv[2], argv[3]);
  // At least three words, where --frio takes exactly three, so more may follow, such as --pequeno.
  // The folder comes from the caller: the session works among the files of that run instead of
  // making a folder of its own.
  if (argc >= 4 && std::strcmp(argv[1], "--usuario") == 0) {
    carpeta = argv[3];
    return sesionDeUsuario(argv[2]);
  }
  iniciarXvfb();  // the circuit list measures its lines with the display's fonts
  // mkdtemp writes the folder's real name over the six X, so this has to be a writable array and
  // not a pointer to a literal.
  char plantilla[] = "/tmp/quindrel-bench-XXXXXX";
  if (!mkdtemp(plantilla)) return 1;
  carpeta = plantilla;
  ventana();

  // Registration comes before the run, which takes what is registered by then. Initialize removes
  // the library's own flags from argv and leaves --pequeno in it, which stops nothing, since the
  // library is not asked here to report words it does not know.
  registrarTabla();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();

  // 1000000 and 100000 rows, or 1000 and 100 with --pequeno: two sizes ten times apart, to see
  // whether the cost of one row grows with the map.
  const int n = grande(), decimo = n / 10;
  const Cargas carga = medirCargas(n);
  const Sesion usuario = sesion(n), usuarioDecimo = sesion(decimo);
  const Arranques arranque = medirArranques();
  const double porFilaEnMemoria = bytesPorFila(n);
  // Keep this after the other measurements: it sets HOME, XDG_CONFIG_HOME and QT_QPA_PLATFORM in
  // this very process, and children started later would inherit them.
  const Mapas mapas = medirMapas();

  std::printf("startup ms: editor %.1f, minimal FLTK program %.1f\n", arranque.editor * 1e3, arranque.minimo * 1e3);
  std::printf("startup ms: empty window %.1f\n", arranque.vacio * 1e3);
  std::printf("absolute ms at %d rows: save %.1f (limit %.1f; in memory %.1f, of which reading the list's "
              "rows %.1f), load %.1f (limit %.1f, toolkit %.1f), cold load %.1f (limit %.1f)\n",
              n, usuario.guardar * 1e3, usuario.limite * 1e3, usuario.hacerBytes * 1e3, usuario.recorrer * 1e3,
              carga.nuestra * 1e3, carga.limite * 1e3, carga.toolkit * 1e3, carga.fria * 1e3, carga.friaLimite * 1e3);
  std::printf("save fixed steps ms = %.2f\n", usuario.fijos * 1e3);
  std::printf("ratio save/limit %d = %.2f\n", n, usuario.guardar / usuario.limite);
  // The floor adds one walk of the list to the file steps. A save of 0.30 s with a limit of 0.20
  // and a walk of 0.05 gives 1.50 against the limit and 1.20 against the floor.
  std::printf("ratio save/floor %d = %.2f\n", n, usuario.guardar / (usuario.limite + usuario.recorrer));
  std::printf("ratio load/limit %d = %.2f\n", n, carga.nuestra / carga.limite);
  // Uses the second set of our loads, the one alternated with the toolkit's, not the set
  // alternated with the limit.
  std::printf("ratio load/toolkit %d = %.2f\n", n, carga.nuestraOtraVez / carga.toolkit);
  std::printf("ratio startup/bare = %.2f\n", arranque.editor / arranque.minimo);
  std::printf("ratio startup/emptywindow = %.2f\n", arranque.editor / arranque.vacio);
  std::printf("edit ms %d = %.1f\n", n, usuario.edicion * 1e3);
  std::printf("edit floor ms %d = %.1f\n", n, usuario.suelo * 1e3);
  std::printf("bytes/row = %.1f\n", porFilaEnMemoria);
  // 1 means that time grows in line with the rows: 0.50 s for 1000000 rows against 0.04 s for
  // 100000 is 0.5 against 0.4 microseconds a row, printed as 1.25.
  std::printf("ratio perrow save %d/%d = %.2f\n", n, decimo,
              (usuario.guardar / n) / (usuarioDecimo.guardar / decimo));
  std::printf("ratio perrow load %d/%d = %.2f\n", n, decimo, carga.porFila / carga.porFilaDecimo);
  std::printf("ratio coldload/limit %d = %.2f\n", n, carga.fria / carga.friaLimite);
  std::printf("absolute ms, quindrel-map against Tiled: render %d rows %.0f (tmxrasterizer %.0f), export %d rows "
              "%.0f (tiled --export-map tmx %.0f), import %d rows %.0f (tiled --export-map json %.0f)\n",
              mapas.dibujar.filas, mapas.dibujar.nuestra * 1e3, mapas.dibujar.suya * 1e3, mapas.exportar.filas,
              mapas.exportar.nuestra * 1e3, mapas.exportar.suya * 1e3, mapas.importar.filas,
              mapas.importar.nuestra * 1e3, mapas.importar.suya * 1e3);
  std::printf("absolute ms, quindrel-map against Tiled at %d rows: export %.0f (tiled --export-map tmx %.0f), "
              "import %.0f (tiled --export-map json %.0f)\n",
              mapas.exportarPocas.filas, mapas.exportarPocas.nuestra * 1e3, mapas.exportarPocas.suya * 1e3,
              mapas.importarPocas.nuestra * 1e3, mapas.importarPocas.suya * 1e3);
  // The label is the same as for the big map further down; the row count in it is what tells the
  // two figures apart.
  std::printf("ratio export/tiled %d = %.2f\n", mapas.exportarPocas.filas, mapas.exportarPocas.nuestra / mapas.exportarPocas.suya);
  std::printf("ratio import/tiled %d = %.2f\n", mapas.importarPocas.filas, mapas.importarPocas.nuestra / mapas.importarPocas.suya);
  std::printf("ratio render/tmxrasterizer %d = %.2f\n", mapas.dibujar.filas, mapas.dibujar.nuestra / mapas.dibujar.suya);
  std::printf("ratio export/tiled %d = %.2f\n", mapas.exportar.filas, mapas.exportar.nuestra / mapas.exportar.suya);
  std::printf("ratio import/tiled %d = %.2f\n", mapas.importar.filas, mapas.importar.nuestra / mapas.importar.suya);
  std::printf("absolute ms, Tiled at %d rows: opening the circuit through the extension %.0f (the same as TMX %.0f), "
              "saving it %.0f (as TMX %.0f)\n",
              mapas.abrirEnTiled.filas, mapas.abrirEnTiled.nuestra * 1e3, mapas.abrirEnTiled.suya * 1e3,
              mapas.guardarEnTiled.nuestra * 1e3, mapas.guardarEnTiled.suya * 1e3);
  std::printf("ratio tiled-open/tiled-tmx %d = %.2f\n", mapas.abrirEnTiled.filas, mapas.abrirEnTiled.nuestra / mapas.abrirEnTiled.suya);
  std::printf("ratio tiled-save/tiled-tmx %d = %.2f\n", mapas.guardarEnTiled.filas,
              mapas.guardarEnTiled.nuestra / mapas.guardarEnTiled.suya);
  std::printf("ms diff %d = %.0f\n", mapas.diferenciar.filas, mapas.diferenciar.nuestra * 1e3);
  std::printf("ms merge %d = %.0f\n", mapas.mezclar.filas, mapas.mezclar.nuestra * 1e3);
  std::printf("absolute ms, the same work by others: diff --minimal %.0f, git merge-file %.0f\n",
              mapas.diferenciar.suya * 1e3, mapas.mezclar.suya * 1e3);
  std::printf("ratio diff/gnudiff %d = %.2f\n", mapas.diferenciar.filas, mapas.diferenciar.nuestra / mapas.diferenciar.suya);
  std::printf("ratio merge/gitmergefile %d = %.2f\n", mapas.mezclar.filas, mapas.mezclar.nuestra / mapas.mezclar.suya);
  // The time of git shown here is the one alternated with `rows`; the ratio for `check` divides by
  // the one alternated with `check`.
  std::printf("absolute ms, starting on a map of two rows: rows %.2f, check %.2f, git --version %.2f\n",
              mapas.arrancarFilas.nuestra * 1e3, mapas.arrancarCheck.nuestra * 1e3, mapas.arrancarFilas.suya * 1e3);
  std::printf("ratio startup/git rows = %.2f\n", mapas.arrancarFilas.nuestra / mapas.arrancarFilas.suya);
  std::printf("ratio startup/git check = %.2f\n", mapas.arrancarCheck.nuestra / mapas.arrancarCheck.suya);
  // Peaks are already in MB, so they are not multiplied as the times are.
  std::printf("MB peak diff %d = %.1f (git diff --no-index %.1f); diff --minimal %.1f (GNU diff --minimal %.1f)\n",
              mapas.rssDiferenciar.filas, mapas.rssDiferenciar.nuestra, mapas.rssDiferenciar.suya, mapas.rssMinimas.nuestra,
              mapas.rssMinimas.suya);
  std::printf("ratio rss diff/gitdiff %d = %.2f\n", mapas.rssDiferenciar.filas,
              mapas.rssDiferenciar.nuestra / mapas.rssDiferenciar.suya);
  std::printf("ratio rss diffminimal/gnudiff %d = %.2f\n", mapas.rssMinimas.filas, mapas.rssMinimas.nuestra / mapas.rssMinimas.suya);
  std::printf("ratio merge/gitmergefile conflicts %d = %.2f\n", mapas.mezclarConflictos.filas,
              mapas.mezclarConflictos.nuestra / mapas.mezclarConflictos.suya);
  std::printf("ms diff unrelated %d = %.0f; git diff --no-index %.0f\n", mapas.diferenciarAjenos.filas,
              mapas.diferenciarAjenos.nuestra * 1e3, mapas.diferenciarAjenos.suya * 1e3);
  std::printf("ratio diff/gitdiff unrelated %d = %.2f\n", mapas.diferenciarAjenos.filas,
              mapas.diferenciarAjenos.nuestra / mapas.diferenciarAjenos.suya);
  // For the review and the batch, `filas` holds a number of maps, not of rows.
  std::printf("ms review %d maps = %.0f; the shell loop %.0f\n", mapas.revisar.filas, mapas.revisar.nuestra * 1e3,
              mapas.revisar.suya * 1e3);
  std::printf("ratio review/loop %d = %.2f\n", mapas.revisar.filas, mapas.revisar.nuestra / mapas.revisar.suya);
  std::printf("ms batch render %d maps = %.0f; the shell loop %.0f\n", mapas.lote.filas, mapas.lote.nuestra * 1e3,
              mapas.lote.suya * 1e3);
  std::printf("ratio batch/loop %d = %.2f\n", mapas.lote.filas, mapas.lote.nuestra / mapas.lote.suya);
  // Two passes over the same list, so that the absolute figures stay together and the ratios
  // follow in the same order.
  for (const Suelo& suelo : mapas.suelos) {
    std::printf("cpu ms %s %d = %.1f (floor %.1f)\n", suelo.trabajo.c_str(), suelo.filas, suelo.nuestra * 1e3,
                suelo.suelo * 1e3);
  }
  for (const Suelo& suelo : mapas.suelos) {
    std::printf("ratio %s/floor %d = %.2f\n", suelo.trabajo.c_str(), suelo.filas, suelo.nuestra / suelo.suelo);
  }
  // Here the floor is our own check run without rules, so the ratio is what the rules add.
  std::printf("cpu ms check with twenty rules %d = %.1f (without %.1f); MB peak %.1f (without %.1f)\n",
              mapas.conNormas.filas, mapas.conNormas.nuestra * 1e3, mapas.conNormas.suelo * 1e3, mapas.megasConNormas,
              mapas.megasSinNormas);
  std::printf("ratio check-rules/check %d = %.2f\n", mapas.conNormas.filas, mapas.conNormas.nuestra / mapas.conNormas.suelo);
  std::printf("ratio rss check-rules/check %d = %.2f\n", mapas.conNormas.filas, mapas.megasConNormas / mapas.megasSinNormas);
  // The peaks carry no row count of their own; the merge was measured on maps of the same size, so
  // its count labels them.
  for (const Pico& pico : mapas.picos) {
    std::printf("MB peak import %d %s = %.1f (limit %.1f)\n", mapas.mezclar.filas, pico.codificacion.c_str(),
                pico.megas, pico.limite);
  }
  // Both peaks come from the same map with different row ranges: close figures mean that memory
  // does not follow the rows drawn.
  std::printf("MB peak render %d = %.1f\n", mapas.filasPocas, mapas.megasPocas);
  std::printf("MB peak render %d = %.1f\n", mapas.filasMuchas, mapas.megasMuchas);

  // The error code keeps a failed removal from throwing, so the display is still stopped and the
  // run still ends with 0.
  std::error_code ignorado;
  std::filesystem::remove_all(carpeta, ignorado);
  pararXvfb();
  return 0;
}
