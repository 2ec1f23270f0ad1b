// A layer's data as cells: CSV, a list, or base64 of the cells' 32-bit
// little-endian gids, raw or compressed with zlib, gzip or zstd. Compressed
// data is inflated only as far as the cells the map declares, and one more
// byte to tell that it holds too many: a small file never becomes a large
// one in memory.
#include "comun/fallo.h"
#include "leido.h"

#include <zlib.h>
#include <zstd.h>
#include <zstd_errors.h>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <new>

namespace {

struct Cuenta {
  const std::string& donde;
  std::uint64_t esperadas;
  const std::function<void(const std::uint32_t*, std::size_t)>& celdas;
  std::uint64_t vistas = 0;
  // Handed on a batch at a time: a call per cell is most of a small
  // import's work.
  std::array<std::uint32_t, 1024> tanda{};
  std::size_t enTanda = 0;

  void una(std::uint32_t gid) {
    if (vistas == esperadas) demasiadas();
    ++vistas;
    tanda[enTanda++] = gid;
    if (enTanda == tanda.size()) pasar();
  }
  // Emptied before the call: a cell the call refuses is not handed again.
  void pasar() {
    const std::size_t cuantas = enTanda;
    enTanda = 0;
    if (cuantas != 0) celdas(tanda.data(), cuantas);
  }
  [[noreturn]] void demasiadas() const {
    throw Fallo{donde, formato(_("its data holds more than the %s cells (6 by the height) the map declares"),
                               {std::to_string(esperadas)})};
  }
  void acabar() const {
    if (vistas < esperadas) {
      throw Fallo{donde, formato(_("its data holds %s cells, not the %s (6 by the height) the map declares"),
                                 {std::to_string(vistas), std::to_string(esperadas)})};
    }
  }
};

// Bytes of gids, little-endian, into cells; a gid may span two pieces.
struct Bytes {
  Cuenta& cuenta;
  std::array<unsigned char, 4> parte{};
  std::size_t tenidos = 0;

