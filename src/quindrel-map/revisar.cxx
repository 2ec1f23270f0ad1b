// check: what in a map file the editor reads otherwise than it looks, in
// the form compilers use, FILE:LINE: error|warning: text.
#include "celdas.h"
#include "entrada.h"
#include "ordenes.h"

#include <cstdio>

namespace {

struct Revision {
  // Held by reference, so the string must outlive the Revision.
  const std::string& mapa;
  bool callado;
  std::size_t hallazgos = 0;

  // Counts a finding even when callado keeps it from being printed, since the quiet summary and
  // the status revisar returns rest on the count.
  void hallar(std::size_t linea, const char* gravedad, const std::string& texto) {
    ++hallazgos;
    if (!callado) std::printf("%s:%zu: %s: %s\n", mostrar(mapa).c_str(), linea, gravedad, texto.c_str());
  }
};

bool esNumero(std::string_view texto) {
  return !texto.empty() && texto.find_first_not_of("0123456789") == std::string_view::npos;
}

// The bytes a cut takes beyond the text handed over, so that the sum in revisarMapa can be set
// against the file's size; the line limit takes none.
std::size_t bytesDelFin(Corte corte) {
  switch (corte) {
    case Corte::lf:
    case Corte::nul: return 1;
    case Corte::crlf: return 2;
    default: return 0;
  }
}

void revisarFila(Revision& r, std::string_view fila, std::size_t k, std::size_t linea) {
  const std::string que = "row " + std::to_string(k);
  if (fila.size() != celdasPorFila) {
    r.hallar(linea, "error", que + " has " + std::to_string(fila.size()) + " characters, not 6");
  }
  // Only the first bad character is told, its column counted from 1. The length is checked apart,
  // so 12x45 gives two findings: 5 characters, and column 3.
  const std::size_t mala = fila.find_first_not_of("0123456789");
  if (mala != std::string_view::npos) {
    r.hallar(linea, "error", que + ", column " + std::to_string(mala + 1) + ": " + mostrarByte(fila[mala]) +
                                 " is no tile digit");
  }
}

// The findings of one file; throws when it cannot be read.
std::size_t revisarMapa(const std::string& mapa, bool callado) {
  std::uint64_t tamano = 0;
  const Cerrar archivo{abrirEntrada(mapa, maximoMapa, &tamano)};
  Revision r{mapa, callado};
  std::string cuenta;
  std::string anterior;
  std::size_t lineaAnterior = 0;
  std::size_t lineas = 0;
  std::size_t ultimaLinea = 1;
  // Rows cut off a line by a NUL or the line limit are told once, as that.
  std::size_t lineaPartida = 0;
  bool crlf = false;
  std::uint64_t leidos = 0;
  leerMapa(mapa, archivo.fd, [&](std::string_view l, Corte corte, std::size_t numero, std::size_t linea) {
    if (numero == 1) {
      cuenta.assign(l);
    } else if (numero > 2 && lineaAnterior != lineaPartida) {
      // A row is checked only once another piece follows it, so the piece that ends the file is
      // never taken for one: piece 3 has row 1, held from piece 2, checked.
      revisarFila(r, anterior, numero - 2, lineaAnterior);
    }
    if (corte == Corte::largo) {
      r.hallar(linea, "error", "line longer than 1023 bytes: the editor reads it as several rows");
      lineaPartida = linea;
    } else if (corte == Corte::nul) {
      r.hallar(linea, "error", "a NUL byte ends the line: the editor reads what follows it as another row");
      lineaPartida = linea;
    } else if (corte == Corte::crlf && !crlf) {
      r.hallar(linea, "warning", "CR LF line ends, here and maybe further on: the editor reads them as LF");
      crlf = true;
    } else if (corte == Corte::fin && numero > 1 && !l.empty()) {
      r.hallar(linea, "error", "the last row has no line end: the editor drops it");
    }
    anterior.assign(l);
    lineaAnterior = linea;
    ultimaLinea = linea;
    lineas = numero;
    leidos += l.size() + bytesDelFin(corte);
  });
  // The count line and the final piece are no rows, so 5 pieces make 3 rows; below 2 the unsigned
  // subtraction would wrap.
  const std::size_t filas = lineas < 2 ? 0 : lineas - 2;
  if (tamano == 0) {
    r.hallar(1, "error", "no count line: the file is empty");
  } else if (!esNumero(cuenta)) {
    r.hallar(1, "error", "the count line is no number: the editor drops it, and with it a row if it is one");
  } else if (cuenta.size() > 19 || std::stoull(cuenta) != filas) {
    // A count of 19 digits fits in 64 bits, so stoull cannot overflow; a longer one is told as
    // wrong without being converted.
    r.hallar(1, "error", "the count line says " + cuenta + (cuenta == "1" ? " row" : " rows") +
                             "; the editor reads " + std::to_string(filas));
  }
  // The reader stops at the first 0x1A; what follows it is never read.
  if (tamano > leidos + 1) {
    // The 1 taken off is the 0x1A itself: of 30 bytes with 20 read, 9 are told, and a 0x1A as the
    // very last byte gives no warning.
    r.hallar(ultimaLinea, "warning",
             std::to_string(tamano - leidos - 1) + " bytes after a 0x1A byte: the editor never reads them");
  }
  return r.hallazgos;
}

}  // namespace

int revisar(const std::vector<std::string>& mapas, bool callado) {
  int estado = 0;
  for (const std::string& mapa : mapas) {
    try {
      const std::size_t hallazgos = revisarMapa(mapa, callado);
      if (callado) std::printf("%s: %zu finding%s\n", mostrar(mapa).c_str(), hallazgos, hallazgos == 1 ? "" : "s");
      // Findings set 1 only over 0, so they never replace an earlier file's failure status.
      if (hallazgos > 0 && estado == 0) estado = 1;
    } catch (const Fallo& fallo) {
      estado = decir(fallo);
    }
  }
  return estado;
}
