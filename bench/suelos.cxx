// The floors of the map command's jobs: each does only the part of a job no
// way of doing it can skip, on the same files, so that the bench can say how
// far above it the command is.
//   suelos check MAP             read, and one memchr a line
//   suelos export MAP OUT        read, each row to its six gids as CSV, the
//                                tileset picture and the map written, flushed
//   suelos import TILED OUT      read, parsed by the XML library in place
//                                (TMJ: the JSON library's own lexer, the
//                                cells of "data" alone kept), the layer's
//                                data decoded, the map written
//   suelos render MAP OUT        the picture's pixels through zlib at the
//                                level render uses, written
#include "png/indexado.h"

#include <fcntl.h>
#include <unistd.h>

#include <nlohmann/json.hpp>
#include <pugixml.hpp>
#include <zlib.h>
#include <zstd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// A `read` of zero bytes marks the end of the file, so its size is never asked for. Each job but
// `revisar` needs the bytes whole in memory, and `importar` also changes them in place.
std::string leerTodo(const char* nombre) {
  const int fd = open(nombre, O_RDONLY);
  std::string bytes;
  char bloque[1 << 16];
  for (ssize_t n; (n = read(fd, bloque, sizeof bloque)) > 0;) bytes.append(bloque, static_cast<std::size_t>(n));
  close(fd);
  return bytes;
}

void escribirTodo(const char* nombre, const std::string& bytes) {
  const int fd = open(nombre, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  for (std::size_t hecho = 0; hecho < bytes.size();) {
    // A write may take fewer bytes than asked for, so `hecho` advances by what was taken and the
    // next turn goes on from there, at most 1 MiB at a time.
    const ssize_t n = write(fd, bytes.data() + hecho, std::min<std::size_t>(bytes.size() - hecho, 1 << 20));
    if (n <= 0) break;
    hecho += static_cast<std::size_t>(n);
  }
  // The wait for the disk belongs to the measured time of each job that writes a file.
  fdatasync(fd);
  close(fd);
}

// Hands `fila` every line of the map after the count line.
template <class Fila>
void filas(const std::string& mapa, Fila fila) {
  const char* p = static_cast<const char*>(std::memchr(mapa.data(), '\n', mapa.size())) + 1;
  const char* const fin = mapa.data() + mapa.size();
  // A line is handed over only once its LF is found, so bytes after the last LF reach nobody.
  // `fila` gets a pointer into `mapa` and a length without the LF; the text is not ended by a zero
  // byte.
  for (const char* lf; p < fin && (lf = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(fin - p)))); p = lf + 1) {
    fila(p, static_cast<std::size_t>(lf - p));
  }
}

int revisar(const char* mapa) {
  const int fd = open(mapa, O_RDONLY);
  char bloque[1 << 16];
  std::size_t lineas = 0;
  for (ssize_t n; (n = read(fd, bloque, sizeof bloque)) > 0;) {
    // The search stops at the `n` bytes just read, since the rest of the block may hold bytes of
    // an earlier read. After an LF in the last byte the length left is 0, and `memchr` gives null.
    for (const char* p = bloque; (p = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(bloque + n - p)))); ++p) ++lineas;
  }
  close(fd);
  // The count decides the exit status: 0 with at least one LF, 1 with none.
  return lineas == 0;
}

int exportar(const char* mapa, const char* salida) {
  const std::string bytes = leerTodo(mapa);
  const std::string inicio = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<map>\n <layer>\n  <data encoding=\"csv\">\n";
  // Room for the longest text: a row of six cells and its LF takes 7 bytes, which gives 21 here,
  // and its CSV takes at most 6 * 3 + 1 = 19, when all six gids have two digits.
  std::string texto(inicio.size() + bytes.size() * 3, '\0');
  char* p = std::copy(inicio.begin(), inicio.end(), texto.data());
  filas(bytes, [&](const char* f, std::size_t) {
    for (int c = 0; c < 6; ++c) {
      // The gid is the cell's digit plus one, so only '9' needs two digits: the row "012349"
      // becomes "1,2,3,4,5,10,".
      if (f[c] == '9') *p++ = '1', *p++ = '0';
      else *p++ = static_cast<char>(f[c] + 1);
      *p++ = ',';
    }
    *p++ = '\n';
  });
  // The unused room must go before the closing tags are appended, or zero bytes would stand
  // between them and the rows.
  texto.resize(static_cast<std::size_t>(p - texto.data()));
  texto += "</data>\n </layer>\n</map>\n";
  escribirTodo((std::string(salida) + ".png").c_str(), pngDelConjunto());
  escribirTodo(salida, texto);
  return 0;
}

