// The tile pictures: their format, their diamond and how they relate.
#include "images/fltk/tiles.h"

#include <gtest/gtest.h>

#include <set>
#include <utility>

namespace {

// Checks the ten tile pictures both as FLTK images and as raw bytes. pixel() turns a row and
// column into one colour number, and diferencias() compares two pictures through it, giving the
// set of places where they disagree. The table baldosas serves the tests that go through every
// tile, while the others name the arrays they compare. The tests only read these shared arrays, so
// they can run in any order.
struct Baldosa {
  const char* nombre;
  // A reference, so that its address still tells which tile this is: the chip and "not a copy"
  // checks compare addresses.
  const PixelesBaldosa& pixeles;
  Fl_RGB_Image& imagen;
};

const Baldosa baldosas[] = {
    {"baldosa", idata_baldosa, image_baldosa},       {"agujero", idata_agujero, image_agujero},
    {"bolaazul", idata_bolaazul, image_bolaazul},    {"meta", idata_meta, image_meta},
    {"salto", idata_salto, image_salto},             {"derecha", idata_derecha, image_derecha},
    {"izquierda", idata_izquierda, image_izquierda}, {"roto", idata_roto, image_roto},
    {"bolaverde", idata_bolaverde, image_bolaverde}, {"bolaroja", idata_bolaroja, image_bolaroja},
};

// Rows and columns from 1 at the top left.
unsigned long pixel(const PixelesBaldosa& p, int fila, int columna) {
  // Three bytes a pixel, 96 a row: row 2, column 1 gives (32 + 0) * 3 = 96. The range is not
  // checked, so callers keep to rows 1 to 15 and columns 1 to 32.
  const int i = ((fila - 1) * 32 + (columna - 1)) * 3;
  return (static_cast<unsigned long>(p[i]) << 16) | (p[i + 1] << 8) | p[i + 2];
}

bool dentroDelRombo(int fila, int columna) {
  // The diamond widens down to row 8 and narrows after it: row 1 has r = 1 and spans columns 15 to
  // 18, row 8 spans 1 to 32, row 9 has r = 7.
  const int r = fila <= 8 ? fila : 16 - fila;
  return columna >= 17 - 2 * r && columna <= 16 + 2 * r;
}

// Pixels (row, column) where two pictures differ.
std::set<std::pair<int, int>> diferencias(const PixelesBaldosa& a, const PixelesBaldosa& b) {
  std::set<std::pair<int, int>> distintos;
  for (int f = 1; f <= 15; ++f)
    for (int c = 1; c <= 32; ++c)
      if (pixel(a, f, c) != pixel(b, f, c)) distintos.insert({f, c});
  return distintos;
}

TEST(Tiles, ImagesAre32By15PackedRgbOverTheirOwnArrays) {
  for (const Baldosa& b : baldosas) {
    SCOPED_TRACE(b.nombre);
    EXPECT_EQ(b.imagen.w(), 32);
    EXPECT_EQ(b.imagen.h(), 15);
    EXPECT_EQ(b.imagen.d(), 3);
    EXPECT_EQ(b.imagen.ld(), 0);
    EXPECT_EQ(b.imagen.count(), 1);
    EXPECT_EQ(static_cast<const void*>(b.imagen.data()[0]), b.pixeles.data()) << "not a copy";
  }
}

TEST(Tiles, WhiteExactlyOutsideTheDiamondButForTheChip) {
  EXPECT_EQ(pixel(idata_roto, 13, 11), 0xffffffu) << "the chip broken off the floor";
  for (const Baldosa& b : baldosas) {
    SCOPED_TRACE(b.nombre);
    int dentro = 0;
    for (int f = 1; f <= 15; ++f)
      for (int c = 1; c <= 32; ++c) {
        const bool chip = &b.pixeles == &idata_roto && f == 13 && c == 11;
        dentro += dentroDelRombo(f, c);
        // Comparing the two conditions catches both a white pixel inside and a coloured one
        // outside.
        EXPECT_EQ(pixel(b.pixeles, f, c) == 0xffffff, !dentroDelRombo(f, c) || chip)
            << "row " << f << " column " << c;
      }
    // A row holds 4 * r pixels, so rows 1 to 8 and 9 to 15 give 4 * (36 + 28) = 256.
    EXPECT_EQ(dentro, 256);
  }
}

TEST(Tiles, BallsDifferOnlyInTheSixteenBallPixels) {
  std::set<std::pair<int, int>> bola;
  const int columnas[][2] = {{13, 15}, {12, 16}, {12, 16}, {13, 15}};  // rows 2 to 5
  for (int f = 2; f <= 5; ++f)
    for (int c = columnas[f - 2][0]; c <= columnas[f - 2][1]; ++c) bola.insert({f, c});
  ASSERT_EQ(bola.size(), 16u);
  // All three pairs are compared, so no two balls may share a colour at any ball pixel.
  EXPECT_EQ(diferencias(idata_bolaazul, idata_bolaverde), bola);
  EXPECT_EQ(diferencias(idata_bolaazul, idata_bolaroja), bola);
  EXPECT_EQ(diferencias(idata_bolaverde, idata_bolaroja), bola);
}

TEST(Tiles, BandsAndBarsLieOnThePlainFloor) {
  struct Caso {
    const char* nombre;
    const PixelesBaldosa& pixeles;
    std::set<unsigned long> colores;  // the only colours that may differ from the floor
    size_t distintos;
  } casos[] = {
      {"meta", idata_meta, {0x333333, 0xbbbbbb}, 128},
      {"derecha", idata_derecha, {0xbb33bb}, 36},
      {"izquierda", idata_izquierda, {0xbb33bb}, 22},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nombre);
    const auto distintos = diferencias(idata_baldosa, caso.pixeles);
    for (auto [f, c] : distintos) EXPECT_EQ(caso.colores.count(pixel(caso.pixeles, f, c)), 1u);
    size_t pintados = 0;
    for (int f = 1; f <= 15; ++f)
      for (int c = 1; c <= 32; ++c) pintados += caso.colores.count(pixel(caso.pixeles, f, c));
    EXPECT_EQ(pintados, caso.distintos);
  }
}

TEST(Tiles, ColourCountsOfTheLegend) {
  auto contar = [](const PixelesBaldosa& p, unsigned long color) {
    int n = 0;
    for (int f = 1; f <= 15; ++f)
      for (int c = 1; c <= 32; ++c) n += pixel(p, f, c) == color;
    return n;
  };
  // These three counts add up to 256, the whole diamond, so no band or bar colour can occur in the
  // plain floor.
  EXPECT_EQ(contar(idata_baldosa, 0xaaaa22), 147);
  EXPECT_EQ(contar(idata_baldosa, 0xbbbb33), 59);
  EXPECT_EQ(contar(idata_baldosa, 0x999911), 50);
  EXPECT_EQ(contar(idata_agujero, 0x111111), 132);
  EXPECT_EQ(contar(idata_salto, 0xff33bb), 64);
  EXPECT_EQ(contar(idata_salto, 0xcc0088), 16);
  EXPECT_EQ(contar(idata_roto, 0x777733), 91);
  EXPECT_EQ(contar(idata_meta, 0x333333), 64);
  EXPECT_EQ(contar(idata_meta, 0xbbbbbb), 64);
}

}  // namespace
