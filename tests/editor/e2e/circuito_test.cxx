// Choosing, replacing and deleting rows with the mouse.
#include "editor.h"
#include "support/pegadas.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

class Circuito : public EditorEnMarcha {
 protected:
  // On rows 111111, 222222, 333333: choose, modify and delete rows.
  void elegirModificarYBorrar() {
    clicEnLinea(2, 3);
    EXPECT_EQ(fila(), "222222");
    clic("X");
    for (int i = 0; i < 6; ++i) clic("Meta");
    clic("Modificar");
    clicEnLinea(3, 3);
    EXPECT_EQ(fila(), "333333");
    clic("Borrar");
    clicEnLinea(8, 2);  // below the last line: nothing chosen, the field empties
    EXPECT_EQ(fila(), "");
    EXPECT_EQ(guardar("nivel.txt"), "2\n111111\n444444\n");
  }
};

TEST_F(Circuito, ChooseModifyAndDeleteRowsWithTheMouse) {
  arrancar();
  anadirFila(std::vector<const char*>(6, "Baldosa"));
  anadirFila(std::vector<const char*>(6, "Agujero"));
  anadirFila(std::vector<const char*>(6, "Bola azul"));
  elegirModificarYBorrar();
}

// The clicks pile up while the editor is stopped, and it is resumed half a
// second later, from another process: the click on a line must wait until
// the list shows the added rows, or the list ignores it.
TEST_F(Circuito, ClicksThatQueueWhileTheEditorIsStoppedStillLandRight) {
  arrancar();
  ASSERT_EQ(kill(programa.pid, SIGSTOP), 0);
  const pid_t despertador = fork();
  ASSERT_GE(despertador, 0);
  if (despertador == 0) {
    xd::dormir(0.5);
    kill(programa.pid, SIGCONT);
    _exit(0);
  }
  anadirFila(std::vector<const char*>(6, "Baldosa"));
  anadirFila(std::vector<const char*>(6, "Agujero"));
  anadirFila(std::vector<const char*>(6, "Bola azul"));
  elegirModificarYBorrar();
  waitpid(despertador, nullptr, 0);
}

// Ctrl+J types a line end into the field; such a row is never added, since
// it could not stay one row of the map file.
TEST_F(Circuito, ARowHoldingALineEndIsNotAdded) {
  arrancar();
  clicEnFila();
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
  clicEnFila();
  xd::escribir(principal, "@F9999");
  clic("A\xC3\xB1" "adir");
  EXPECT_EQ(fila(), "");
  EXPECT_EQ(guardar("nivel.txt"), "1\n@F9999\n");
}

// A paste can bring bytes that a map file cannot carry back: the reader ends
// the file at 0x1A, and the list would keep a row only up to a NUL.
TEST_F(Circuito, PastedRowsThatAMapCannotHoldAreRefused) {
  arrancar();
  using namespace std::string_literals;
  for (const std::string& pegada : {"12\x1a" "456"s, "12\0" "456"s}) {
    SCOPED_TRACE(pegada);
    clic("X");
    xd::ponerEnPortapapeles(pegada);
    clicEnFila();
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

// Pasted bytes of every kind: the field keeps six of its characters, and
// "Añadir" takes the row exactly when the field is full.
TEST_F(Circuito, APastedRowIsAddedExactlyWhenTheFieldIsFull) {
  arrancar();
  std::string esperado;
  int anadidas = 0;
  for (const Pegada& pegada : pegadas()) {
    SCOPED_TRACE(pegada.que);
    clic("X");
    xd::ponerEnPortapapeles(pegada.pegada);
    clicEnFila();
    xd::pulsar(principal, XK_v, XK_Control_L);
    ASSERT_TRUE(xd::esperar([&] { return filaMuestraTexto(); })) << "nothing pasted";
    EXPECT_EQ(fila(), pegada.guardada) << "what the field keeps";
    clic("A\xC3\xB1" "adir");
    EXPECT_EQ(fila(), pegada.anadida ? "" : pegada.guardada);
    if (pegada.anadida) {
      esperado += pegada.guardada + "\n";
      ++anadidas;
    }
  }
  EXPECT_EQ(guardar("nivel.txt"), std::to_string(anadidas) + "\n" + esperado);
}

}  // namespace
