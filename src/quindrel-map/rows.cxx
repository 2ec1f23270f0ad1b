// rows: the rows the editor reads, one a line and nothing else, whatever
// they hold: what `git diff` shows of a map through a textconv, so that its
// line numbers are the editor's row numbers.
#include "ordenes.h"

#include "comun/entrada.h"

#include <cstdio>
#include <memory>

namespace {

struct OpcionesRows {
  std::string mapa;
};

}  // namespace

Orden prepararRows(CLI::App& app) {
  auto opciones = std::make_shared<OpcionesRows>();
  CLI::App* rows = app.add_subcommand("rows", _("Print the rows the editor reads from a map file, one a line."));
  rows->add_option(N_("MAP"), opciones->mapa, _("The map file; - reads standard input"))->required()->type_name("");
  return {rows, [opciones] {
            falta(!opciones->mapa.empty(), "rows", _("a map file"));
            const Cerrar archivo{abrirEntrada(opciones->mapa, maximoMapa)};
            recorrerFilas(opciones->mapa, archivo.fd, [](std::string_view fila, std::size_t, std::size_t) {
              std::fwrite(fila.data(), 1, fila.size(), stdout);
              std::fputc('\n', stdout);
            });
            return 0;
          }};
}
