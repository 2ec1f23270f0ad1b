// The subcommands of quindrel-map, one file each, registered with CLI11 as
// its "subcommands in files" example does: each file keeps its options in a
// struct of its own, and its set-up adds the subcommand with them and
// returns how to run it once the command line is parsed.
#ifndef QUINDREL_MAPA_ORDENES_H
#define QUINDREL_MAPA_ORDENES_H

#include "comun/idioma.h"
#include "comun/opciones.h"

#include <CLI/CLI.hpp>

#include <functional>
#include <string>

struct Orden {
  CLI::App* app;
  // Runs the subcommand with the options parsed, and returns the exit
  // status; throws a Fallo on an error.
  std::function<int()> correr;
};

Orden prepararRender(CLI::App& app);
Orden prepararCheck(CLI::App& app);
Orden prepararExport(CLI::App& app);
Orden prepararImport(CLI::App& app);
Orden prepararDiff(CLI::App& app);
Orden prepararMerge(CLI::App& app);
Orden prepararRecount(CLI::App& app);
Orden prepararRows(CLI::App& app);
Orden prepararReview(CLI::App& app);

#endif
