// tiled: circuits edited in Tiled itself, through the extension shipped
// beside the command. `enable` and `disable` link it into the user's Tiled
// extensions folder; `open` and `save` are the extension's two halves: a
// map file as a TMX map that Tiled's own reader takes, and the TMX map
// Tiled's own writer made back as a map file, through the safe writer.
#include "ordenes.h"

#include "comun/entrada.h"
#include "comun/revision.h"
#include "comun/salida.h"
#include "exportado.h"
#include "tiled/importar.h"
#include "tiled/tiled.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

constexpr const char* nombreDelEnlace = "quindrel-map";

// The extension's folder as built and installed, as the kernel resolves it.
std::string carpetaDeLaExtension() {
  const std::string compartida = compartido("quindrel-map-generator/tiled");
  char real[PATH_MAX];
  if (compartida.empty() || !::realpath(compartida.c_str(), real)) {
    throw falloDeSistema(compartida, _("the Tiled extension is not installed beside the command"));
  }
  return real;
}

// Tiled's extensions folder, as Tiled finds it on this system.
std::string carpetaDeExtensiones() {
  const char* configuracion = std::getenv("XDG_CONFIG_HOME");
  if (configuracion && configuracion[0] == '/') return std::string(configuracion) + "/tiled/extensions";
  const char* casa = std::getenv("HOME");
  if (!casa || casa[0] != '/') throw Fallo{"HOME", _("is not set, and Tiled's extensions folder is found from it")};
  return std::string(casa) + "/.config/tiled/extensions";
}

// Makes `carpeta` and its parents, as mkdir -p does.
void hacerCarpetas(const std::string& carpeta) {
  for (std::size_t fin = carpeta.find('/', 1);; fin = carpeta.find('/', fin + 1)) {
    const std::string parte = carpeta.substr(0, fin);
    if (mkdir(parte.c_str(), 0777) != 0 && errno != EEXIST) throw falloDeSistema(parte, _("cannot make the folder"));
    if (fin == std::string::npos) return;
  }
}

// Where a link leads, or nothing when `camino` is no link.
std::string destinoDe(const std::string& camino) {
  std::vector<char> destino(PATH_MAX + 1);
  const ssize_t largo = readlink(camino.c_str(), destino.data(), PATH_MAX);
  return largo > 0 ? std::string(destino.data(), static_cast<std::size_t>(largo)) : "";
}

// Whether a link leads to a folder of this extension, of this install or of
// another prefix's.
bool esNuestro(const std::string& destino) {
  const std::string final = "/quindrel-map-generator/tiled";
  return destino.size() >= final.size() && destino.compare(destino.size() - final.size(), final.size(), final) == 0;
}

int habilitar() {
  const std::string extension = carpetaDeLaExtension();
  const std::string carpeta = carpetaDeExtensiones();
  const std::string enlace = carpeta + "/" + nombreDelEnlace;
  hacerCarpetas(carpeta);
  struct stat datos {};
  if (lstat(enlace.c_str(), &datos) == 0) {
    const std::string destino = destinoDe(enlace);
    if (!S_ISLNK(datos.st_mode) || !esNuestro(destino)) {
      throw Fallo{enlace, _("is there already and is not this extension's link; move it away, then enable again")};
    }
    if (destino == extension) {
      std::printf("%s\n", formato(_("The Tiled extension is already enabled: %s leads to %s."), {enlace, extension}).c_str());
      return 0;
    }
    // Another install's link: this one takes its place.
    if (unlink(enlace.c_str()) != 0) throw falloDeSistema(enlace, _("cannot remove the old link"));
  } else if (errno != ENOENT) {
    throw falloDeSistema(enlace, _("cannot look at it"));
  }
  if (symlink(extension.c_str(), enlace.c_str()) != 0) throw falloDeSistema(enlace, _("cannot make the link"));
  std::printf("%s\n", formato(_("The Tiled extension is enabled: %s leads to %s. Tiled opens and saves circuits "
                                "(*.txt) once it starts again."),
                              {enlace, extension})
                          .c_str());
  return 0;
}

int deshabilitar() {
  const std::string enlace = carpetaDeExtensiones() + "/" + nombreDelEnlace;
  struct stat datos {};
  if (lstat(enlace.c_str(), &datos) != 0) {
    if (errno != ENOENT) throw falloDeSistema(enlace, _("cannot look at it"));
    std::printf("%s\n", formato(_("The Tiled extension was not enabled: there is no %s."), {enlace}).c_str());
    return 0;
  }
  if (!S_ISLNK(datos.st_mode) || !esNuestro(destinoDe(enlace))) {
    throw Fallo{enlace, _("is not this extension's link; it is left as it is")};
  }
  if (unlink(enlace.c_str()) != 0) throw falloDeSistema(enlace, _("cannot remove the link"));
  std::printf("%s\n", formato(_("The Tiled extension is disabled: %s is gone."), {enlace}).c_str());
  return 0;
}

// Where a finding stands, as check writes it: FILE:LINE or FILE:LINE:COLUMN.
std::string lugarDe(const std::string& mapa, const Hallazgo& h) {
  return mostrar(mapa) + ":" + std::to_string(h.linea) + (h.columna ? ":" + std::to_string(h.columna) : "");
}

