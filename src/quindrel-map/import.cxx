// import: a Tiled map, edited there, back as a map file (tiled/importar.h).
#include "ordenes.h"

#include "comun/fallo.h"
#include "tiled/importar.h"
#include "tiled/leido.h"

#include <memory>

namespace {

struct OpcionesImport {
  std::vector<std::string> mapas;
  std::string salida, capa;
  OpcionesDeLote lote;
};

}  // namespace

// Adds the subcommand to the parser and returns its Orden: the parser's node, by which main finds
// the chosen order, the function that runs it and the completion of --layer.
Orden prepararImport(CLI::App& app) {
  // Shared because the parser fills these fields after this function has returned; the copy in the
  // run function below keeps them alive until then.
  auto opciones = std::make_shared<OpcionesImport>();
  CLI::App* importar_ = app.add_subcommand("import", _("Read a Tiled map, TMX or TMJ, back into a map file."));
  importar_->add_option(N_("MAP"), opciones->mapas, _("The Tiled maps; - reads standard input"))->required()->type_name("");
  importar_->add_option("-o,--output", opciones->salida, _("The map file to write; - writes standard output"))
      ->type_name("FILE");
  agregarOpcionesDeLote(*importar_, opciones->lote);
  importar_->add_option("--layer", opciones->capa, _("The tile layer to take, when there is more than one; GROUP/LAYER for one in a group"))
      ->type_name("NAME");
  return {importar_, [opciones] {
            return porMapa("import", opciones->mapas, opciones->salida, opciones->lote, ".txt", _("a Tiled map to read"),
                           [&](const std::string& mapa, const std::string& salida) {
                             importar(mapa, salida, {opciones->capa, "", false});
                           });
          },
          // The layers of the Tiled map given so far, by the paths --layer takes.
          {{"--layer", [](const std::vector<std::string>& posicionales) {
              std::vector<std::string> rutas;
              // Completion must not consume standard input, so "-" offers no layers. Only the
              // first map given is read.
              if (posicionales.empty() || posicionales.front() == "-") return rutas;
              try {
                // An unreadable map throws before any path is added, so completion then offers
                // nothing instead of failing.
                for (const CapaLeida& capa : leerTiled(posicionales.front()).capas) rutas.push_back(capa.ruta);
              } catch (const Fallo&) {
              }
              return rutas;
            }}}};
}
