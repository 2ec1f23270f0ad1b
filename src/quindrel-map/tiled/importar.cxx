// The rows are written as the cells are decoded, so the map file is never
// held whole.
#include "importar.h"

#include "lectura.h"
#include "leido.h"
#include "tiled.h"

#include "comun/celdas.h"
#include "comun/entrada.h"
#include "comun/salida.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <map>

namespace {

// The tallest map imported: ten million rows, a map file of 70 MB.
constexpr long long maximoFilas = 10000000;

// Gids carry Tiled's flip and rotation flags in their four high bits.
constexpr std::uint32_t banderas = 0xf0000000u;

// A height as the file gives it, which may be below zero.
std::string altoDicho(long long alto) {
  // Negated as unsigned, since negating the lowest long long would overflow: -3 becomes 2^64 - 3,
  // and 0 minus that wraps round to 3, told as "-3".
  return alto < 0 ? "-" + cifras(0ULL - static_cast<unsigned long long>(alto)) : cifras(static_cast<unsigned long long>(alto));
}

// Whether two of `capas` have one path: no --layer tells them apart.
bool mismaRuta(const std::vector<const CapaLeida*>& capas) {
  // Each pair is compared once, as j starts past i. The cost grows with the square of the layers,
  // but it is only paid on the way to an error.
  for (std::size_t i = 0; i < capas.size(); ++i)
    for (std::size_t j = i + 1; j < capas.size(); ++j)
      if (capas[i]->ruta == capas[j]->ruta) return true;
  return false;
}

// The layer named by its path through groups, or by its name alone where
// no other tile layer has that name; several that fit are refused, with a
// hint the user can follow.
const CapaLeida& capaElegida(const std::string& nombre, const MapaLeido& mapa, const std::string& elegida, bool circuito) {
  // Lists paths rather than names, since layers that share a name may still differ by path.
  const auto lista = [](const std::vector<const CapaLeida*>& capas) {
    std::string nombres;
    for (const CapaLeida* c : capas) nombres += (nombres.empty() ? "" : ", ") + citado(c->ruta);
    return nombres;
  };
  const char* renombrar = _("two of them have the same name in the same group: rename one in Tiled");
  if (!elegida.empty()) {
    // Pointers into mapa.capas, which stays unchanged while they are in use.
    std::vector<const CapaLeida*> porRuta, porNombre;
    for (const CapaLeida& c : mapa.capas) {
      if (c.ruta == elegida) porRuta.push_back(&c);
      if (c.nombre == elegida) porNombre.push_back(&c);
    }
    // A path that fits outranks names: with one layer "a" outside any group and another at "g/a",
    // asking for "a" takes the first, though both bear that name. Names count only where no path
    // fits.
    const std::vector<const CapaLeida*>& halladas = porRuta.empty() ? porNombre : porRuta;
    if (halladas.empty()) throw Fallo{nombre, formato(_("has no tile layer named '%s'"), {elegida})};
    // Several found by path share that path, so the hint is to rename one; several found by name
    // alone may have paths of their own, and then a path is enough to pick one.
    if (halladas.size() > 1) {
      throw Fallo{nombre, formato(_("has %s tile layers named '%s' (%s); %s"),
                                  {std::to_string(halladas.size()), elegida, lista(halladas),
                                   mismaRuta(halladas) ? renombrar : _("pick one by its path through groups, GROUP/LAYER")})};
    }
    return *halladas.front();
  }
  if (mapa.capas.empty()) throw Fallo{nombre, _("has no tile layer")};
  if (mapa.capas.size() > 1) {
    // `unicas` keeps the layers whose path occurs once, the ones --layer can pick. Paths a, b give
    // the plain hint; a, a, b leave b as the one to offer; a, a leave none, so only renaming
    // helps.
    std::vector<const CapaLeida*> todas, unicas;
    for (const CapaLeida& c : mapa.capas) todas.push_back(&c);
    for (const CapaLeida* c : todas)
      if (std::count_if(todas.begin(), todas.end(), [&](const CapaLeida* otra) { return otra->ruta == c->ruta; }) == 1)
        unicas.push_back(c);
    const std::string consejo =
        circuito                 ? _("a circuit is one tile layer")
        : !mismaRuta(todas)      ? _("pick one with --layer NAME")
        : unicas.empty()         ? renombrar
                                 : formato(_("--layer NAME picks %s, whose name is its own; to pick one of those that "
                                             "share a name in a group, rename it in Tiled"),
                                           {lista(unicas)});
    throw Fallo{nombre, formato(_("has %s tile layers (%s); %s"),
                                {std::to_string(mapa.capas.size()), lista(todas), consejo})};
  }
  // The layer returned lives inside `mapa`, which the caller must keep for as long as it uses the
  // layer.
  return mapa.capas.front();
}

// The digit of each gid, found once per gid seen.
struct Digitos {
  // The references must outlive this object. `nombre` is the map, blamed for faults of its
  // tilesets; `capa` is the layer's place, blamed for faults of its cells.
  const std::string& nombre;
  const std::string& capa;
  const MapaLeido& mapa;
  bool soloElConjunto;
  // Holds only digits that passed every check below, so a hit needs no second look.
  std::map<std::uint32_t, char> vistos;
  // The digits of small gids, the ones maps hold, found without a search;
  // 0 where not yet seen.
  std::array<char, 1024> pequenos{};

