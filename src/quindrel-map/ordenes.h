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
#include <map>
#include <string>
#include <vector>

// The values an option may take, for the shell's completion, given the
// subcommand's positional arguments so far (--layer reads the map named).
using Valores = std::function<std::vector<std::string>(const std::vector<std::string>& posicionales)>;

struct Orden {
  CLI::App* app;
  // Runs the subcommand with the options parsed, and returns the exit
  // status; throws a Fallo on an error.
  std::function<int()> correr;
  // By option name; an option taking a value that is not here takes a file.
  std::map<std::string, Valores> valores{};
};

// render, export and import on many maps: --output-dir and --jobs.
struct OpcionesDeLote {
  std::string carpeta, trabajos;
};
void agregarOpcionesDeLote(CLI::App& orden, OpcionesDeLote& lote);
// `hacer` on each of `mapas` (`que` says what they are): the one map to
// `salida`, or, with --output-dir, each into the folder under its own name
// with `extension`. Returns the exit status.
int porMapa(const std::string& orden, const std::vector<std::string>& mapas, const std::string& salida,
            const OpcionesDeLote& lote, const std::string& extension, const std::string& que,
            const std::function<void(const std::string& mapa, const std::string& salida)>& hacer);

// check and review: --rules FILE and --no-rules, which say where
// `normas` takes each map's rules from.
struct BuscarNormas;
void agregarOpcionesDeNormas(CLI::App& orden, BuscarNormas& normas);

// Answers `quindrel-map __complete [--at N] WORD...` for the shell's
// completion scripts: WORDs are the command line after the program, as the
// command would get them, the Nth (from 0; the last without --at) being the
// one under the cursor. Prints "archivos" when a file name comes next,
// "carpetas" when a folder's does, else "palabras" and then each candidate,
// a line each, as "WORD<TAB>DESCRIPTION" in the user's language.
int completar(const std::vector<Orden>& ordenes, const CLI::App& app, std::vector<std::string> palabras);

Orden prepararRender(CLI::App& app);
Orden prepararCheck(CLI::App& app);
Orden prepararExport(CLI::App& app);
Orden prepararImport(CLI::App& app);
Orden prepararDiff(CLI::App& app);
Orden prepararMerge(CLI::App& app);
Orden prepararRecount(CLI::App& app);
Orden prepararReplace(CLI::App& app);
Orden prepararRows(CLI::App& app);
Orden prepararReview(CLI::App& app);
Orden prepararTiled(CLI::App& app);

#endif