  void tomar(const unsigned char* p, std::size_t n) {
    std::size_t i = 0;
    // Whole gids at once while none is split between two pieces.
    for (; tenidos == 0 && i + 4 <= n; i += 4) {
      if (cuenta.vistas == cuenta.esperadas) cuenta.demasiadas();
      cuenta.una(p[i] | p[i + 1] << 8 | p[i + 2] << 16 | static_cast<std::uint32_t>(p[i + 3]) << 24);
    }
    for (; i < n; ++i) {
      if (cuenta.vistas == cuenta.esperadas) cuenta.demasiadas();
      parte[tenidos++] = p[i];
      if (tenidos == 4) {
        cuenta.una(parte[0] | parte[1] << 8 | parte[2] << 16 | static_cast<std::uint32_t>(parte[3]) << 24);
        tenidos = 0;
      }
    }
  }
  // How many more bytes are worth making: the rest of the cells declared,
  // and one byte to tell that there are more.
  std::size_t cabe(std::size_t hueco) const {
    const std::uint64_t resto = (cuenta.esperadas - cuenta.vistas) * 4 - tenidos + 1;
    return static_cast<std::size_t>(std::min<std::uint64_t>(hueco, resto));
  }
  void acabar() const {
    if (tenidos != 0) throw Fallo{cuenta.donde, _("its data does not end on a whole cell")};
    cuenta.acabar();
  }
};

// Blanks around a cell, as Tiled trims them: a no-break space among them.
const char* saltarBlancos(const char* p) {
  for (;;) {
    if (*p == ' ' || *p == '\n' || *p == '\r' || *p == '\t') {
      ++p;
    } else if (p[0] == '\xC2' && p[1] == '\xA0') {
      p += 2;
    } else {
      return p;
    }
  }
}

// Cells between commas, as Tiled reads them: blanks alone do not part two.
void csv(std::string_view texto, Cuenta& cuenta) {
  // The text ends where the parser ended it, with a NUL.
  if (texto.empty()) return;
  const char* p = saltarBlancos(texto.data());
  if (*p == '\0') return;
  for (;;) {
    std::uint64_t gid = 0;
    const char* inicio = p;
    while (*p >= '0' && *p <= '9' && gid <= 0xffffffffu) gid = gid * 10 + static_cast<std::uint64_t>(*p++ - '0');
    p = saltarBlancos(p);
    if (p == inicio || gid > 0xffffffffu || (*p != ',' && *p != '\0')) {
      throw Fallo{cuenta.donde, formato(_("its CSV data holds something that is no tile number, at cell %s"),
                                        {std::to_string(cuenta.vistas + 1)})};
    }
    cuenta.una(static_cast<std::uint32_t>(gid));
    if (*p == '\0') break;
    p = saltarBlancos(p + 1);
  }
}

// What each byte is in base64 text: a digit's value, a blank, the padding,
// or nothing it may hold. One look a byte, for layers of millions of cells.
constexpr unsigned char blancoBase64 = 64, rellenoBase64 = 65, ajenoBase64 = 66;
constexpr std::array<unsigned char, 256> valoresBase64 = [] {
  std::array<unsigned char, 256> v{};
  for (unsigned char& x : v) x = ajenoBase64;
  const char digitos[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (unsigned char d = 0; d < 64; ++d) v[static_cast<unsigned char>(digitos[d])] = d;
  for (const char c : {' ', '\n', '\r', '\t'}) v[static_cast<unsigned char>(c)] = blancoBase64;
  v['='] = rellenoBase64;
  return v;
}();

// Base64 text decoded a piece at a time: blanks between digits, at most two
// '=' at the end, the digits a multiple of four.
struct DeBase64 {
  const std::string& donde;
  std::uint32_t acumulado = 0;
  int bits = 0;
  std::size_t cifras = 0;
  std::size_t relleno = 0;

  // Hands `bytes` what `texto` decodes to, a piece at a time.
  template <class Bytes>
  void meter(std::string_view texto, Bytes&& bytes) {
    unsigned char hecho[4096];
    std::size_t n = 0;
    for (const char c : texto) {
      const unsigned char valor = valoresBase64[static_cast<unsigned char>(c)];
      if (valor == blancoBase64) continue;
      if (valor == rellenoBase64 && relleno < 2) {
        ++relleno;
        ++cifras;
        continue;
      }
      if (valor >= blancoBase64 || relleno > 0) throw Fallo{donde, _("its base64 data is broken")};
      ++cifras;
      acumulado = acumulado << 6 | static_cast<std::uint32_t>(valor);
      bits += 6;
      if (bits >= 8) {
        bits -= 8;
        hecho[n++] = static_cast<unsigned char>(acumulado >> bits & 0xff);
        if (n == sizeof hecho) {
          bytes(hecho, n);
          n = 0;
        }
      }
    }
    bytes(hecho, n);
  }
  void acabar() const {
    if (cifras % 4 != 0) throw Fallo{donde, _("its base64 data is broken")};
  }
};

// The layer's text, whole or a piece at a time from its file.
template <class Parte>
void texto(const CapaLeida& capa, const std::string& donde, Parte&& parte) {
  if (!capa.archivo) return parte(capa.texto);
  std::string trozo(1 << 16, '\0');
  for (std::uint64_t desde = capa.desde; desde < capa.hasta;) {
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(trozo.size(), capa.hasta - desde));
    const ssize_t leidos = pread(*capa.archivo, trozo.data(), n, static_cast<off_t>(desde));
    if (leidos < 0 && errno == EINTR) continue;
    if (leidos <= 0) throw falloDeSistema(donde, leidos < 0 ? _("cannot read") : _("changed while it was being read"));
    parte(std::string_view(trozo.data(), static_cast<std::size_t>(leidos)));
    desde += static_cast<std::uint64_t>(leidos);
  }
}

void inflar(const std::string& comprimidos, Bytes& salida) {
  z_stream z{};
  // 32 more on the window bits: a zlib or a gzip stream, told by its header.
  if (inflateInit2(&z, 15 + 32) != Z_OK) throw std::bad_alloc();
  std::array<unsigned char, 1 << 16> hecho;
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(comprimidos.data()));
  z.avail_in = static_cast<uInt>(comprimidos.size());
  int estado = Z_OK;
  try {
    while (estado != Z_STREAM_END) {
      z.next_out = hecho.data();
      z.avail_out = static_cast<uInt>(salida.cabe(hecho.size()));
      estado = inflate(&z, Z_NO_FLUSH);
      if (estado != Z_OK && estado != Z_STREAM_END && estado != Z_BUF_ERROR) {
        throw Fallo{salida.cuenta.donde, _("its compressed data is broken")};
      }
      const auto n = static_cast<std::size_t>(z.next_out - hecho.data());
      salida.tomar(hecho.data(), n);
      if (estado == Z_BUF_ERROR) {
        throw Fallo{salida.cuenta.donde, _("its compressed data is cut short")};
      }
    }
  } catch (...) {
    inflateEnd(&z);
    throw;
  }
  inflateEnd(&z);
}

