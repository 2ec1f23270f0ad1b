// Composing a row with the palette, and what the palette buttons show.
#include "editor.h"
#include "images/fltk/tiles.h"

#include <FL/Fl.H>

namespace {

using Paleta = EditorEnMarcha;

TEST_F(Paleta, ClicksComposeTheRowAndXEmptiesIt) {
  arrancar();
  for (const char* etiqueta : {"Baldosa", "Agujero", "Bola azul", "Meta", "Salto",
                               "Cambio a derecha", "Cambio a izquierda"})
    clic(etiqueta);
  // The first six clicks give the digits 1 to 6 and fill the row, so the seventh, which comes on a
  // full row, is dropped.
  EXPECT_EQ(fila(), "123456") << "a seventh tile adds nothing";
  clic("X");
  // These three fit only if X emptied the row: a full one would refuse them.
  for (const char* etiqueta : {"Bola roja", "Baldosa rota", "Bola verde"}) clic(etiqueta);
  EXPECT_EQ(fila(), "089");
}

TEST_F(Paleta, TypedLettersCountAsTheyLookWhetherOrNotAscii) {
  arrancar();
  clicEnFila();
  xd::pulsarLetra(principal, XK_ntilde);
  xd::escribir(principal, "ab");
  clic("Salto");
  EXPECT_EQ(fila(), "\xC3\xB1" "ab5");
  // The row holds four characters in five bytes, the ñ taking two in UTF-8. Two of these clicks
  // fill it to six characters and the third is dropped; a limit counted in bytes would stop after
  // the first.
  clic("Salto");
  clic("Salto");
  clic("Salto");
  // The palette clicks went elsewhere, so the field is clicked again for the keyboard; End puts
  // the cursor after the text, where only the limit can keep the z out.
  clicEnFila();
  xd::pulsar(principal, XK_End);
  xd::escribir(principal, "z");
  EXPECT_EQ(fila(), "\xC3\xB1" "ab555") << "six characters: the field and the palette take no more";
}

// Where the toolkit puts a picture over a one-line label in a button.
struct Colocacion {
  int x, y;      // the picture's top left corner
  int altoTexto; // one line of the label font
};

// Picture (32 by 15) and label line are centred as one block inside the button's border. With a
// border of 2 a side, a 130 by 35 button at x 30 has 126 by 31 inside: the picture starts at 30 +
// 2 + 47 = 79, and a 16 pixel line leaves no rows above it.
Colocacion colocarImagen(int bx, int by, int bw, int bh) {
  const int dx = Fl::box_dx(FL_UP_BOX), dy = Fl::box_dy(FL_UP_BOX);
  const int aw = bw - Fl::box_dw(FL_UP_BOX), ah = bh - Fl::box_dh(FL_UP_BOX);
  const int h = altoDeLinea();
  return {bx + dx + (aw - 32) / 2, by + dy + (ah - h - 15) / 2, h};
}

TEST_F(Paleta, EachButtonShowsItsPictureCentredAboveItsLabel) {
  arrancar();
  struct Boton {
    int y, ancho;
    const PixelesBaldosa& imagen;
  } botones[] = {
      {25, 130, idata_baldosa},   {75, 130, idata_agujero},    {125, 135, idata_bolaazul},
      {170, 135, idata_meta},     {215, 135, idata_salto},     {260, 135, idata_derecha},
      {305, 135, idata_izquierda}, {355, 135, idata_roto},     {405, 135, idata_bolaverde},
      {455, 135, idata_bolaroja},
  };
  for (const Boton& b : botones) {
    SCOPED_TRACE("button at y " + std::to_string(b.y));
    const Colocacion c = colocarImagen(30, b.y, b.ancho, 35);
    std::vector<unsigned long> vistos;
    // The pixels are read afresh on each try, as the window may not be painted yet.
    const bool igual = xd::esperar([&] {
      vistos = xd::pixeles(principal, c.x, c.y, 32, 15);
      for (int i = 0; i < 32 * 15; ++i) {
        const unsigned long esperado =
            (b.imagen[3 * i] << 16) | (b.imagen[3 * i + 1] << 8) | b.imagen[3 * i + 2];
        if (vistos[i] != esperado) return false;
      }
      return true;
    });
    EXPECT_TRUE(igual) << "picture not found at (" << c.x << ", " << c.y << ")";
    // The label's text lies in the line right below the picture, and nothing
    // but the button's face lies above it.
    const int ax = 30 + Fl::box_dx(FL_UP_BOX), aw = b.ancho - Fl::box_dw(FL_UP_BOX);
    const auto debajo = xd::pixeles(principal, ax, c.y + 15, aw, c.altoTexto);
    int oscuros = 0;
    // Dark means red and green both under 0x60; blue is not looked at.
    for (unsigned long p : debajo) oscuros += ((p >> 16) & 0xff) < 0x60 && ((p >> 8) & 0xff) < 0x60;
    EXPECT_GT(oscuros, 10) << "no label text below the picture";
    const int encima = c.y - (b.y + Fl::box_dy(FL_UP_BOX));
    // At zero or below, the picture touches the border and there is no face to read.
    if (encima > 0) {
      const auto cara = xd::pixeles(principal, ax, b.y + Fl::box_dy(FL_UP_BOX), aw, encima);
      for (unsigned long p : cara) ASSERT_EQ(p, cara[0]) << "something drawn above the picture";
    }
  }
}

}  // namespace
