// check: what in a map file the editor reads otherwise than it looks, in
// the form compilers use, FILE:LINE: error|warning: text.
#include "ordenes.h"

#include "comun/celdas.h"
#include "comun/entrada.h"
#include "comun/filas.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <memory>

namespace {

// The findings a file prints at most; the rest are counted in one note.
constexpr std::size_t maximoMostrados = 100;

struct Revision {
  const std::string& mapa;
  bool callado;
  std::size_t hallazgos = 0;
  bool errores = false;
  std::size_t primeraOculta = 0;  // the line of the first finding not shown
  // The last finding's code and line: a kind is told once a text line.
  std::string ultimoCodigo{};
  std::size_t ultimaLinea = 0;

  // `codigo` names the kind of finding in every language, for scripts to
  // match: it ends the line, in brackets.
  void hallar(std::size_t linea, const char* gravedad, const std::string& texto, const char* codigo) {
    if (linea == ultimaLinea && ultimoCodigo == codigo) return;
    ultimaLinea = linea;
    ultimoCodigo = codigo;
    ++hallazgos;
    if (gravedad[0] == 'e') errores = true;
    if (hallazgos > maximoMostrados) {
      if (primeraOculta == 0) primeraOculta = linea;
      return;
    }
    if (!callado) std::printf("%s:%zu: %s: %s [%s]\n", mostrar(mapa).c_str(), linea, gravedad, texto.c_str(), codigo);
  }
  void acabar() const {
    if (callado || hallazgos <= maximoMostrados) return;
    const std::size_t ocultos = hallazgos - maximoMostrados;
    std::printf("%s:%zu: note: %s [ocultos]\n", mostrar(mapa).c_str(), primeraOculta,
                formato(segun(ocultos, "%s more finding not shown", "%s more findings not shown"),
                        {std::to_string(ocultos)})
                    .c_str());
  }
};

bool esNumero(std::string_view texto) {
  return !texto.empty() && std::all_of(texto.begin(), texto.end(), [](unsigned char c) { return std::isdigit(c); });
}


// A line git's merge left: seven of '<', '=', '>' or '|', then the end or a
// blank.
bool marcaDeConflicto(std::string_view fila) {
  constexpr std::size_t marca = 7;
  if (fila.size() < marca || std::string_view("<=>|").find(fila[0]) == std::string_view::npos) return false;
  return fila.find_first_not_of(fila[0]) >= marca && (fila.size() == marca || fila[marca] == ' ');
}

void revisarFila(Revision& r, std::string_view fila, std::size_t k, std::size_t linea) {
  if (marcaDeConflicto(fila)) {
    r.hallar(linea, "error", _("an unresolved merge conflict marker"), "conflicto");
    return;
  }
  const std::string numeroDeFila = std::to_string(k);
  if (fila.size() != celdasPorFila) {
    r.hallar(linea, "error",
             formato(segun(fila.size(), "row %s has %s character, not 6", "row %s has %s characters, not 6"),
                     {numeroDeFila, std::to_string(fila.size())}),
             fila.size() < celdasPorFila ? "fila-corta" : "fila-larga");
  }
  const std::size_t mala = fila.find_first_not_of(digitosDeBaldosa);
  if (mala != std::string_view::npos) {
    r.hallar(linea, "error",
             formato(_("row %s, column %s: %s is no tile digit"),
                     {numeroDeFila, std::to_string(mala + 1), mostrarByte(fila[mala])}),
             "no-baldosa");
  }
}

// A count as the game reads it: leading zeros say nothing.
std::string sinCeros(const std::string& cuenta) {
  const std::size_t primera = cuenta.find_first_not_of('0');
  return primera == std::string::npos ? "0" : cuenta.substr(primera);
}

// The findings of one file; throws when it cannot be read.
Revision revisarMapa(const std::string& mapa, bool callado) {
  std::uint64_t tamano = 0;
  const Cerrar archivo{abrirEntrada(mapa, maximoMapa, &tamano)};
  Revision r{mapa, callado};
  std::string cuenta;
  std::size_t lineas = 0;
  std::size_t ultimaLinea = 1;
  // Rows cut off a line by a NUL or the line limit are told once, as that.
  std::size_t lineaPartida = 0;
  bool crlf = false;
  std::uint64_t leidos = 0;
  leerMapa(mapa, archivo.fd, [&](std::string_view l, Corte corte, std::size_t numero, std::size_t linea) {
    if (numero == 1) cuenta.assign(l);
    if (corte == Corte::largo) {
      r.hallar(linea, "error", _("line longer than 1023 bytes: the editor reads it as several rows"), "linea-larga");
      lineaPartida = linea;
    } else if (corte == Corte::nul) {
      r.hallar(linea, "error", _("a NUL byte ends the line: the editor reads what follows it as another row"), "nul");
      lineaPartida = linea;
    } else if (corte == Corte::crlf && !crlf) {
      r.hallar(linea, "warning", _("CR LF line ends, here and maybe further on: the editor reads them as LF"), "crlf");
      crlf = true;
    } else if (corte == Corte::fin && numero > 1 && !l.empty()) {
      r.hallar(linea, "error", _("the last row has no line end: the editor drops it"), "sin-fin");
    }
    // Every line but the count line and the last one is a row.
    // Nearly every row is sound: its words are made only for a finding.
    if (numero > 1 && corte != Corte::fin && linea != lineaPartida && !filaDeBaldosas(l)) {
      revisarFila(r, l, filasDeLineas(numero + 1), linea);
    }
    ultimaLinea = linea;
    lineas = numero;
    leidos += l.size() + bytesDelFin(corte);
  });
  const std::size_t filas = filasDeLineas(lineas);
  const std::string numero = esNumero(cuenta) ? sinCeros(cuenta) : "";
  // A count past 19 digits is past any number of rows.
  const unsigned long long dicha = numero.empty() || numero.size() > 19 ? ULLONG_MAX : std::stoull(numero);
  if (tamano == 0) {
    r.hallar(1, "error", _("no count line: the file is empty"), "conteo");
  } else if (!esNumero(cuenta)) {
    r.hallar(1, "error",
             _("the count line is no number: the editor drops it, and with it a row if it is one; "
               "quindrel-map recount writes it anew"),
             "conteo");
  } else if (dicha != filas) {
    r.hallar(1, "error",
             formato(segun(dicha, "the count line says %s row; the editor reads %s; quindrel-map recount writes it anew",
                           "the count line says %s rows; the editor reads %s; quindrel-map recount writes it anew"),
                     {cuenta, std::to_string(filas)}),
             "conteo");
  }
  // The reader stops at the first 0x1A; what follows it is never read.
  if (tamano > leidos + 1) {
    const std::uint64_t despues = tamano - leidos - 1;
    r.hallar(ultimaLinea, "warning",
             formato(segun(despues, "%s byte after a 0x1A byte: the editor never reads them",
                           "%s bytes after a 0x1A byte: the editor never reads them"),
                     {std::to_string(despues)}),
             "tras-1a");
  }
  r.acabar();
  return r;
}

// Prints what in each map file the editor would read otherwise than it
// looks; returns the exit status: 1 when a file has an error (or, with
// `estricto`, a warning), 2 when a file cannot be read.
int revisar(const std::vector<std::string>& mapas, bool callado, bool estricto) {
  int estado = 0;
  for (const std::string& mapa : mapas) {
    try {
      const Revision r = revisarMapa(mapa, callado);
      const std::size_t hallazgos = r.hallazgos;
      if (callado) std::printf("%s: %zu finding%s\n", mostrar(mapa).c_str(), hallazgos, hallazgos == 1 ? "" : "s");
      if ((r.errores || (estricto && hallazgos > 0)) && estado == 0) estado = 1;
    } catch (const Fallo& fallo) {
      estado = decir(fallo);
    }
  }
  return estado;
}

struct OpcionesCheck {
  std::vector<std::string> mapas;
  bool callado = false, estricto = false;
};

}  // namespace

Orden prepararCheck(CLI::App& app) {
  auto opciones = std::make_shared<OpcionesCheck>();
  CLI::App* check = app.add_subcommand("check", _("Tell what in map files the editor reads otherwise than it looks."));
  check->add_option(N_("MAP"), opciones->mapas, _("The map files; - reads standard input"))->required()->type_name("");
  check->add_flag("-q,--quiet", opciones->callado, _("Print only the number of findings of each file"));
  check->add_flag("--strict", opciones->estricto, _("Exit 1 on warnings too, not only on errors"));
  return {check, [opciones] {
            falta(!opciones->mapas.empty(), "check", _("at least one map file"));
            return revisar(opciones->mapas, opciones->callado, opciones->estricto);
          }};
}