void deZstd(const std::string& comprimidos, Bytes& salida) {
  // A frame may ask for a window as large as the cells the map declares,
  // as Tiled's highest levels do for long maps, and no larger: a small file
  // cannot ask for gigabytes.
  const std::uint64_t necesarios = salida.cuenta.esperadas * 4;
  int ventana = 10;  // zstd's smallest window, 1 KiB; its largest is 2 GiB
  while (ventana < 31 && (std::uint64_t{1} << ventana) < necesarios) ++ventana;
  ZSTD_DCtx* contexto = ZSTD_createDCtx();
  if (!contexto) throw std::bad_alloc();
  ZSTD_DCtx_setParameter(contexto, ZSTD_d_windowLogMax, ventana);
  std::array<unsigned char, 1 << 16> hecho;
  ZSTD_inBuffer entrada{comprimidos.data(), comprimidos.size(), 0};
  std::size_t pendiente = 1;
  try {
    while (pendiente != 0) {
      ZSTD_outBuffer out{hecho.data(), salida.cabe(hecho.size()), 0};
      pendiente = ZSTD_decompressStream(contexto, &out, &entrada);
      if (ZSTD_isError(pendiente) && ZSTD_getErrorCode(pendiente) == ZSTD_error_frameParameter_windowTooLarge) {
        throw Fallo{salida.cuenta.donde, formato(_("its zstd data asks for a window larger than the %s KiB its "
                                                   "cells can need"),
                                                 {std::to_string(std::uint64_t{1} << ventana >> 10)})};
      }
      if (ZSTD_isError(pendiente)) throw Fallo{salida.cuenta.donde, _("its compressed data is broken")};
      salida.tomar(hecho.data(), out.pos);
      if (pendiente != 0 && out.pos == 0 && entrada.pos == entrada.size) {
        throw Fallo{salida.cuenta.donde, _("its compressed data is cut short")};
      }
    }
  } catch (...) {
    ZSTD_freeDCtx(contexto);
    throw;
  }
  ZSTD_freeDCtx(contexto);
  if (entrada.pos != entrada.size) throw Fallo{salida.cuenta.donde, _("its compressed data has bytes after its end")};
}

void recorrerCapa(const CapaLeida& capa, const std::string& donde, Cuenta& cuenta) {
  if (capa.codificacion == "csv" || capa.codificacion.empty()) {
    if (!capa.compresion.empty()) throw Fallo{donde, _("compressed data must be base64")};
    capa.celdas.recorrer([&](std::uint32_t gid) { cuenta.una(gid); });
    // CSV is taken whole: its text is the size the cells are as text.
    std::string entero;
    if (capa.archivo) entero.reserve(static_cast<std::size_t>(capa.hasta - capa.desde));
    texto(capa, donde, [&](std::string_view parte) {
      if (capa.archivo) entero.append(parte);
    });
    csv(capa.archivo ? std::string_view(entero) : capa.texto, cuenta);
    return cuenta.acabar();
  }
  if (capa.codificacion != "base64") throw Fallo{donde, formato(_("unknown data encoding '%s'"), {capa.codificacion})};
  const std::string& compresion = capa.compresion;
  if (!compresion.empty() && compresion != "zlib" && compresion != "gzip" && compresion != "zstd") {
    throw Fallo{donde, formato(_("unknown data compression '%s'"), {compresion})};
  }
  DeBase64 base64{donde};
  Bytes salida{cuenta};
  if (compresion.empty()) {
    // Raw cells go on as they are decoded, once the whole text is known to
    // be base64: a broken text is told as that, whatever its cells.
    texto(capa, donde, [&](std::string_view parte) { base64.meter(parte, [](const unsigned char*, std::size_t) {}); });
    base64.acabar();
    DeBase64 deNuevo{donde};
    texto(capa, donde, [&](std::string_view parte) {
      deNuevo.meter(parte, [&](const unsigned char* p, std::size_t n) { salida.tomar(p, n); });
    });
  } else {
    std::string bytes;
    texto(capa, donde, [&](std::string_view parte) {
      base64.meter(parte, [&](const unsigned char* p, std::size_t n) { bytes.append(reinterpret_cast<const char*>(p), n); });
    });
    base64.acabar();
    if (compresion == "zstd") {
      deZstd(bytes, salida);
    } else {
      inflar(bytes, salida);
    }
  }
  salida.acabar();
}

}  // namespace

void recorrerCeldas(const std::string& nombre, const CapaLeida& capa, std::uint64_t esperadas,
                    const std::function<void(const std::uint32_t*, std::size_t)>& celdas) {
  const std::string donde = lugarDeCapa(nombre, capa.nombre);
  Cuenta cuenta{donde, esperadas, celdas};
  try {
    recorrerCapa(capa, donde, cuenta);
  } catch (...) {
    // The cells before a fault in the data go on first, as they came one
    // by one: a fault of theirs is the one told.
    cuenta.pasar();
    throw;
  }
  cuenta.pasar();
}
