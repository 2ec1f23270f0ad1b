// export: a circuit as a Tiled map. The map's text is made by the XML or
// JSON library around a mark where the layer's data goes; the data, which
// grows with the circuit, is streamed into that place.
#include "ordenes.h"

#include "comun/celdas.h"
#include "comun/lote.h"
#include "comun/entrada.h"
#include "png/indexado.h"
#include "exportado.h"
#include "tiled/tiled.h"

#include <nlohmann/json.hpp>

#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <filesystem>
#include <memory>

namespace {

// The kind of Tiled map a name's ending says.
Formato formatoDe(const std::string& nombre) {
  std::string final = nombre.size() >= 4 ? nombre.substr(nombre.size() - 4) : "";
  std::transform(final.begin(), final.end(), final.begin(), [](unsigned char c) { return std::tolower(c); });
  if (final == ".tmx") return Formato::tmx;
  if (final == ".tmj") return Formato::tmj;
  throw Fallo{nombre, nombre == "-" || extension(nombre).empty()
                         ? _("its name does not say which kind of Tiled map to write: give --format tmx or --format tmj")
                         : _("a Tiled map's name ends in .tmx (XML) or .tmj (JSON)")};
}

// The kind named as --format names it.
Formato formatoLlamado(const std::string& nombre) {
  if (nombre == nombresDeFormato[0]) return Formato::tmx;
  if (nombre == nombresDeFormato[1]) return Formato::tmj;
  throw Fallo{"--format " + nombre, _("not tmx or tmj")};
}

std::string textoTmj(std::size_t filas, const std::string& imagen) {
  using nlohmann::json;
  json baldosas = json::array();
  for (int d = 0; d < tiposDeBaldosa; ++d) {
    baldosas.push_back({{"id", d}, {"properties", {{{"name", propiedadDigito}, {"type", "int"}, {"value", d}}}}});
  }
  const json conjunto = {{"columns", tiposDeBaldosa},         {"firstgid", 1},
                         {"image", imagen},        {"imageheight", altoBaldosa},
                         {"imagewidth", tiposDeBaldosa * anchoBaldosa}, {"margin", 0},
                         {"name", nombreDelConjunto}, {"spacing", 0},
                         {"tilecount", tiposDeBaldosa},      {"tileheight", altoBaldosa},
                         {"tiles", baldosas},      {"tilewidth", anchoBaldosa}};
  const json capa = {{"data", marcaDeDatos}, {"height", filas},  {"id", 1},        {"name", nombreDeLaCapa},
                     {"opacity", 1},  {"type", "tilelayer"}, {"visible", true}, {"width", celdasPorFila},
                     {"x", 0},        {"y", 0}};
  const json mapa = {{"compressionlevel", -1}, {"height", filas},
                     {"infinite", false},      {"layers", {capa}},
                     {"nextlayerid", 2},       {"nextobjectid", 1},
                     {"orientation", "orthogonal"}, {"renderorder", "right-down"},
                     {"tiledversion", versionDeTiled}, {"tileheight", altoBaldosa},
                     {"tilesets", {conjunto}}, {"tilewidth", anchoBaldosa},
                     {"type", "map"},          {"version", versionDelFormato},
                     {"width", celdasPorFila}};
  std::string texto = mapa.dump(1) + "\n";
  // The mark is a JSON string here: the array takes the place of its quotes.
  const std::size_t donde = texto.find(std::string("\"") + marcaDeDatos + "\"");
  return texto.replace(donde, std::string(marcaDeDatos).size() + 2, std::string("[\n") + marcaDeDatos + "\n]");
}

// A folder as the kernel resolves it, links and ".." included; the text
// itself where it cannot be resolved.
std::filesystem::path carpetaReal(const std::filesystem::path& carpeta) {
  char real[PATH_MAX];
  const std::string texto = carpeta.empty() ? "." : carpeta.string();
  return ::realpath(texto.c_str(), real) ? std::filesystem::path(real) : std::filesystem::absolute(texto);
}

// Where the tileset's picture goes: a name the map can give relative to
// its own folder, and the name to write it under. Standard output has the
// current folder for its folder.
std::pair<std::string, std::string> lugarDeLaImagen(const std::string& salida, const std::string& imagen) {
  namespace fs = std::filesystem;
  const fs::path carpeta = salida == "-" ? fs::path() : fs::path(salida).parent_path();
  if (imagen.empty()) return {imagenPorOmision, (carpeta / imagenPorOmision).string()};
  const fs::path desde = carpetaReal(carpeta);
  const fs::path hacia = carpetaReal(fs::path(imagen).parent_path()) / fs::path(imagen).filename();
  const fs::path relativa = hacia.lexically_relative(desde);
  return {(relativa.empty() ? hacia : relativa).generic_string(), imagen};
}

// Whether `texto` is UTF-8, as the text of a Tiled map must be.
bool esUtf8(const std::string& texto) {
  for (std::size_t i = 0; i < texto.size();) {
    const auto b = static_cast<unsigned char>(texto[i]);
    const std::size_t largo = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
    if (largo == 0 || i + largo > texto.size()) return false;
    for (std::size_t k = 1; k < largo; ++k)
      if ((static_cast<unsigned char>(texto[i + k]) & 0xc0) != 0x80) return false;
    const std::uint32_t primero = b & (0xff >> (largo + 1));
    std::uint32_t punto = largo == 1 ? b : primero;
    for (std::size_t k = 1; k < largo; ++k) punto = punto << 6 | (static_cast<unsigned char>(texto[i + k]) & 0x3f);
    const std::uint32_t menor[] = {0, 0, 0x80, 0x800, 0x10000};
    if (punto < menor[largo] || punto > 0x10ffff || (punto >= 0xd800 && punto <= 0xdfff)) return false;
    i += largo;
  }
  return true;
}

// Where a name leads once its file is made: each link followed from its
// own folder, a dangling one too, as the kernel will follow them (40 at
// most), to the folder it resolves and the name in it.
std::filesystem::path destinoFinal(std::filesystem::path camino) {
  for (int enlaces = 0; enlaces < 40; ++enlaces) {
    std::error_code noEsEnlace;
    const std::filesystem::path siguiente = std::filesystem::read_symlink(camino, noEsEnlace);
    if (noEsEnlace) break;
    camino = siguiente.is_absolute() ? siguiente : camino.parent_path() / siguiente;
  }
  return carpetaReal(camino.parent_path()) / camino.filename();
}

// The same file, whether there or not yet: by device and inode, or by where
// the names will lead.
bool mismoDestino(const std::string& a, const std::string& b) {
  struct stat da {}, db {};
  if (stat(a.c_str(), &da) == 0 && stat(b.c_str(), &db) == 0) return da.st_dev == db.st_dev && da.st_ino == db.st_ino;
  return destinoFinal(a) == destinoFinal(b);
}

// Whether the picture must be written: not if that very picture is already
// there. Anything else of that name is left alone.
bool hayQueEscribir(const std::string& nombre, const std::string& png, bool nombrada) {
  const int fd = abrirParaLeer(nombre.c_str());
  if (fd < 0 && errno == ENOENT) return true;
  if (fd >= 0) {
    const Cerrar archivo{fd};
    // One byte more than the picture tells a longer file from it.
    if (leerHasta(nombre, fd, png.size() + 1) == png) return false;
  }
  throw Fallo{nombre, nombrada ? _("already exists and is not this tileset's picture; name another file")
                               : _("already exists and is not this tileset's picture; write the picture "
                                   "elsewhere with --tileset-image")};
}

// The tileset picture a batch's maps share, beside `salida` (any of their
// outputs) or at `imagen`: written once, before them, where it is not there.
void imagenUnaVez(const std::string& salida, const std::string& imagen) {
  const std::string destino = lugarDeLaImagen(salida, imagen).second;
  const std::string png = pngDelConjunto();
  if (hayQueEscribir(destino, png, !imagen.empty())) {
    escribirSalida(destino, [&](Trozos& trozos) { trozos.poner(png); });
  }
}

// `mapa` as a Tiled map, TMX or TMJ as `formato` says ("tmx", "tmj", or
// empty: by the name of `salida`), with its tileset picture at `imagen`
// (beside `salida` when empty).
void exportar(const std::string& mapa, const std::string& salida, const std::string& imagen,
              const std::string& formatoPedido) {
  const Formato formato = formatoPedido.empty() ? formatoDe(salida) : formatoLlamado(formatoPedido);
  if (salida == "-" && imagen.empty()) {
    throw Fallo{"export", _("a map on standard output needs --tileset-image, the file to write the tiles' picture to")};
  }
  const Cerrar archivo{abrirEntrada(mapa, maximoMapa)};
  const std::size_t filas = contarFilas(mapa, archivo.fd);
  if (filas == 0) throw Fallo{mapa, _("the circuit is empty, and a map of no rows is not one Tiled draws")};
  const auto [fuente, destino] = lugarDeLaImagen(salida, imagen);
  if (!esUtf8(fuente)) throw Fallo{destino, _("a Tiled map names its tileset picture in UTF-8, and this name is not")};
  if (salida != "-" && mismoDestino(salida, destino)) {
    throw Fallo{destino, _("is the map being written; the tileset picture needs a file of its own")};
  }
  const std::string png = pngDelConjunto();
  const bool escribirImagen = hayQueEscribir(destino, png, !imagen.empty());
  noSobreLoLeido(salida);
  noSobreLoLeido(destino);
  const std::string texto = formato == Formato::tmx ? textoTmx(filas, {fuente, ""}) : textoTmj(filas, fuente);
  const std::size_t donde = texto.find(marcaDeDatos);
  const std::string_view antes(texto.data(), donde);
  const std::string_view despues(texto.data() + donde + std::string(marcaDeDatos).size());

  struct stat hecha {};
  if (escribirImagen) {
    escribirSalida(destino, [&](Trozos& trozos) { trozos.poner(png); });
    if (stat(destino.c_str(), &hecha) != 0) throw falloDeSistema(destino, _("cannot look at the picture just written"));
  }
  try {
    escribirSalida(salida, [&](Trozos& trozos) {
      trozos.poner(antes);
      std::size_t vistas = 0;
      char celdas[maximoFilaCsv];
      recorrerFilas(mapa, archivo.fd, [&](std::string_view fila, std::size_t k, std::size_t linea) {
        avisarDeFila(mapa, fila, k, linea, N_("its cell is left empty"));
        trozos.poner({celdas, filaCsv(fila, k == filas, celdas)});
        vistas = k;
      });
      if (vistas != filas) throw Fallo{mapa, _("changed while it was being read")};
      trozos.poner(despues);
    });
  } catch (...) {
    // The picture was made for this map alone: it goes, wherever it was
    // made, but only if it is still the file this run made.
    if (escribirImagen) quitarArchivo(destino.c_str(), hecha);
    throw;
  }
}

struct OpcionesExport {
  std::vector<std::string> mapas;
  std::string salida, imagen, formato;
  OpcionesDeLote lote;
};

}  // namespace