// A map file as a TMX map of its rows that names the extension's tileset.
// A save from Tiled writes the rows back as the editor writes them, so a
// map is refused that such a save would change otherwise than a warning
// tells: each of check's errors, and bytes after a 0x1A byte.
int abrir(const std::string& mapa, const std::string& salida) {
  const std::string tsx = carpetaDeLaExtension() + "/" + archivoDelConjunto;
  std::uint64_t tamano = 0;
  const Cerrar archivo{abrirEntrada(mapa, maximoMapa, &tamano)};
  const Revision revision = revisarMapa(mapa, archivo.fd, tamano);
  const std::string pista =
      formato(_("Tiled opens a circuit only as the editor would save it; %s lists every finding"),
              {"quindrel-map check " + paraLaConsola(mapa)});
  // The refusal names the cause: a count line that differs is mostly what
  // a broken row made of it, told first as it is line 1.
  const auto rechaza = [](const Hallazgo& h) { return h.gravedad == Gravedad::error || h.codigo == "tras-1a"; };
  const auto causa = std::find_if(revision.mostrados.begin(), revision.mostrados.end(),
                                  [&](const Hallazgo& h) { return rechaza(h) && h.codigo != "conteo"; });
  const auto primera = causa != revision.mostrados.end() ? causa : std::find_if(revision.mostrados.begin(), revision.mostrados.end(), rechaza);
  if (primera != revision.mostrados.end()) {
    throw Fallo{lugarDe(mapa, *primera), primera->texto + " [" + primera->codigo + "]; " + pista};
  }
  for (const Hallazgo& h : revision.mostrados) {
    if (h.gravedad == Gravedad::aviso) {
      avisar(lugarDe(mapa, h), h.texto + " [" + h.codigo + "]; " + _("a save from Tiled writes LF line ends"));
    }
  }
  if (lseek(archivo.fd, 0, SEEK_SET) != 0) throw falloDeSistema(mapa, _("cannot read"));
  noSobreLoLeido(salida);
  const std::size_t filas = revision.filas;
  // check found the count equal to the rows: only leading zeros can make
  // its text differ, and a save writes none.
  if (revision.cuenta != std::to_string(filas)) {
    avisar(mostrar(mapa) + ":1", formato(_("a save from Tiled writes the count line %s as %s"),
                                          {mostrar(revision.cuenta), std::to_string(filas)}));
  }
  const std::string texto = textoTmx(filas, {"", tsx});
  const std::size_t donde = texto.find(marcaDeDatos);
  escribirSalida(salida, [&](Trozos& trozos) {
    trozos.poner(std::string_view(texto).substr(0, donde));
    char celdas[maximoFilaCsv];
    const std::size_t vistas = recorrerFilas(mapa, archivo.fd, [&](std::string_view fila, std::size_t k, std::size_t) {
      trozos.poner({celdas, filaCsv(fila, k == filas, celdas)});
    });
    if (vistas != filas) throw Fallo{mapa, _("changed while it was being read")};
    trozos.poner(std::string_view(texto).substr(donde + std::string_view(marcaDeDatos).size()));
  });
  return 0;
}

struct OpcionesTiled {
  std::string accion, archivo, salida;
};

}  // namespace

Orden prepararTiled(CLI::App& app) {
  auto opciones = std::make_shared<OpcionesTiled>();
  CLI::App* tiled = app.add_subcommand("tiled", _("Edit circuits in Tiled itself, through the extension shipped with the command."));
  tiled->add_option(N_("ACTION"), opciones->accion,
                    _("enable or disable: link the extension into your Tiled extensions folder, or take the link away; "
                      "name, open and save: what the extension asks"))
      ->type_name("");
  tiled->add_option(N_("FILE"), opciones->archivo, _("open: the map file to read; save: the TMX map Tiled wrote"))->type_name("");
  tiled->add_option("-o,--output", opciones->salida, _("open: the TMX map to write; save: the map file to write"))->type_name("FILE");
  return {tiled, [opciones] {
            const std::string& accion = opciones->accion;
            falta(!accion.empty(), "tiled", _("an action: enable, disable, name, open or save"));
            const bool conArchivos = accion == "open" || accion == "save";
            if (!conArchivos && !opciones->archivo.empty())
              throw Fallo{opciones->archivo, formato(_("unexpected argument for tiled %s"), {accion})};
            if (accion == "enable") return habilitar();
            if (accion == "disable") return deshabilitar();
            if (accion == "name") {
              // TRANSLATORS: the name of the map format in Tiled's file dialogs.
              std::printf("%s\n", _("Circuit"));
              return 0;
            }
            if (!conArchivos) throw Fallo{accion, _("not an action of tiled; the actions are enable, disable, name, open and save")};
            faltaEntradaOSalida("tiled", opciones->archivo, accion == "open" ? _("a map file to read") : _("a TMX map to read"),
                                opciones->salida);
            if (accion == "open") return abrir(opciones->archivo, opciones->salida);
            importar(opciones->archivo, opciones->salida, {"", opciones->salida, true});
            return 0;
          },
          {{"ACTION", [](const std::vector<std::string>&) {
              return std::vector<std::string>{"enable", "disable", "name", "open", "save"};
            }}}};
}
