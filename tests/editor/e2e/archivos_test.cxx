// Saving and loading map files through the save and load windows.
#include "editor.h"

#include <sys/stat.h>

#include <fstream>

namespace {

class Archivos : public EditorEnMarcha {
 protected:
  // stat answers for a folder as well as for a file, and it looks just once. A test that expects
  // false must therefore call this after the editor has ended, when no late write can follow.
  bool existe(const std::string& nombre) {
    struct stat datos;
    return stat(enCarpeta(nombre).c_str(), &datos) == 0;
  }
};

TEST_F(Archivos, SaveTwoComposedRows) {
  arrancar();
  for (int fila = 0; fila < 2; ++fila)
    anadirFila({"Baldosa", "Agujero", "Bola azul", "Meta", "Salto", "Cambio a derecha"});
  const Window ventana = abrir("Guardar");
  xd::alcanzar(ventana);
  EXPECT_EQ(xd::buscarVentana(tituloPrincipal, 0), 0u);
  nombrar(ventana, "nivel1.txt");
  aceptar(ventana);
  // The first line counts the rows, then each row follows as six digits. Each button typed one
  // digit in the order clicked: "Baldosa" gives 1, "Agujero" 2, and so on to "Cambio a derecha",
  // which gives 6.
  EXPECT_EQ(esperarArchivo("nivel1.txt"), "2\n123456\n123456\n");
  EXPECT_TRUE(principalDeVuelta());
  EXPECT_TRUE(xd::esperar([&] { return !xd::ventanaVisible(ventana); }));
}

TEST_F(Archivos, LoadACrLfFileAndSaveItWithLf) {
  arrancar();
  // The unnamed stream is destroyed at the end of this statement, so the file is written and
  // closed before the editor is asked to load it.
  std::ofstream(enCarpeta("dos.txt"), std::ios::binary) << "2\r\n123456\r\n654321\r\n";
  const Window cargar = abrir("Cargar");
  nombrar(cargar, "dos.txt");
  aceptar(cargar);
  ASSERT_TRUE(principalDeVuelta());
  EXPECT_EQ(guardar("unix.txt"), "2\n123456\n654321\n");
}

TEST_F(Archivos, EscapeInTheSaveWindowEndsWithoutSaving) {
  arrancar();
  anadirFila(std::vector<const char*>(6, "Baldosa"));
  const Window ventana = abrir("Guardar");
  nombrar(ventana, "nunca.txt");
  xd::pulsar(ventana, XK_Escape);
  // Escape here ends the whole program, not just the window. Waiting for that end first makes the
  // check for the file final.
  EXPECT_EQ(xd::esperarFin(programa), 0);
  EXPECT_FALSE(existe("nunca.txt"));
}

TEST_F(Archivos, AFailedSaveAlertsAndASecondNameSaves) {
  arrancar();
  anadirFila(std::vector<const char*>(6, "Bola roja"));
  const Window ventana = abrir("Guardar");
  // No test step creates the folder "mapas", so the editor cannot open this file for writing.
  nombrar(ventana, "mapas/nivel1.txt");
  aceptar(ventana);
  const Window alerta = xd::buscarDialogo(ventana);
  ASSERT_NE(alerta, 0u) << "no alert";
  xd::alcanzar(ventana);
  EXPECT_TRUE(xd::ventanaVisible(ventana));
  EXPECT_EQ(xd::buscarVentana(tituloPrincipal, 0), 0u);
  // The key goes to the alert, which closes alone. Sent to the save window, Escape would end the
  // editor, as the test before this one shows.
  xd::pulsar(alerta, XK_Escape);
  ASSERT_TRUE(xd::esperar([&] { return !xd::ventanaVisible(alerta); }));
  nombrar(ventana, "nivel1.txt");
  aceptar(ventana);
  EXPECT_EQ(esperarArchivo("nivel1.txt"), "1\n000000\n");
  EXPECT_TRUE(principalDeVuelta());
}

// The example maps shipped with the editor are what the editor writes: each
// loads and saves again byte for byte.
TEST_F(Archivos, TheExampleMapsLoadAndSaveByteForByte) {
  arrancar();
  for (const char* ejemplo : {"primer-nivel.txt", "nivel-largo.txt", "vacio.txt"}) {
    SCOPED_TRACE(ejemplo);
    const std::string original = leer(std::string(QUINDREL_EJEMPLOS "/") + ejemplo);
    // A save that never happens reads back as an empty string, which would equal an empty original
    // and let the comparison below pass for nothing.
    ASSERT_FALSE(original.empty());
    cargar(std::string(QUINDREL_EJEMPLOS "/") + ejemplo);
    // Each example gets its own copy name, because the wait for the file ends at the first bytes
    // found, and those could be left from the example before.
    EXPECT_EQ(guardar(std::string("copia-") + ejemplo), original);
  }
}

// Names pasted into the save window, with tabs, line ends, "@" and letters
// of several bytes: the alert shows each on one line and stays within a
// 1,024 x 768 screen, so its "Cerrar" is always in reach.
TEST_F(Archivos, AnAlertForAnyNameStaysOnTheScreen) {
  std::string mezcla = "nodir/";
  while (mezcla.size() < 32767 - 16) mezcla += "\t@\xC3\xB1\n\xE2\x82\xAC" "W";
  // Each round above adds 9 bytes and starts below 32,751, so it ends at 32,759 at most and this
  // subtraction cannot wrap. Starting from 6 bytes, 3,639 rounds give 32,757, and ten "W" bring
  // the name to 32,767 without cutting a character.
  mezcla += std::string(32767 - mezcla.size(), 'W');
  const std::string nombres[] = {"nodir/" + std::string(400, '\t') + "x", "nodir/" + std::string(300, '\n') + "x",
                                 mezcla};
  arrancar();
  anadirFila(std::vector<const char*>(6, "Meta"));
  const Window ventana = abrir("Guardar");
  const Punto campo = centroDe("Filename:");
  for (const std::string& nombre : nombres) {
    SCOPED_TRACE(nombre.substr(0, 8) + "... of " + std::to_string(nombre.size()) + " bytes");
    xd::ponerEnPortapapeles(nombre);
    xd::clic(ventana, campo.x, campo.y);
    xd::pulsar(ventana, XK_a, XK_Control_L);
    xd::pulsar(ventana, XK_BackSpace);
    // The field must be seen empty before the paste, or the wait for text below could be met by
    // the name of the round before.
    ASSERT_TRUE(xd::esperar([&] { return !nombreMuestraTexto(ventana); }));
    xd::pulsar(ventana, XK_v, XK_Control_L);
    // The paste is an exchange with xclip: the field shows text once it is done.
    ASSERT_TRUE(xd::esperar([&] { return nombreMuestraTexto(ventana); })) << "nothing pasted";
    EXPECT_TRUE(xd::copiarCampo(ventana, campo.x, campo.y) == nombre) << "the name was not pasted whole";
    aceptar(ventana);
    const Window alerta = xd::buscarDialogo(ventana);
    ASSERT_NE(alerta, 0u) << "no alert";
    int ancho = 0, alto = 0;
    xd::tamano(alerta, ancho, alto);
    std::printf("alert for a name of %zu bytes: %d x %d px\n", nombre.size(), ancho, alto);
    EXPECT_GT(ancho, 300);
    EXPECT_LE(ancho, 1024);
    EXPECT_LE(alto, 120) << "one line of text";
    xd::pulsar(alerta, XK_Escape);
    // The next round searches for a dialog again, so this alert has to be gone first or it could
    // be taken for the new one.
    ASSERT_TRUE(xd::esperar([&] { return !xd::ventanaVisible(alerta); }));
  }
  EXPECT_TRUE(xd::ventanaVisible(ventana));
}

}  // namespace
