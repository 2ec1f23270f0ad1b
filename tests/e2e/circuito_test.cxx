// Choosing, replacing and deleting rows with the mouse.
#include "editor.h"

#include <FL/Fl.H>

namespace {

class Circuito : public EditorEnMarcha {
 protected:
  // A click in the middle of line k of the circuit list.
  void clicEnLinea(int k) {
    const int alto = altoDeLinea();
    xd::clic(principal, 377, 25 + Fl::box_dy(FL_DOWN_BOX) + (k - 1) * alto + alto / 2);
  }
};

TEST_F(Circuito, ChooseModifyAndDeleteRowsWithTheMouse) {
  arrancar();
  anadirFila(std::vector<const char*>(6, "Baldosa"));
  anadirFila(std::vector<const char*>(6, "Agujero"));
  anadirFila(std::vector<const char*>(6, "Bola azul"));
  clicEnLinea(2);
  EXPECT_EQ(fila(), "222222");
  clic("X");
  for (int i = 0; i < 6; ++i) clic("Meta");
  clic("Modificar");
  clicEnLinea(3);
  EXPECT_EQ(fila(), "333333");
  clic("Borrar");
  clicEnLinea(8);  // below the last line: nothing chosen, the field empties
  EXPECT_EQ(fila(), "");
  EXPECT_EQ(guardar("nivel.txt"), "2\n111111\n444444\n");
}

// Ctrl+J types a line end into the field; such a row is never added, since
// it could not stay one row of the map file.
TEST_F(Circuito, ARowHoldingALineEndIsNotAdded) {
  arrancar();
  const Punto campo = centroDe("fila");
  xd::clic(principal, campo.x, campo.y);
  xd::escribir(principal, "12");
  xd::pulsar(principal, XK_j, XK_Control_L);
  xd::escribir(principal, "345");
  EXPECT_EQ(fila(), "12\n345");
  clic("A\xC3\xB1" "adir");
  EXPECT_EQ(fila(), "12\n345");
  EXPECT_EQ(guardar("nivel.txt"), "0\n");
}

// The list once read "@F" at the start of a line as a font number and
// crashed drawing it: a row is drawn, and saved, as typed.
TEST_F(Circuito, ATypedRowThatLooksLikeAFormatCodeIsARow) {
  arrancar();
  const Punto campo = centroDe("fila");
  xd::clic(principal, campo.x, campo.y);
  xd::escribir(principal, "@F9999");
  clic("A\xC3\xB1" "adir");
  EXPECT_EQ(fila(), "");
  EXPECT_EQ(guardar("nivel.txt"), "1\n@F9999\n");
}

// A paste can bring bytes that a map file cannot carry back: the reader ends
// the file at 0x1A, and the list would keep a row only up to a NUL.
TEST_F(Circuito, PastedRowsThatAMapCannotHoldAreRefused) {
  arrancar();
  const Punto campo = centroDe("fila");
  using namespace std::string_literals;
  for (const std::string& pegada : {"12\x1a" "456"s, "12\0" "456"s}) {
    SCOPED_TRACE(pegada);
    clic("X");
    xd::ponerEnPortapapeles(pegada);
    xd::clic(principal, campo.x, campo.y);
    xd::pulsar(principal, XK_v, XK_Control_L);
    // The paste is an exchange with xclip; copying takes the clipboard back,
    // so let the pasted text show first.
    ASSERT_TRUE(xd::esperar([&] { return filaMuestraTexto(); })) << "nothing pasted";
    EXPECT_EQ(fila(), pegada) << "the paste arrived whole";
    clic("A\xC3\xB1" "adir");
    EXPECT_EQ(fila(), pegada) << "refused, the field unchanged";
  }
  EXPECT_EQ(guardar("nivel.txt"), "0\n");
}

}  // namespace
