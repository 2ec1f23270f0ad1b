/*
 * Settles whether a map is TMX or TMJ, from its file name or a --format value, throwing a Fallo
 * rather than guessing.
 */
#include "tiled.h"

#include "comun/fallo.h"
#include "comun/salida.h"

#include <algorithm>
#include <cctype>

Formato formatoDe(const std::string& nombre) {
  std::string final = nombre.size() >= 4 ? nombre.substr(nombre.size() - 4) : "";
  // Case is ignored, so "mapa.TMX" is tmx; the unsigned char keeps bytes above 127 valid for
  // tolower.
  std::transform(final.begin(), final.end(), final.begin(), [](unsigned char c) { return std::tolower(c); });
  if (final == ".tmx") return Formato::tmx;
  if (final == ".tmj") return Formato::tmj;
  throw Fallo{nombre, nombre == "-" || extension(nombre).empty()
                         ? _("its name does not say which kind of Tiled map to write: give --format tmx or --format tmj")
                         : _("a Tiled map's name ends in .tmx (XML) or .tmj (JSON)")};
}

Formato formatoLlamado(const std::string& nombre) {
  // Matched exactly, unlike a file's ending: "TMX" is refused here.
  if (nombre == nombresDeFormato[0]) return Formato::tmx;
  if (nombre == nombresDeFormato[1]) return Formato::tmj;
  throw Fallo{"--format " + nombre, _("not tmx or tmj")};
}
