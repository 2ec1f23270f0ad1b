// Saving and loading map files through the save and load windows.
#include "editor.h"

#include <sys/stat.h>

#include <fstream>

namespace {

// Adds one check to the shared fixture: whether a save left a file behind at all, which reading
// its contents alone would not tell.
class Archivos : public EditorEnMarcha {
 protected:
  // Counts any failure of stat as absent, not only a missing file.
  bool existe(const std::string& nombre) {
    struct stat datos;
    return stat(enCarpeta(nombre).c_str(), &datos) == 0;
  }
};

TEST_F(Archivos, SaveTwoComposedRows) {
  arrancar();
  // The labels run in the order of their digits, 1 to 6, so each row is saved as 123456.
  for (int fila = 0; fila < 2; ++fila)
    anadirFila({"Baldosa", "Agujero", "Bola azul", "Meta", "Salto", "Cambio a derecha"});
  const Window ventana = abrir("Guardar");
  xd::alcanzar(ventana);
  // The main window must stay hidden while the save window is open.
  EXPECT_EQ(xd::buscarVentana(tituloPrincipal, 0), 0u);
  nombrar(ventana, "nivel1.txt");
  aceptar(ventana);
  // The first line of a map is its number of rows, here 2, and every line ends in a line feed.
  EXPECT_EQ(esperarArchivo("nivel1.txt"), "2\n123456\n123456\n");
  EXPECT_TRUE(principalDeVuelta());
  EXPECT_TRUE(xd::esperar([&] { return !xd::ventanaVisible(ventana); }));
}

TEST_F(Archivos, LoadACrLfFileAndSaveItWithLf) {
  arrancar();
  // The temporary stream closes at the end of this statement, so the file is complete before the
  // load window reads it. Binary mode keeps each CR LF pair as written.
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
  // Waiting for the exit first means that no later write could still create the file checked next.
  EXPECT_EQ(xd::esperarFin(programa), 0);
  EXPECT_FALSE(existe("nunca.txt"));
}

TEST_F(Archivos, AFailedSaveAlertsAndASecondNameSaves) {
  arrancar();
  anadirFila(std::vector<const char*>(6, "Bola roja"));
  const Window ventana = abrir("Guardar");
  // Nothing creates the folder mapas inside the fresh test folder, so this save cannot open its
  // file.
  nombrar(ventana, "mapas/nivel1.txt");
  aceptar(ventana);
  const Window alerta = xd::buscarDialogo(ventana);
  ASSERT_NE(alerta, 0u) << "no alert";
  xd::alcanzar(ventana);
  EXPECT_TRUE(xd::ventanaVisible(ventana));
  EXPECT_EQ(xd::buscarVentana(tituloPrincipal, 0), 0u);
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
    const std::string original = xd::leerArchivo(std::string(QUINDREL_EJEMPLOS "/") + ejemplo);
    // Even a map without rows holds its count line, so an empty string means the example was not
    // read.
    ASSERT_FALSE(original.empty());
    cargar(std::string(QUINDREL_EJEMPLOS "/") + ejemplo);
    EXPECT_EQ(guardar(std::string("copia-") + ejemplo), original);
  }
}

}  // namespace