  // `lugar` names the cell, for an error only: a map has millions of cells.
  template <class Lugar>
  char de(std::uint32_t gid, const Lugar& lugar) {
    // Digits are kept as characters, '0' to '9', none of which is 0: that leaves 0 free to mark a
    // gid not yet seen.
    if (gid < pequenos.size() && pequenos[gid] != 0) return pequenos[gid];
    const auto visto = vistos.find(gid);
    if (visto != vistos.end()) return visto->second;
    // Past both caches, so the place's text is built once per new gid and not once per cell.
    const std::string donde = lugar();
    const ConjuntoLeido* conjunto = nullptr;
    // The owner is the tileset with the highest first gid not above this one, whatever order they
    // are listed in. With first gids 1 and 11, gid 12 belongs to the second, as its tile 1.
    for (const ConjuntoLeido& c : mapa.conjuntos) {
      if (c.primerGid <= gid && (!conjunto || c.primerGid > conjunto->primerGid)) conjunto = &c;
    }
    const std::uint32_t id = conjunto ? gid - conjunto->primerGid : 0;
    // A tile count of 0 sets no upper limit; the missing property then refuses a tile the tileset
    // lacks.
    if (!conjunto || (conjunto->baldosas != 0 && id >= conjunto->baldosas)) {
      throw Fallo{capa, formato(_("%s holds tile %s, which is in no tileset"), {donde, std::to_string(gid)})};
    }
    if (soloElConjunto && conjunto->nombre != nombreDelConjunto) {
      throw Fallo{capa, formato(_("%s holds a tile of tileset '%s'; a circuit takes only the tiles of '%s'"),
                                {donde, conjunto->nombre, nombreDelConjunto})};
    }
    const auto digito = conjunto->digitos.find(id);
    if (digito == conjunto->digitos.end()) {
      throw Fallo{nombre, formato(_("tileset '%s': tile %s (used %s) has no int property \"digito\"; the import "
                                    "takes each tile's digit from it"),
                                  {conjunto->nombre, std::to_string(id), donde})};
    }
    // Checked before narrowing to a character: 10 would otherwise be written as ':'.
    if (digito->second < 0 || digito->second > 9) {
      throw Fallo{nombre, formato(_("tileset '%s': tile %s has digito %s, not 0 to 9"),
                                  {conjunto->nombre, std::to_string(id), std::to_string(digito->second)})};
    }
    const char hallado = static_cast<char>('0' + digito->second);
    if (gid < pequenos.size()) pequenos[gid] = hallado;
    return vistos[gid] = hallado;
  }
};

// An offset as Tiled shows it: no decimals where there are none.
std::string pixeles(double valor) {
  // %g gives at most six significant digits, so even -1.23457e-300 is well within the buffer.
  char texto[32];
  std::snprintf(texto, sizeof texto, "%g", valor);
  return texto;
}

}  // namespace

