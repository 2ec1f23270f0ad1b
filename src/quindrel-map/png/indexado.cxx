#include "indexado.h"

#include "comun/fallo.h"

#include <png.h>

#include <vector>

namespace {

struct Colores {
  std::vector<png_color> paleta;
  std::array<IndicesBaldosa, tiposDeBaldosa + 1> baldosas;  // digits 0 to 9, then the unknown cell
};

unsigned char indiceDe(std::vector<png_color>& paleta, const unsigned char* rgb) {
  for (std::size_t i = 1; i < paleta.size(); ++i) {
    if (paleta[i].red == rgb[0] && paleta[i].green == rgb[1] && paleta[i].blue == rgb[2]) {
      return static_cast<unsigned char>(i);
    }
  }
  paleta.push_back({rgb[0], rgb[1], rgb[2]});
  return static_cast<unsigned char>(paleta.size() - 1);
}

// The palette in the order the colours first appear, tile by tile in digit
// order: the same every time, so the same map gives the same bytes.
Colores hacerColores() {
  Colores colores;
  colores.paleta.push_back({0, 0, 0});  // transparent
  for (int b = 0; b <= tiposDeBaldosa; ++b) {
    const PixelesBaldosa& rgb = b < tiposDeBaldosa ? pixelesDeDigito(digitosDeBaldosa[b]) : idata_desconocida;
    for (std::size_t p = 0; p < colores.baldosas[b].size(); ++p) {
      colores.baldosas[b][p] = indiceDe(colores.paleta, &rgb[3 * p]);
    }
  }
  return colores;
}

const Colores& colores() {
  static const Colores hechos = hacerColores();
  return hechos;
}

// libpng's errors and a writer that gives up end the picture by an
// exception, which takes the libpng frames down with it: nothing is kept
// there but what png_destroy_write_struct frees.
void escribirBytes(png_structp png, png_bytep datos, png_size_t n) {
  if (!static_cast<Trozos*>(png_get_io_ptr(png))->anadir({reinterpret_cast<const char*>(datos), n})) {
    throw Interrumpida{};
  }
}

void sinVaciar(png_structp) {}

[[noreturn]] void fallar(png_structp, png_const_charp texto) { throw Fallo{"libpng", texto}; }

void noAvisar(png_structp, png_const_charp) {}

struct Destruir {
  png_structp png;
  png_infop info;
  ~Destruir() { png_destroy_write_struct(&png, info ? &info : nullptr); }
};

}  // namespace

const IndicesBaldosa& indicesDe(char c) {
  return colores().baldosas[esDigitoDeBaldosa(c) ? baldosaDeDigito(c) : tiposDeBaldosa];
}

unsigned char primerColorAnadido() { return static_cast<unsigned char>(colores().paleta.size()); }

void escribirPng(Trozos& trozos, std::uint32_t ancho, std::uint32_t alto,
                 const std::function<void(const PonerFila&)>& producir, const std::vector<Rgb>& masColores) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, fallar, noAvisar);
  if (!png) throw Fallo{"libpng", _("out of memory")};
  Destruir destruir{png, nullptr};
  destruir.info = png_create_info_struct(png);
  if (!destruir.info) throw Fallo{"libpng", _("out of memory")};
  png_infop info = destruir.info;
  png_set_write_fn(png, &trozos, escribirBytes, sinVaciar);
  const Colores& c = colores();
  png_set_IHDR(png, info, ancho, alto, 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  std::vector<png_color> paleta = c.paleta;
  for (const Rgb& color : masColores) paleta.push_back({color.rojo, color.verde, color.azul});
  if (paleta.size() > 256) throw Fallo{"libpng", _("more colours than a palette holds")};
  png_set_PLTE(png, info, paleta.data(), static_cast<int>(paleta.size()));
  png_byte alfa = 0;
  png_set_tRNS(png, info, &alfa, 1, nullptr);
  png_write_info(png, info);
  std::uint32_t filas = 0;
  producir([&](const unsigned char* indices) {
    ++filas;
    png_write_row(png, indices);
  });
  if (filas != alto) throw Fallo{"libpng", _("the picture did not get the rows it was made for")};
  png_write_end(png, nullptr);
}

std::string pngDelConjunto() {
  return enMemoria([](Trozos& trozos) {
    escribirPng(trozos, tiposDeBaldosa * anchoBaldosa, altoBaldosa, [](const PonerFila& poner) {
      std::array<unsigned char, tiposDeBaldosa * anchoBaldosa> fila{};
      for (int y = 0; y < altoBaldosa; ++y) {
        for (int d = 0; d < tiposDeBaldosa; ++d) {
          const IndicesBaldosa& baldosa = indicesDe(static_cast<char>('0' + d));
          std::copy_n(&baldosa[static_cast<std::size_t>(y) * anchoBaldosa], anchoBaldosa,
                      &fila[static_cast<std::size_t>(d) * anchoBaldosa]);
        }
        poner(fila.data());
      }
    });
  });
}
