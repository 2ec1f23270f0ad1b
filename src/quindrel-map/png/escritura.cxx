// The pictures' bytes, through libpng: built into the formats module, which
// the command loads when it first writes a picture.
#include "png/indexado.h"

#include "comun/fallo.h"

#include <png.h>

#include <vector>

namespace {

// libpng's errors and a writer that gives up end the picture by an
// exception, which takes the libpng frames down with it: nothing is kept
// there but what png_destroy_write_struct frees.
void escribirBytes(png_structp png, png_bytep datos, png_size_t n) {
  // anadir answers false once the writer gives up. A libpng write callback has no return value to
  // carry that, so it leaves as an exception.
  if (!static_cast<Trozos*>(png_get_io_ptr(png))->anadir({reinterpret_cast<const char*>(datos), n})) {
    throw Interrumpida{};
  }
}

// Given to libpng in place of a null pointer, for which it would install its own flush and take
// the Trozos for a FILE.
void sinVaciar(png_structp) {}

// libpng requires that its error handler not return; throwing meets that without a setjmp in
// escribirPng.
[[noreturn]] void fallar(png_structp, png_const_charp texto) { throw Fallo{"libpng", texto}; }

void noAvisar(png_structp, png_const_charp) {}

// Frees both structs on every way out of escribirPng, exceptions included. `info` stays null until
// it is created, and libpng is then handed no info to free.
struct Destruir {
  png_structp png;
  png_infop info;
  ~Destruir() { png_destroy_write_struct(&png, info ? &info : nullptr); }
};

}  // namespace

void escribirPng(Trozos& trozos, std::uint32_t ancho, std::uint32_t alto,
                 const std::function<void(const PonerFila&)>& producir, const std::vector<Rgb>& masColores) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, fallar, noAvisar);
  if (!png) throw Fallo{"libpng", _("out of memory")};
  Destruir destruir{png, nullptr};
  destruir.info = png_create_info_struct(png);
  if (!destruir.info) throw Fallo{"libpng", _("out of memory")};
  png_infop info = destruir.info;
  png_set_write_fn(png, &trozos, escribirBytes, sinVaciar);
  png_set_IHDR(png, info, ancho, alto, 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  std::vector<png_color> paleta;
  for (const std::vector<Rgb>* colores : {&paletaDeBaldosas(), &masColores}) {
    for (const Rgb& color : *colores) paleta.push_back({color.rojo, color.verde, color.azul});
  }
  // An index is one byte, so the tiles' colours and masColores share 256 entries. masColores start
  // where the tiles' end, at the index primerColorAnadido() returns.
  if (paleta.size() > 256) throw Fallo{"libpng", _("more colours than a palette holds")};
  png_set_PLTE(png, info, paleta.data(), static_cast<int>(paleta.size()));
  // One alpha entry covers index 0 alone; PNG takes the palette entries past the end of tRNS as
  // opaque.
  png_byte alfa = 0;
  png_set_tRNS(png, info, &alfa, 1, nullptr);
  png_write_info(png, info);
  std::uint32_t filas = 0;
  producir([&](const unsigned char* indices) {
    ++filas;
    png_write_row(png, indices);
  });
  // Checked before png_write_end, so a picture with a wrong number of rows is not finished as if
  // it were whole.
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
          // Pixel row y of the strip takes row y of each tile in turn: digit 3's begins three tile
          // widths in.
          std::copy_n(&baldosa[static_cast<std::size_t>(y) * anchoBaldosa], anchoBaldosa,
                      &fila[static_cast<std::size_t>(d) * anchoBaldosa]);
        }
        poner(fila.data());
      }
    });
  });
}