// Everything about the map's shape is checked before the output is begun; faults of single cells
// come up during the writing, as exceptions out of the callbacks. `mapa` has to last to the end,
// since the chosen layer and the digit lookup refer into it.
void importar(const std::string& entrada, const std::string& salida, const Importacion& como) {
  const MapaLeido mapa = leerTiled(entrada);
  noSobreLoLeido(salida);
  const std::string& nombre = como.nombre.empty() ? entrada : como.nombre;
  if (mapa.infinito) {
    throw Fallo{nombre, como.circuito ? _("is an infinite map; a circuit is a finite map 6 tiles wide")
                                      : _("is an infinite map; only finite maps can be imported")};
  }
  if (como.circuito && !mapa.otras.empty()) {
    throw Fallo{nombre, formato(_("holds %s; a circuit is one tile layer and nothing else"), {mapa.otras.front()})};
  }
  const CapaLeida& capa = capaElegida(nombre, mapa, como.capa, como.circuito);
  const std::string donde = lugarDeCapa(nombre, capa.nombre);
  // A path equal to the layer's own escaped name means no group around it. The escaping matters: a
  // layer named "a/b" has a slash in its name without being in a group.
  if (como.circuito && capa.ruta != parteDeRuta(capa.nombre)) {
    throw Fallo{donde, _("is in a group; a circuit's tile layer stands alone")};
  }
  if (como.circuito && (capa.desplazamientoX != 0 || capa.desplazamientoY != 0)) {
    throw Fallo{donde, formato(_("is offset by %s, %s pixels; a circuit's tile layer is not offset"),
                               {pixeles(capa.desplazamientoX), pixeles(capa.desplazamientoY)})};
  }
  if (mapa.ancho != static_cast<long long>(celdasPorFila) || capa.ancho != mapa.ancho) {
    throw Fallo{donde, capa.ancho == mapa.ancho
                           ? formato(_("is %s tiles wide, not 6"), {std::to_string(capa.ancho)})
                           : formato(_("is %s tiles wide and the map %s; both must be 6"),
                                     {std::to_string(capa.ancho), std::to_string(mapa.ancho)})};
  }
  if (capa.trozos) throw Fallo{donde, _("keeps its data in chunks, as infinite maps do")};
  if (capa.alto != mapa.alto) {
    throw Fallo{donde, formato(_("is %s rows tall and the map %s; a layer is as tall as its map"),
                               {altoDicho(capa.alto), altoDicho(mapa.alto)})};
  }
  // Past this check the height is neither negative nor above ten million, so the cast below is
  // exact and the cell count stays within 60 million.
  if (capa.alto < (como.circuito ? 0 : 1) || capa.alto > maximoFilas) {
    throw Fallo{donde, formato(como.circuito ? _("is %s rows tall; a circuit of 0 to %s rows, as tall as its layer, is saved")
                                             : _("is %s rows tall; a map of 1 to %s rows, as tall as its layer, is imported"),
                               {altoDicho(capa.alto), cifras(maximoFilas)})};
  }
  const auto filas = static_cast<std::size_t>(capa.alto);
  Digitos digitos{nombre, donde, mapa, como.circuito, {}};
  escribirSalida(salida, [&](Trozos& trozos) {
    // The count comes from the declared height, before any cell is seen. It holds because
    // recorrerCeldas throws unless the data has exactly that many cells.
    trozos.poner(std::to_string(filas) + "\n");
    // Rows are handed on a block at a time, not one by one.
    std::string bloque;
    bloque.reserve(1 << 16);
    // The newline is set once; cells overwrite only the places before it.
    char fila[celdasPorFila + 1];
    fila[celdasPorFila] = '\n';
    // Counts cells across batches. A batch of 1024 ends four cells into a row, so `n` and `fila`
    // live outside the callback for the next batch to go on from.
    std::uint64_t n = 0;
    recorrerCeldas(nombre, capa, filas * celdasPorFila, [&](const std::uint32_t* gids, std::size_t cuantos) {
      for (const std::uint32_t* gid = gids; gid != gids + cuantos; ++gid, ++n) {
        const std::size_t columna = n % celdasPorFila;
        // Counted from 1 for the user: n = 13 is row 3, column 2.
        const auto lugar = [&] {
          return formato(_("the cell at row %s, column %s"),
                         {std::to_string(n / celdasPorFila + 1), std::to_string(columna + 1)});
        };
        if (*gid == 0) throw Fallo{donde, formato(_("%s is empty"), {lugar()})};
        // Tested before the lookup, which would take the flag bits for part of a huge tile number.
        if (*gid & banderas) throw Fallo{donde, formato(_("%s is flipped or rotated"), {lugar()})};
        fila[columna] = digitos.de(*gid, lugar);
        if (columna + 1 == celdasPorFila) {
          bloque.append(fila, sizeof fila);
          // Handed on while there may be no room for another row, so the block never outgrows its
          // reserve: with 7 bytes a row, after 9362 rows, at 65534 bytes.
          if (bloque.size() >= (1 << 16) - sizeof fila) {
            trozos.poner(bloque);
            bloque.clear();
          }
        }
      }
    });
    // The rows left since the last full block; for a circuit of no rows this is empty and the
    // count stands alone.
    trozos.poner(bloque);
  });
}
