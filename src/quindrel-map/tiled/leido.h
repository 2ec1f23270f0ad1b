// A Tiled map as the import reads it, whichever of its two forms it came
// in: what it declares, its tilesets' digits and its tile layers' data.
#ifndef QUINDREL_MAPA_LEIDO_H
#define QUINDREL_MAPA_LEIDO_H

#include "comun/idioma.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

struct ConjuntoLeido {
  std::uint32_t primerGid = 0;
  std::string nombre;
  std::uint64_t baldosas = 0;  // 0 when not given
  // Tile id to the int value of its digit property.
  std::map<std::uint32_t, long long> digitos;
};

// A layer's gids as a list: a byte each while every gid fits in one, as in
// any map of ten tiles; four once one does not.
struct ListaDeGids {
  std::vector<std::uint8_t> cortos;
  std::vector<std::uint32_t> largos;
  bool anchos = false;

  void reservar(std::size_t n) { cortos.reserve(n); }
  void poner(std::uint32_t gid) {
    if (!anchos && gid <= 0xff) {
      cortos.push_back(static_cast<std::uint8_t>(gid));
      return;
    }
    if (!anchos) {
      largos.assign(cortos.begin(), cortos.end());
      cortos = {};
      anchos = true;
    }
    largos.push_back(gid);
  }
  template <class Gid>
  void recorrer(Gid&& gid) const {
    if (anchos) {
      for (const std::uint32_t g : largos) gid(g);
    } else {
      for (const std::uint8_t g : cortos) gid(g);
    }
  }
};

// How an error names a layer of the Tiled map `archivo`.
inline std::string lugarDeCapa(const std::string& archivo, const std::string& capa) {
  return formato(_("%s: layer '%s'"), {archivo, capa});
}

struct CapaLeida {
  std::string nombre;
  std::string ruta;  // through its groups: "grupo/capa", a "/" or "\\" in a name escaped with "\\"
  long long ancho = 0, alto = 0;
  bool trozos = false;  // data in chunks, as infinite maps keep it
  std::string codificacion;  // "csv", "base64", or "" for a list of cells
  std::string compresion;    // "", "zlib", "gzip" or "zstd"
  double desplazamientoX = 0, desplazamientoY = 0;  // pixels, its groups' offsets added (TMX)
  std::string_view texto;    // the data as text, CSV or base64, in MapaLeido's own bytes
  ListaDeGids celdas;        // the data as a list of gids
  // Or the text left in the file, open at `archivo`: bytes [desde, hasta).
  std::shared_ptr<const int> archivo;
  std::uint64_t desde = 0, hasta = 0;
};

struct MapaLeido {
  long long ancho = 0, alto = 0;
  bool infinito = false;
  std::vector<ConjuntoLeido> conjuntos;
  std::vector<CapaLeida> capas;  // tile layers only, groups opened
  // The other layers, each as an error names it ("the object layer 'x'"), and
  // the groups that hold no tile layer (TMX).
  std::vector<std::string> otras;
  // The texts the layers' data is in: the TMX file itself, parsed in
  // place, or a TMJ map's data strings. Never moved once read.
  std::deque<std::string> textos;
};

// Reads a TMX or TMJ map, and the tilesets it names, told apart by their
// first byte. Throws a Fallo naming the file and the place.
MapaLeido leerTiled(const std::string& nombre);

// Hands `celdas` every gid of the layer's data in order, a batch at a time,
// `esperadas` of them at most: more or fewer is an error, found without
// decoding further than one cell past `esperadas`, and told after the
// cells before it have been handed on.
void recorrerCeldas(const std::string& nombre, const CapaLeida& capa, std::uint64_t esperadas,
                    const std::function<void(const std::uint32_t* gids, std::size_t cuantos)>& celdas);

#endif
