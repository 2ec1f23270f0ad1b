// Saving and loading map files through the save and load windows.
#include "editor.h"

#include <sys/stat.h>

#include <fstream>

namespace {

class Archivos : public EditorEnMarcha {
 protected:
  // Types `nombre` over whatever the window's name field holds.
  void nombrar(Window ventana, const std::string& nombre) {
    const Punto campo = centroDe("Filename:");
    xd::clic(ventana, campo.x, campo.y);
    xd::pulsar(ventana, XK_a, XK_Control_L);
    xd::escribir(ventana, nombre);
  }
  void aceptar(Window ventana) { xd::clic(ventana, centroDe("Aceptar").x, centroDe("Aceptar").y); }
  Window abrir(const char* boton) {
    clic(boton);
    const Window ventana = xd::buscarVentana(boton);
    if (!ventana) throw std::runtime_error(std::string("no window ") + boton);
    return ventana;
  }
  std::string esperarArchivo(const std::string& nombre) {
    std::string bytes;
    xd::esperar([&] { return !(bytes = xd::leerArchivo(enCarpeta(nombre))).empty(); });
    return bytes;
  }
  bool existe(const std::string& nombre) {
    struct stat datos;
    return stat(enCarpeta(nombre).c_str(), &datos) == 0;
  }
};

TEST_F(Archivos, SaveTwoComposedRows) {
  arrancar();
  for (int fila = 0; fila < 2; ++fila) {
    for (const char* b : {"Baldosa", "Agujero", "Bola azul", "Meta", "Salto", "Cambio a derecha"})
      clic(b);
    clic("A\xC3\xB1" "adir");
  }
  const Window guardar = abrir("Guardar");
  EXPECT_EQ(xd::buscarVentana(tituloPrincipal, 0.2), 0u);
  nombrar(guardar, "nivel1.txt");
  aceptar(guardar);
  EXPECT_EQ(esperarArchivo("nivel1.txt"), "2\n123456\n123456\n");
  EXPECT_TRUE(principalDeVuelta());
  EXPECT_TRUE(xd::esperar([&] { return !xd::ventanaVisible(guardar); }));
}

TEST_F(Archivos, LoadACrLfFileAndSaveItWithLf) {
  arrancar();
  std::ofstream(enCarpeta("dos.txt"), std::ios::binary) << "2\r\n123456\r\n654321\r\n";
  const Window cargar = abrir("Cargar");
  nombrar(cargar, "dos.txt");
  aceptar(cargar);
  ASSERT_TRUE(principalDeVuelta());
  const Window guardar = abrir("Guardar");
  nombrar(guardar, "unix.txt");
  aceptar(guardar);
  EXPECT_EQ(esperarArchivo("unix.txt"), "2\n123456\n654321\n");
}

TEST_F(Archivos, EscapeInTheSaveWindowEndsWithoutSaving) {
  arrancar();
  for (int i = 0; i < 6; ++i) clic("Baldosa");
  clic("A\xC3\xB1" "adir");
  const Window guardar = abrir("Guardar");
  nombrar(guardar, "nunca.txt");
  xd::pulsar(guardar, XK_Escape);
  EXPECT_EQ(xd::esperarFin(programa), 0);
  EXPECT_FALSE(existe("nunca.txt"));
}

TEST_F(Archivos, AFailedSaveAlertsAndASecondNameSaves) {
  arrancar();
  for (int i = 0; i < 6; ++i) clic("Bola roja");
  clic("A\xC3\xB1" "adir");
  const Window guardar = abrir("Guardar");
  nombrar(guardar, "mapas/nivel1.txt");
  aceptar(guardar);
  const Window alerta = xd::buscarDialogo(guardar);
  ASSERT_NE(alerta, 0u) << "no alert";
  EXPECT_TRUE(xd::ventanaVisible(guardar));
  EXPECT_EQ(xd::buscarVentana(tituloPrincipal, 0.2), 0u);
  xd::pulsar(alerta, XK_Escape);
  ASSERT_TRUE(xd::esperar([&] { return !xd::ventanaVisible(alerta); }));
  nombrar(guardar, "nivel1.txt");
  aceptar(guardar);
  EXPECT_EQ(esperarArchivo("nivel1.txt"), "1\n000000\n");
  EXPECT_TRUE(principalDeVuelta());
}

}  // namespace
