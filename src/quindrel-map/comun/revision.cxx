#include "revision.h"

#include "comun/caracteres.h"
#include "comun/entrada.h"
#include "comun/filas.h"
#include "comun/normas.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <limits>
#include <tuple>
#include <optional>
#include <string_view>

namespace {

// Where a text line stands so far: the bytes and code points of the pieces
// of it already read (a NUL or the line limit cuts a line into several).
struct Columnas {
  std::size_t bytes = 0, puntos = 0;
  bool utf8 = true;

  // The column of byte `i` of `pieza`, the piece read now.
  std::size_t de(std::string_view pieza, std::size_t i) const {
    const auto todo = puntosDeCodigo(pieza);
    if (utf8 && todo) return puntos + *puntosDeCodigo(pieza.substr(0, i)) + 1;
    return bytes + i + 1;
  }
  void pasar(std::string_view pieza, std::size_t fin) {
    const auto todo = puntosDeCodigo(pieza);
    utf8 = utf8 && todo;
    bytes += pieza.size() + fin;
    puntos += todo.value_or(0) + fin;
  }
};

// The findings of a file, told in line and column order: of more than
// maximoMostrados, the first in that order, however late they are found
// (the count line's is found last), kept as a heap of the first so far.
struct Hallador {
  Revision r;
  // The last finding's code and line: a kind is told once a text line.
  std::string_view ultimoCodigo;  // a literal, or a rule's code, which outlives the reading
  std::size_t ultimaLinea = 0;
  std::size_t primeraOculta = std::numeric_limits<std::size_t>::max();  // the first line of those not shown
  using Lugar = std::tuple<std::size_t, std::size_t, std::size_t>;  // line, column, and the order found
  std::vector<std::pair<Lugar, Hallazgo>> primeros;  // a heap, the last in line order on top

  static bool antes(const std::pair<Lugar, Hallazgo>& a, const std::pair<Lugar, Hallazgo>& b) { return a.first < b.first; }

