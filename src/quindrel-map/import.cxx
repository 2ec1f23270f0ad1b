// import: a Tiled map, edited there, back as a map file. The rows are
// written as the cells are decoded, so the map file is never held whole.
#include "ordenes.h"

#include "comun/celdas.h"
#include "comun/entrada.h"
#include "comun/salida.h"
#include "tiled/leido.h"

#include <algorithm>
#include <array>
#include <memory>

namespace {

// The tallest map imported: ten million rows, a map file of 70 MB.
constexpr long long maximoFilas = 10000000;

// Gids carry Tiled's flip and rotation flags in their four high bits.
constexpr std::uint32_t banderas = 0xf0000000u;

// Whether two of `capas` have one path: no --layer tells them apart.
bool mismaRuta(const std::vector<const CapaLeida*>& capas) {
  for (std::size_t i = 0; i < capas.size(); ++i)
    for (std::size_t j = i + 1; j < capas.size(); ++j)
      if (capas[i]->ruta == capas[j]->ruta) return true;
  return false;
}

// The layer named by its path through groups, or by its name alone where
// no other tile layer has that name; several that fit are refused, with a
// hint the user can follow.
const CapaLeida& capaElegida(const std::string& nombre, const MapaLeido& mapa, const std::string& elegida) {
  const auto lista = [](const std::vector<const CapaLeida*>& capas) {
    std::string nombres;
    for (const CapaLeida* c : capas) nombres += (nombres.empty() ? "" : ", ") + citado(c->ruta);
    return nombres;
  };
  const char* renombrar = _("two of them have the same name in the same group: rename one in Tiled");
  if (!elegida.empty()) {
    std::vector<const CapaLeida*> porRuta, porNombre;
    for (const CapaLeida& c : mapa.capas) {
      if (c.ruta == elegida) porRuta.push_back(&c);
      if (c.nombre == elegida) porNombre.push_back(&c);
    }
    const std::vector<const CapaLeida*>& halladas = porRuta.empty() ? porNombre : porRuta;
    if (halladas.empty()) throw Fallo{nombre, formato(_("has no tile layer named '%s'"), {elegida})};
    if (halladas.size() > 1) {
      throw Fallo{nombre, formato(_("has %s tile layers named '%s' (%s); %s"),
                                  {std::to_string(halladas.size()), elegida, lista(halladas),
                                   mismaRuta(halladas) ? renombrar : _("pick one by its path through groups, GROUP/LAYER")})};
    }
    return *halladas.front();
  }
  if (mapa.capas.empty()) throw Fallo{nombre, _("has no tile layer")};
  if (mapa.capas.size() > 1) {
    std::vector<const CapaLeida*> todas;
    for (const CapaLeida& c : mapa.capas) todas.push_back(&c);
    throw Fallo{nombre, formato(_("has %s tile layers (%s); %s"),
                                {std::to_string(mapa.capas.size()), lista(todas),
                                 mismaRuta(todas) ? renombrar : _("pick one with --layer NAME")})};
  }
  return mapa.capas.front();
}

// The digit of each gid, found once per gid seen.
struct Digitos {
  const std::string& nombre;
  const std::string& capa;
  const MapaLeido& mapa;
  std::map<std::uint32_t, char> vistos;
  // The digits of small gids, the ones maps hold, found without a search;
  // 0 where not yet seen.
  std::array<char, 1024> pequenos{};

