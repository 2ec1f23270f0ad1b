// Reading a Tiled map, TMX or TMJ, into one form: which reader a file takes,
// and what one reading keeps. Each kind's reader is in a file of its own.
#include "lectura.h"

#include "comun/entrada.h"
#include "comun/fallo.h"
#include "comun/salida.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

bool esXml(const std::string& bytes) {
  // A UTF-8 byte-order mark, as some editors save, comes before the text.
  const std::size_t primero = bytes.find_first_not_of(" \t\r\n", bytes.rfind("\xEF\xBB\xBF", 0) == 0 ? 3 : 0);
  return primero != std::string::npos && bytes[primero] == '<';
}

// A name that says its kind is read as that kind, so that a .tmx holding
// no XML is told as bad XML.
bool comoXml(const std::string& nombre, const std::string& bytes) {
  const std::string final = extension(nombre);
  if (final == ".tmx" || final == ".tsx" || final == ".xml") return true;
  if (final == ".tmj" || final == ".tsj" || final == ".json") return false;
  return esXml(bytes);
}

std::uint64_t Lectura::dentroDelLimite(const std::string& nombre, std::uint64_t tamano) {
  if (leidos + tamano > cotaDeTiled()) {
    throw Fallo{nombre, formato(_("with the Tiled files read before it, more than %s MiB, the most this command "
                                  "reads in one run"),
                                {std::to_string(cotaDeTiled() >> 20)})};
  }
  leidos += tamano;
  return tamano;
}

void Lectura::conjuntoAparte(const std::string& nombre, ConjuntoLeido& conjunto) {
  std::uint64_t tamano = 0;
  const Cerrar archivo{abrirEntrada(nombre, cotaDeTiled(), &tamano)};
  struct stat datos {};
  if (fstat(archivo.fd, &datos) != 0) throw falloDeSistema(nombre, _("cannot read"));
  const auto clave = std::make_pair(datos.st_dev, datos.st_ino);
  const auto leido = conjuntos.find(clave);
  if (leido != conjuntos.end()) {
    const std::uint32_t primero = conjunto.primerGid;
    conjunto = leido->second;
    conjunto.primerGid = primero;
    return;
  }
  std::string bytes = leerHasta(nombre, archivo.fd, dentroDelLimite(nombre, tamano));
  if (comoXml(nombre, bytes)) {
    conjuntoTsx(nombre, bytes, conjunto);
  } else {
    conjuntoTsj(nombre, bytes, conjunto);
  }
  conjuntos[clave] = conjunto;
}

std::string junto(const std::string& mapa, const std::string& fuente) {
  const std::filesystem::path camino(fuente);
  if (camino.is_absolute()) return fuente;
  return (std::filesystem::path(mapa).parent_path() / camino).string();
}

std::uint32_t primerGid(long long valor, const std::string& donde) {
  if (valor < 1 || valor > 0xfffffff) throw Fallo{donde, _("a tileset's firstgid is missing or out of range")};
  return static_cast<std::uint32_t>(valor);
}

// Groups of layers are opened as deep as Tiled's users nest them, and no
// deeper: a file of nothing but nested groups must not exhaust the stack.
constexpr int gruposAnidados = 64;

void demasiadoHondo(int hondo, const std::string& nombre) {
  if (hondo > gruposAnidados) {
    throw Fallo{nombre, formato(_("has layer groups nested more than %s deep"), {std::to_string(gruposAnidados)})};
  }
}

std::string parteDeRuta(const std::string& nombre) {
  std::string parte;
  for (const char c : nombre) {
    if (c == '/' || c == '\\') parte += '\\';
    parte += c;
  }
  return parte;
}

MapaLeido leerTiled(const std::string& nombre) {
  Lectura lectura;
  std::uint64_t tamano = 0;
  const Cerrar archivo{abrirEntrada(nombre, cotaDeTiled(), &tamano)};
  lectura.dentroDelLimite(nombre, tamano);
  // A TMJ map is parsed as it is read.
  std::string cabeza(std::min<std::uint64_t>(tamano, 4096), '\0');
  const ssize_t vistos = pread(archivo.fd, cabeza.data(), cabeza.size(), 0);
  if (vistos < 0) throw falloDeSistema(nombre, _("cannot read"));
  cabeza.resize(static_cast<std::size_t>(vistos));
  const bool blanca = cabeza.find_first_not_of(" \t\r\n") == std::string::npos;
  if (!comoXml(nombre, cabeza)) return leerTmj(lectura, nombre, archivo.fd, tamano);
  if (!blanca) {
    SinDatos sin = leerSinDatos(nombre, archivo.fd);
    if (!sin.tramos.empty()) {
      // Any fault is told as the whole text tells it, where it is in the file.
      try {
        MapaLeido mapa;
        mapa.textos.push_back(std::move(sin.texto));
        leerTmx(lectura, nombre, mapa.textos.back(), mapa, sin.igualesFuera);
        if (datosEnArchivo(mapa, sin, archivo.fd)) return mapa;
      } catch (const Fallo&) {
      }
    } else if (esXml(sin.texto)) {
      MapaLeido mapa;
      mapa.textos.push_back(std::move(sin.texto));
      leerTmx(lectura, nombre, mapa.textos.back(), mapa);
      return mapa;
    }
    // The whole text is read afresh: so are the tilesets it names.
    lectura = Lectura{tamano, {}};
    if (lseek(archivo.fd, 0, SEEK_SET) != 0) throw falloDeSistema(nombre, _("cannot read"));
  }
  MapaLeido mapa;
  mapa.textos.push_back(leerHasta(nombre, archivo.fd, tamano));
  leerTmx(lectura, nombre, mapa.textos.back(), mapa);
  return mapa;
}