  // Counts a finding; true when it is among those to show, its words then
  // made and given to `guardar`.
  bool contar(std::size_t linea, std::size_t columna, Gravedad gravedad, std::string_view codigo) {
    if (linea == ultimaLinea && ultimoCodigo == codigo) return false;
    ultimaLinea = linea;
    ultimoCodigo = codigo;
    ++r.hallazgos;
    if (gravedad == Gravedad::error) ++r.errores;
    if (gravedad == Gravedad::aviso) ++r.avisos;
    if (primeros.size() < maximoMostrados) return true;
    if (Lugar{linea, columna, r.hallazgos} < primeros.front().first) {
      primeraOculta = std::min(primeraOculta, std::get<0>(primeros.front().first));
      std::pop_heap(primeros.begin(), primeros.end(), antes);
      primeros.pop_back();
      return true;
    }
    primeraOculta = std::min(primeraOculta, linea);
    return false;
  }
  void guardar(Hallazgo h) {
    primeros.emplace_back(Lugar{h.linea, h.columna, r.hallazgos}, std::move(h));
    std::push_heap(primeros.begin(), primeros.end(), antes);
  }
  void hallar(std::size_t linea, std::size_t columna, Gravedad gravedad, std::string texto, const char* codigo) {
    if (contar(linea, columna, gravedad, codigo)) guardar({linea, columna, gravedad, std::move(texto), codigo});
  }
  // A team rule's: most of a map's findings may be one rule's, whose words
  // are copied only for those shown.
  void hallar(const Norma& n, std::size_t linea) {
    if (contar(linea, 1, n.gravedad, n.codigo)) guardar({linea, 1, n.gravedad, n.mensaje, n.codigo});
  }
  Revision acabar() {
    std::sort_heap(primeros.begin(), primeros.end(), antes);
    for (auto& [lugar, h] : primeros) r.mostrados.push_back(std::move(h));
    if (r.hallazgos > maximoMostrados) {
      const std::size_t ocultos = r.hallazgos - maximoMostrados;
      r.mostrados.push_back({primeraOculta, 0, Gravedad::nota,
                             formato(segun(ocultos, "%s more finding not shown", "%s more findings not shown"),
                                     {std::to_string(ocultos)}),
                             "ocultos"});
    }
    return std::move(r);
  }
};

bool esNumero(std::string_view texto) {
  return !texto.empty() && std::all_of(texto.begin(), texto.end(), [](unsigned char c) { return std::isdigit(c); });
}

// A line a merge left: one of '<', '=', '>' or '|' repeated, as many times
// as the marker size asked (git's is 7 unless an attribute says), then the
// end or a blank and a label.
bool marcaDeConflicto(std::string_view fila) {
  if (fila.empty() || std::string_view("<=>|").find(fila[0]) == std::string_view::npos) return false;
  const std::size_t fin = fila.find_first_not_of(fila[0]);
  return fin == std::string_view::npos || fila[fin] == ' ';
}

void revisarFila(Hallador& h, std::string_view fila, std::size_t k, std::size_t linea) {
  if (marcaDeConflicto(fila)) {
    h.hallar(linea, 0, Gravedad::error, _("an unresolved merge conflict marker"), "conflicto");
    return;
  }
  const Columnas inicio;
  const std::string numeroDeFila = std::to_string(k);
  if (fila.size() != celdasPorFila) {
    const bool corta = fila.size() < celdasPorFila;
    h.hallar(linea, corta ? 0 : inicio.de(fila, celdasPorFila), Gravedad::error,
             formato(unByteCadaCaracter(fila) ? _("%s, not 6") : _("%s; a row is 6 tile digits, a byte each"),
                     {largoDeFila(numeroDeFila, fila)}),
             corta ? "fila-corta" : "fila-larga");
  }
  const std::size_t mala = fila.find_first_not_of(digitosDeBaldosa);
  if (mala != std::string_view::npos) {
    h.hallar(linea, inicio.de(fila, mala), Gravedad::error,
             formato(_("row %s, column %s: %s is no tile digit"),
                     {numeroDeFila, std::to_string(columnaDe(fila, mala)), mostrarCaracter(fila, mala)}),
             "no-baldosa");
  }
}

// A count as the game reads it: leading zeros say nothing.
std::string sinCeros(const std::string& cuenta) {
  const std::size_t primera = cuenta.find_first_not_of('0');
  return primera == std::string::npos ? "0" : cuenta.substr(primera);
}

}  // namespace