  // `lugar` names the cell, for an error only: a map has millions of cells.
  template <class Lugar>
  char de(std::uint32_t gid, const Lugar& lugar) {
    if (gid < pequenos.size() && pequenos[gid] != 0) return pequenos[gid];
    const auto visto = vistos.find(gid);
    if (visto != vistos.end()) return visto->second;
    const std::string donde = lugar();
    const ConjuntoLeido* conjunto = nullptr;
    for (const ConjuntoLeido& c : mapa.conjuntos) {
      if (c.primerGid <= gid && (!conjunto || c.primerGid > conjunto->primerGid)) conjunto = &c;
    }
    const std::uint32_t id = conjunto ? gid - conjunto->primerGid : 0;
    if (!conjunto || (conjunto->baldosas != 0 && id >= conjunto->baldosas)) {
      throw Fallo{capa, formato(_("%s holds tile %s, which is in no tileset"), {donde, std::to_string(gid)})};
    }
    const auto digito = conjunto->digitos.find(id);
    if (digito == conjunto->digitos.end()) {
      throw Fallo{nombre, formato(_("tileset '%s': tile %s (used %s) has no int property \"digito\"; the import "
                                    "takes each tile's digit from it"),
                                  {conjunto->nombre, std::to_string(id), donde})};
    }
    if (digito->second < 0 || digito->second > 9) {
      throw Fallo{nombre, formato(_("tileset '%s': tile %s has digito %s, not 0 to 9"),
                                  {conjunto->nombre, std::to_string(id), std::to_string(digito->second)})};
    }
    const char hallado = static_cast<char>('0' + digito->second);
    if (gid < pequenos.size()) pequenos[gid] = hallado;
    return vistos[gid] = hallado;
  }
};

// A Tiled map back as a map file; `elegida` names the tile layer to take
// when there is more than one.
void importar(const std::string& entrada, const std::string& salida, const std::string& elegida) {
  const MapaLeido mapa = leerTiled(entrada);
  noSobreLoLeido(salida);
  if (mapa.infinito) throw Fallo{entrada, _("is an infinite map; only finite maps can be imported")};
  const CapaLeida& capa = capaElegida(entrada, mapa, elegida);
  const std::string donde = lugarDeCapa(entrada, capa.nombre);
  if (mapa.ancho != static_cast<long long>(celdasPorFila) || capa.ancho != mapa.ancho) {
    throw Fallo{donde, capa.ancho == mapa.ancho
                           ? formato(_("is %s tiles wide, not 6"), {std::to_string(capa.ancho)})
                           : formato(_("is %s tiles wide and the map %s; both must be 6"),
                                     {std::to_string(capa.ancho), std::to_string(mapa.ancho)})};
  }
  if (capa.trozos) throw Fallo{donde, _("keeps its data in chunks, as infinite maps do")};
  if (capa.alto != mapa.alto || capa.alto < 1 || capa.alto > maximoFilas) {
    throw Fallo{donde, formato(_("is %s rows tall; a map of 1 to %s rows, as tall as its layer, is imported"),
                               {cifras(static_cast<unsigned long long>(capa.alto)), cifras(maximoFilas)})};
  }
  const auto filas = static_cast<std::size_t>(capa.alto);
  Digitos digitos{entrada, donde, mapa, {}};
  escribirSalida(salida, [&](Trozos& trozos) {
    trozos.poner(std::to_string(filas) + "\n");
    // Rows are handed on a block at a time, not one by one.
    std::string bloque;
    bloque.reserve(1 << 16);
    char fila[celdasPorFila + 1];
    fila[celdasPorFila] = '\n';
    std::uint64_t n = 0;
    recorrerCeldas(entrada, capa, filas * celdasPorFila, [&](std::uint32_t gid) {
      const std::size_t columna = n % celdasPorFila;
      const auto lugar = [&] {
        return formato(_("the cell at row %s, column %s"),
                       {std::to_string(n / celdasPorFila + 1), std::to_string(columna + 1)});
      };
      if (gid == 0) throw Fallo{donde, formato(_("%s is empty"), {lugar()})};
      if (gid & banderas) throw Fallo{donde, formato(_("%s is flipped or rotated"), {lugar()})};
      fila[columna] = digitos.de(gid, lugar);
      if (columna + 1 == celdasPorFila) {
        bloque.append(fila, sizeof fila);
        if (bloque.size() >= (1 << 16) - sizeof fila) {
          trozos.poner(bloque);
          bloque.clear();
        }
      }
      ++n;
    });
    trozos.poner(bloque);
  });
}

struct OpcionesImport {
  std::vector<std::string> mapas;
  std::string salida, capa;
  OpcionesDeLote lote;
};

}  // namespace

Orden prepararImport(CLI::App& app) {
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
                             importar(mapa, salida, opciones->capa);
                           });
          },
          // The layers of the Tiled map given so far, by the paths --layer takes.
          {{"--layer", [](const std::vector<std::string>& posicionales) {
              std::vector<std::string> rutas;
              if (posicionales.empty() || posicionales.front() == "-") return rutas;
              try {
                for (const CapaLeida& capa : leerTiled(posicionales.front()).capas) rutas.push_back(capa.ruta);
              } catch (const Fallo&) {
              }
              return rutas;
            }}}};
}
