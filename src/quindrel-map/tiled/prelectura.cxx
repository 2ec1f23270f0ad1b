// The pre-scan of a TMX map: its text read with each <data> element's text
// left in the file, so that a layer of millions of cells is never held as
// text; the layers are then pointed at their data in the file.
#include "lectura.h"

#include "comun/entrada.h"
#include "comun/fallo.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <random>
#include <string_view>

namespace {

std::string leerTramo(const std::string& nombre, int fd, std::uint64_t desde, std::uint64_t hasta) {
  std::string bytes(static_cast<std::size_t>(hasta - desde), '\0');
  for (std::size_t hecho = 0; hecho < bytes.size();) {
    const ssize_t n = pread(fd, bytes.data() + hecho, bytes.size() - hecho, static_cast<off_t>(desde + hecho));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw falloDeSistema(nombre, n < 0 ? _("cannot read") : _("changed while it was being read"));
    hecho += static_cast<std::size_t>(n);
  }
  return bytes;
}

// The first '<', '&' or NUL of `ventana` from `pos`, npos when none: a
// pass of memchr for each, many times faster than asking of each byte.
std::size_t primeraMarca(const std::string& ventana, std::size_t pos) {
  std::size_t primera = std::string::npos;
  for (const char c : {'<', '&', '\0'}) primera = std::min(primera, ventana.find(c, pos));
  return primera;
}

bool finDeNombre(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '>' || c == '/'; }

}  // namespace

SinDatos leerSinDatos(const std::string& nombre, int fd) {
  SinDatos r;
  std::random_device azar;
  char nonce[32];
  std::snprintf(nonce, sizeof nonce, "%08x%08x", azar(), azar());
  r.marca = std::string("@quindrel-") + nonce + "-";
  std::string ventana;          // bytes read and not yet decided on
  std::uint64_t base = 0;       // where in the file ventana begins
  std::uint64_t contenido = 0;  // where the data text under way began
  bool dentro = false;          // in a data element's text
  bool fin = false;
  std::vector<char> bloque(bloqueDeLectura);
  for (;;) {
    std::size_t pos = 0;
    for (;;) {
      if (!dentro) {
        const std::size_t abre = ventana.find("<data", pos);
        if (abre == std::string::npos || abre + 5 >= ventana.size()) {
          // What may begin "<data" waits for the next bytes.
          const std::size_t queda = abre != std::string::npos ? abre : ventana.size() > 5 ? ventana.size() - 5 : 0;
          r.texto.append(ventana, pos, std::max(queda, pos) - pos);
          pos = std::max(queda, pos);
          break;
        }
        if (!finDeNombre(ventana[abre + 5])) {
          r.texto.append(ventana, pos, abre + 5 - pos);
          pos = abre + 5;
          continue;
        }
        char comilla = 0;
        std::size_t cierra = abre + 5;
        for (; cierra < ventana.size(); ++cierra) {
          const char c = ventana[cierra];
          if (comilla) {
            if (c == comilla) comilla = 0;
          } else if (c == '"' || c == '\'') {
            comilla = c;
          } else if (c == '>') {
            break;
          }
        }
        if (cierra == ventana.size()) {
          r.texto.append(ventana, pos, abre - pos);
          pos = abre;
          break;
        }
        r.texto.append(ventana, pos, cierra + 1 - pos);
        pos = cierra + 1;
        if (ventana[cierra - 1] != '/') {
          dentro = true;
          contenido = base + pos;
        }
      } else {
        // The parser stops at a NUL: text holding one stays.
        const std::size_t marca = primeraMarca(ventana, pos);
        if (marca == std::string::npos) {
          r.iguales += static_cast<std::size_t>(std::count(ventana.begin() + static_cast<std::ptrdiff_t>(pos), ventana.end(), '='));
          pos = ventana.size();  // still in the file, if it is needed
          break;
        }
        r.iguales += static_cast<std::size_t>(std::count(ventana.begin() + static_cast<std::ptrdiff_t>(pos),
                                                         ventana.begin() + static_cast<std::ptrdiff_t>(marca), '='));
        const bool cierre = ventana.compare(marca, 6, "</data") == 0;
        if (ventana[marca] == '<' && marca + 6 >= ventana.size() && !fin) {
          pos = marca;
          break;
        }
        // A text shorter than its mark stays: the text parsed is never
        // longer than the file.
        if (ventana[marca] == '<' && cierre && marca + 6 < ventana.size() && finDeNombre(ventana[marca + 6]) &&
            base + marca - contenido >= 64) {
          r.texto += r.marca + std::to_string(r.tramos.size()) + "@";
          r.tramos.emplace_back(contenido, base + marca);
          r.igualesFuera += r.iguales;
        } else {
          r.texto += leerTramo(nombre, fd, contenido, base + marca);
        }
        r.iguales = 0;
        dentro = false;
        pos = marca;
      }
    }
    ventana.erase(0, pos);
    base += pos;
    if (fin) break;
    const ssize_t n = read(fd, bloque.data(), bloque.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw falloDeSistema(nombre, _("cannot read"));
    if (n == 0) {
      fin = true;
    } else {
      ventana.append(bloque.data(), static_cast<std::size_t>(n));
    }
  }
  // A text never closed is kept as it is, for the parser to tell.
  if (dentro) r.texto += leerTramo(nombre, fd, contenido, base + ventana.size());
  r.texto += ventana;
  return r;
}

bool datosEnArchivo(MapaLeido& mapa, const SinDatos& sin, int fd) {
  std::vector<bool> usados(sin.tramos.size(), false);
  std::shared_ptr<const int> archivo;
  std::size_t halladas = 0;
  for (CapaLeida& capa : mapa.capas) {
    if (capa.texto.find(sin.marca) == std::string_view::npos) continue;
    const std::string_view numero = capa.texto.substr(sin.marca.size());
    std::size_t k = 0;
    if (capa.texto.rfind(sin.marca, 0) != 0 || numero.size() < 2 || numero.back() != '@') return false;
    for (const char c : numero.substr(0, numero.size() - 1)) {
      if (c < '0' || c > '9' || k > sin.tramos.size()) return false;
      k = k * 10 + static_cast<std::size_t>(c - '0');
    }
    if (k >= sin.tramos.size() || usados[k]) return false;
    usados[k] = true;
    ++halladas;
    if (!archivo) {
      const int copia = dup(fd);
      if (copia < 0) throw falloDeSistema("import", _("cannot keep the map open"));
      archivo = std::shared_ptr<const int>(new int(copia), [](const int* d) {
        close(*d);
        delete d;
      });
    }
    capa.archivo = archivo;
    capa.desde = sin.tramos[k].first;
    capa.hasta = sin.tramos[k].second;
    capa.texto = {};
  }
  return halladas == sin.tramos.size();
}
