// Writes the program's icon at one size as a PNG file.
#include "images/icono.h"

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

// Expects lado * lado pixels of four bytes each. On failure it prints the reason, removes the file
// if it had been opened, and returns false.
static bool escribirPng(const char* nombre, int lado, const std::vector<png_byte>& rgba) {
  std::FILE* archivo = std::fopen(nombre, "wb");
  if (!archivo) {
    std::fprintf(stderr, "icono: cannot create %s: %s\n", nombre, std::strerror(errno));
    return false;
  }
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  std::vector<png_bytep> filas(static_cast<std::size_t>(lado));
  // libpng takes an array of row pointers; at lado 32, row 1 starts at byte 128.
  for (int y = 0; y < lado; ++y) filas[y] = const_cast<png_bytep>(&rgba[4 * static_cast<std::size_t>(y) * lado]);
  // An error inside libpng jumps back here with a nonzero value, which leads to the else branch.
  bool escrito = png && info && setjmp(png_jmpbuf(png)) == 0;
  if (escrito) {
    png_init_io(png, archivo);
    png_set_IHDR(png, info, lado, lado, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_write_image(png, filas.data());
    png_write_end(png, nullptr);
  } else {
    std::fprintf(stderr, "icono: libpng failed writing %s\n", nombre);
  }
  png_destroy_write_struct(png ? &png : nullptr, info ? &info : nullptr);
  // fclose writes out what is still buffered, so a full disk may show only now.
  if (std::fclose(archivo) != 0 && escrito) {
    std::fprintf(stderr, "icono: cannot write %s: %s\n", nombre, std::strerror(errno));
    escrito = false;
  }
  if (!escrito) std::remove(nombre);
  return escrito;
}

int main(int argc, char** argv) {
  // A wrong argument count or a SIZE that is not a number gives 0, which the range check turns
  // into the usage message.
  const int lado = argc == 3 ? std::atoi(argv[1]) : 0;
  if (lado < 32 || lado > 4096) {
    std::fprintf(stderr, "usage: %s SIZE OUT.png (SIZE from 32 to 4096)\n", argv[0]);
    return 2;
  }
  return escribirPng(argv[2], lado, pixelesDelIcono(lado)) ? 0 : 1;
}