Orden prepararExport(CLI::App& app) {
  auto opciones = std::make_shared<OpcionesExport>();
  CLI::App* exportar_ = app.add_subcommand("export", _("Write a circuit as a Tiled map, TMX or TMJ."));
  exportar_->add_option(N_("MAP"), opciones->mapas, _("The map files; - reads standard input"))->required()->type_name("");
  exportar_->add_option("-o,--output", opciones->salida, _("The map to write, ending in .tmx or .tmj; - writes standard output"))
      ->type_name("FILE");
  agregarOpcionesDeLote(*exportar_, opciones->lote);
  exportar_->add_option("--format", opciones->formato, _("tmx or tmj, for an output whose name does not say (such as -)"))
      ->type_name("KIND");
  exportar_->add_option("--tileset-image", opciones->imagen, _("Where to write the tile pictures (default: quindrel-tiles.png beside the map)"))
      ->type_name("PATH");
  return {exportar_, [opciones] {
            // Many maps into a folder are TMX unless --format says; their
            // tileset picture is written once, before them, and shared.
            const std::string extension = opciones->formato.empty() ? ".tmx" : "." + opciones->formato;
            struct stat carpeta {};
            if (!opciones->lote.carpeta.empty() && !opciones->mapas.empty() &&
                stat(opciones->lote.carpeta.c_str(), &carpeta) == 0 && S_ISDIR(carpeta.st_mode)) {
              formatoLlamado(extension.substr(1));
              imagenUnaVez(salidaEnCarpeta(opciones->lote.carpeta, "x", extension), opciones->imagen);
            }
            return porMapa("export", opciones->mapas, opciones->salida, opciones->lote, extension,
                           _("a map file to read"), [&](const std::string& mapa, const std::string& salida) {
                             exportar(mapa, salida, opciones->imagen, opciones->formato);
                           });
          },
          {{"--format", [](const std::vector<std::string>&) {
              return std::vector<std::string>(std::begin(nombresDeFormato), std::end(nombresDeFormato));
            }}}};
}