// The gids of a layer, decoded as its encoding says.
std::vector<std::uint32_t> gids(const char* texto, const char* codificacion, const char* compresion) {
  std::vector<std::uint32_t> todos;
  if (std::strcmp(codificacion, "csv") == 0) {
    todos.reserve(std::strlen(texto) / 2);
    for (const char* p = texto; *p;) {
      // Whatever is not a digit only separates gids, so commas and line ends need no case of their
      // own.
      if (*p < '0' || *p > '9') {
        ++p;
        continue;
      }
      std::uint32_t g = 0;
      for (; *p >= '0' && *p <= '9'; ++p) g = g * 10 + static_cast<std::uint32_t>(*p - '0');
      todos.push_back(g);
    }
    return todos;
  }
  signed char valor[256];
  // -1 marks the bytes outside the base64 alphabet; the loop below skips them, which covers the
  // blanks around the data and the "=" padding.
  std::memset(valor, -1, sizeof valor);
  const char* cifras = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (int i = 0; i < 64; ++i) valor[static_cast<unsigned char>(cifras[i])] = static_cast<signed char>(i);
  std::string binario;
  binario.reserve(std::strlen(texto) * 3 / 4);
  std::uint32_t bits = 0;
  int cuantos = 0;
  for (const char* p = texto; *p; ++p) {
    const int v = valor[static_cast<unsigned char>(*p)];
    if (v < 0) continue;
    bits = bits << 6 | static_cast<std::uint32_t>(v);
    // `cuantos` counts the low bits of `bits` not yet written; older ones above them are cut off
    // by the cast or shifted out. For "AQAA" the values are 0, 16, 0, 0: after two digits 12 bits
    // are held, 16 >> 4 gives byte 1 and 4 bits stay; the next two digits give a zero byte each.
    if ((cuantos += 6) >= 8) binario += static_cast<char>(bits >> (cuantos -= 8));
  }
  std::string datos;
  if (std::strcmp(compresion, "zstd") == 0) {
    ZSTD_DCtx* contexto = ZSTD_createDCtx();
    ZSTD_inBuffer entrada{binario.data(), binario.size(), 0};
    char trozo[1 << 16];
    // Starts at 1 only to enter the loop; zstd returns 0 once a frame is decoded and handed out
    // whole.
    for (std::size_t pendiente = 1; pendiente != 0 && !ZSTD_isError(pendiente);) {
      ZSTD_outBuffer salida{trozo, sizeof trozo, 0};
      pendiente = ZSTD_decompressStream(contexto, &salida, &entrada);
      datos.append(trozo, salida.pos);
      // Data that ends in the middle of a frame would otherwise keep the loop turning, with no
      // input left and no output coming.
      if (salida.pos == 0 && entrada.pos == entrada.size) break;
    }
    ZSTD_freeDCtx(contexto);
  } else if (*compresion) {
    z_stream z{};
    inflateInit2(&z, 15 + 32);  // zlib or gzip
    z.next_in = reinterpret_cast<Bytef*>(binario.data());
    z.avail_in = static_cast<uInt>(binario.size());
    char trozo[1 << 16];
    do {
      z.next_out = reinterpret_cast<Bytef*>(trozo);
      z.avail_out = sizeof trozo;
      if (inflate(&z, Z_NO_FLUSH) < 0) break;
      datos.append(trozo, sizeof trozo - z.avail_out);
    } while (z.avail_out == 0);
    inflateEnd(&z);
  } else {
    datos = std::move(binario);
  }
  // Four bytes make a gid, taken in the machine's own byte order, which must be little-endian as
  // in Tiled's data.
  todos.resize(datos.size() / 4);
  std::memcpy(todos.data(), datos.data(), todos.size() * 4);
  return todos;
}

void escribirMapa(const char* salida, const std::vector<std::uint32_t>& g) {
  const std::string cuenta = std::to_string(g.size() / 6) + "\n";
  // Filled with LFs beforehand, so the loop only steps over each row's end. Twelve gids take 2 +
  // 12 + 2 = 16 bytes: "2" and its LF, the cells, two LFs. Expects whole rows of six gids from 1
  // to 10.
  std::string mapa(cuenta.size() + g.size() + g.size() / 6, '\n');
  char* p = std::copy(cuenta.begin(), cuenta.end(), mapa.data());
  for (std::size_t i = 0; i < g.size(); i += 6, ++p) {
    for (std::size_t c = 0; c < 6; ++c) *p++ = static_cast<char>('0' + (g[i + c] - 1));
  }
  escribirTodo(salida, mapa);
}