Revision revisarMapa(const std::string& nombre, int fd, std::uint64_t tamano, const Normas* normas) {
  Hallador h;
  std::optional<Aplicacion> aplicacion;
  if (normas) aplicacion.emplace(*normas);
  const HallarNorma hallarDeNorma = [&h](const Norma& n, std::size_t linea) { h.hallar(n, linea); };
  std::string cuenta;
  std::size_t lineas = 0;
  std::size_t ultimaLinea = 1;
  std::size_t columnaFinal = 0;  // where the last line's bytes end
  // Rows cut off a line by a NUL or the line limit are told once, as that.
  std::size_t lineaPartida = 0;
  Columnas columnas;
  std::size_t lineaDeColumnas = 1;
  bool crlf = false;
  std::uint64_t leidos = 0;
  leerMapa(nombre, fd, [&](std::string_view l, Corte corte, std::size_t numero, std::size_t linea) {
    if (linea != lineaDeColumnas) columnas = {}, lineaDeColumnas = linea;
    if (numero == 1) cuenta.assign(l);
    if (corte == Corte::largo) {
      h.hallar(linea, columnas.de(l, l.size()), Gravedad::error,
               _("line longer than 1023 bytes: the editor reads it as several rows"), "linea-larga");
      lineaPartida = linea;
    } else if (corte == Corte::nul) {
      h.hallar(linea, columnas.de(l, l.size()), Gravedad::error,
               _("a NUL byte ends the line: the editor reads what follows it as another row"), "nul");
      lineaPartida = linea;
    } else if (corte == Corte::crlf && !crlf) {
      h.hallar(linea, columnas.de(l, l.size()), Gravedad::aviso,
               _("CR LF line ends, here and maybe further on: the editor reads them as LF"), "crlf");
      crlf = true;
    } else if (corte == Corte::fin && numero > 1 && !l.empty()) {
      h.hallar(linea, 0, Gravedad::error, _("the last row has no line end: the editor drops it"), "sin-fin");
    }
    // Every line but the count line and the last one is a row.
    // Nearly every row is sound: its words are made only for a finding.
    if (numero > 1 && corte != Corte::fin && linea != lineaPartida && !filaDeBaldosas(l)) {
      revisarFila(h, l, filasDeLineas(numero + 1), linea);
    }
    if (aplicacion && numero > 1 && corte != Corte::fin) aplicacion->fila(l, linea, hallarDeNorma);
    if (corte == Corte::fin) columnaFinal = columnas.de(l, l.size());
    // Only a line cut into pieces goes on after this piece; only then is
    // the place where the next piece starts worth counting.
    if (corte == Corte::nul || corte == Corte::largo) columnas.pasar(l, bytesDelFin(corte));
    ultimaLinea = linea;
    lineas = numero;
    leidos += l.size() + bytesDelFin(corte);
  });
  const std::size_t filas = filasDeLineas(lineas);
  const std::string numero = esNumero(cuenta) ? sinCeros(cuenta) : "";
  // A count past 19 digits is past any number of rows.
  const unsigned long long dicha = numero.empty() || numero.size() > 19 ? ULLONG_MAX : std::stoull(numero);
  if (tamano == 0) {
    h.hallar(1, 0, Gravedad::error, _("no count line: the file is empty"), "conteo");
  } else if (!esNumero(cuenta)) {
    h.hallar(1, 0, Gravedad::error,
             _("the count line is no number: the editor drops it, and with it a row if it is one; "
               "quindrel-map recount --force writes one over it"),
             "conteo");
  } else if (dicha != filas) {
    h.hallar(1, 0, Gravedad::error,
             formato(segun(dicha, "the count line says %s row; the editor reads %s; quindrel-map recount writes it anew",
                           "the count line says %s rows; the editor reads %s; quindrel-map recount writes it anew"),
                     {cuenta, std::to_string(filas)}),
             "conteo");
  }
  // The reader stops at the first 0x1A; what follows it is never read.
  if (tamano > leidos + 1) {
    const std::uint64_t despues = tamano - leidos - 1;
    h.hallar(ultimaLinea, columnaFinal, Gravedad::aviso,
             formato(segun(despues, "%s byte after a 0x1A byte: the editor never reads them",
                           "%s bytes after a 0x1A byte: the editor never reads them"),
                     {std::to_string(despues)}),
             "tras-1a");
  }
  if (aplicacion) aplicacion->acabar(hallarDeNorma);
  h.r.filas = filas;
  h.r.cuenta = cuenta;
  return h.acabar();
}

std::vector<Codigo> codigosDeHallazgo() {
  return {
      {"conteo", _("The count line is missing, is no number, or differs from the rows the editor reads.")},
      {"fila-corta", _("A row has fewer than six cells.")},
      {"fila-larga", _("A row has more than six cells.")},
      {"no-baldosa", _("A row holds a character that is no tile digit.")},
      {"linea-larga", _("A line is longer than 1023 bytes: the editor reads it as several rows.")},
      {"nul", _("A NUL byte ends a line: the editor reads what follows it as another row.")},
      {"crlf", _("Lines end in CR LF: the editor reads them as LF.")},
      {"sin-fin", _("The last row has no line end: the editor drops it.")},
      {"tras-1a", _("Bytes follow a 0x1A byte: the editor never reads them.")},
      {"conflicto", _("A merge left a conflict marker.")},
      {"interrumpido", _("An interrupted save left the old map or a partial new one beside the map.")},
      {"ocultos", _("More findings than a file shows.")},
  };
}
