// The subcommands of quindrel-map. Each throws a Fallo on an error; what a
// user gives on the command line has been checked for form by then.
#ifndef QUINDREL_MAPA_ORDENES_H
#define QUINDREL_MAPA_ORDENES_H

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// The tallest picture render writes: what libpng lets its readers take.
constexpr std::size_t altoMaximoPng = 1000000;

// Rows `filas` (1-based, inclusive; all by default) of `mapa`, drawn as a
// PNG at `escala` pixels a pixel into `salida`.
void dibujar(const std::string& mapa, const std::string& salida,
             std::optional<std::pair<std::size_t, std::size_t>> filas, int escala);

// Prints what in each map file the editor would read otherwise than it
// looks; returns the exit status: 1 when a file has an error (or, with
// `estricto`, a warning), 2 when a file cannot be read.
int revisar(const std::vector<std::string>& mapas, bool callado, bool estricto);

// `mapa` as a Tiled map, TMX or TMJ as `formato` says ("tmx", "tmj", or
// empty: by the name of `salida`), with its tileset picture at `imagen`
// (beside `salida` when empty).
void exportar(const std::string& mapa, const std::string& salida, const std::string& imagen,
              const std::string& formato);

// A Tiled map back as a map file; `capa` names the tile layer to take when
// there is more than one.
void importar(const std::string& entrada, const std::string& salida, const std::string& capa);

#endif