// The cells of the layer's "data" list, and nothing else kept.
struct Celdas : nlohmann::json::json_sax_t {
  std::vector<std::uint32_t> gids;
  // `trasData` says that the last key read was "data", `enDatos` that the parser is inside the
  // list that followed it; only numbers met then are kept.
  bool trasData = false, enDatos = false;

  bool null() override { return true; }
  bool boolean(bool) override { return true; }
  bool number_integer(number_integer_t) override { return true; }
  bool number_unsigned(number_unsigned_t v) override {
    if (enDatos) gids.push_back(static_cast<std::uint32_t>(v));
    return true;
  }
  bool number_float(number_float_t, const string_t&) override { return true; }
  bool string(string_t&) override { return true; }
  bool binary(binary_t&) override { return true; }
  bool start_object(std::size_t) override { return true; }
  bool key(string_t& clave) override {
    trasData = clave == "data";
    return true;
  }
  bool end_object() override { return true; }
  bool start_array(std::size_t) override {
    enDatos = trasData;
    return true;
  }
  bool end_array() override {
    enDatos = false;
    return true;
  }
  // False makes `sax_parse` fail, and `importar` then returns 1 without writing a map.
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }
};

int importar(const char* tiled, const char* salida) {
  std::string bytes = leerTodo(tiled);
  if (bytes.compare(0, 1, "{") == 0) {
    Celdas celdas;
    if (!nlohmann::json::sax_parse(bytes, &celdas)) return 1;
    escribirMapa(salida, celdas.gids);
    return 0;
  }
  pugi::xml_document documento;
  // The parsed document points into `bytes` instead of copying it, so `bytes` must outlive
  // `documento` and stay untouched while it is used.
  documento.load_buffer_inplace(bytes.data(), bytes.size());
  const pugi::xml_node datos = documento.child("map").child("layer").child("data");
  // pugixml gives an empty string for a missing attribute, so data without a compression takes the
  // plain branch of `gids`.
  escribirMapa(salida, gids(datos.child_value(), datos.attribute("encoding").value(),
                            datos.attribute("compression").value()));
  return 0;
}

int dibujar(const char* mapa, const char* salida) {
  const std::string bytes = leerTodo(mapa);
  std::string png;
  z_stream z{};
  deflateInit(&z, Z_DEFAULT_COMPRESSION);
  // A line of the picture is a filter byte and one byte a pixel. The filter byte stays 0, PNG's
  // "none", as the copies below start at index 1.
  std::vector<unsigned char> linea(1 + 6 * anchoBaldosa), trozo(1 << 16);
  const auto comprimir = [&](int modo) {
    // Room left in `trozo` means that deflate has taken all its input, so `linea` can be
    // overwritten for the next line.
    do {
      z.next_out = trozo.data();
      z.avail_out = static_cast<uInt>(trozo.size());
      deflate(&z, modo);
      png.append(reinterpret_cast<char*>(trozo.data()), trozo.size() - z.avail_out);
    } while (z.avail_out == 0);
  };
  filas(bytes, [&](const char* f, std::size_t) {
    // One row of the map gives `altoBaldosa` lines of pixels, each joining line `y` of its six
    // tiles.
    for (int y = 0; y < altoBaldosa; ++y) {
      for (int c = 0; c < 6; ++c) {
        std::memcpy(&linea[1 + static_cast<std::size_t>(c) * anchoBaldosa],
                    &indicesDe(f[c])[static_cast<std::size_t>(y) * anchoBaldosa], anchoBaldosa);
      }
      z.next_in = linea.data();
      z.avail_in = static_cast<uInt>(linea.size());
      comprimir(Z_NO_FLUSH);
    }
  });
  // zlib holds back data until told that the input has ended, so this must come after the last row
  // and before `deflateEnd`.
  comprimir(Z_FINISH);
  deflateEnd(&z);
  escribirTodo(salida, png);
  return 0;
}

}  // namespace

// A wrong job name or number of arguments exits with 2, apart from the 1 of a job that fails.
int main(int argc, char** argv) {
  const std::string que = argc > 1 ? argv[1] : "";
  if (que == "check" && argc == 3) return revisar(argv[2]);
  if (que == "export" && argc == 4) return exportar(argv[2], argv[3]);
  if (que == "import" && argc == 4) return importar(argv[2], argv[3]);
  if (que == "render" && argc == 4) return dibujar(argv[2], argv[3]);
  std::fputs("usage: suelos check MAP | export MAP OUT | import TILED OUT | render MAP OUT\n", stderr);
  return 2;
}
