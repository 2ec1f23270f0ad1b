// The command's help in the user's language, its descriptions wrapped to
// the terminal's width (COLUMNS, 80 when unset) under their column.
#ifndef QUINDREL_MAPA_AYUDA_H
#define QUINDREL_MAPA_AYUDA_H

#include <CLI/CLI.hpp>

#include <cstddef>
#include <string>

// `texto` with its lines broken between words so that none is wider than
// `ancho` characters (a word wider than that stands alone on its line).
std::string plegar(const std::string& texto, std::size_t ancho);

// CLI11's own words in the help, the names of the values options take, and
// the wrapping formatter. Set before the subcommands are added, which take
// the command's formatter.
void traducirAyuda(CLI::App& app);

#endif
