// The save and load windows take the main window's place until "Aceptar".
#include "editor.h"

#include <FL/Fl.H>


namespace {

using Filas = std::vector<std::string>;

// Each test starts with the main window shown, which the visibility checks depend on.
class Archivos : public EditorConCarpeta {
 protected:
  void SetUp() override {
    EditorConCarpeta::SetUp();
    ventanaPrincipal->show();
  }
  // Order of the flags: main, save and load window. Checking all three also catches a window left
  // open beside the right one.
  static void expectShown(bool principal, bool guardar, bool cargar) {
    EXPECT_EQ(ventanaPrincipal->shown() != 0, principal);
    EXPECT_EQ(ventanaGuardar->shown() != 0, guardar);
    EXPECT_EQ(ventanaCargar->shown() != 0, cargar);
  }
};

TEST_F(Archivos, SaveWritesTheFileAndBringsTheMainWindowBack) {
  const std::string mapa = camino("nivel.txt");
  ponerFilas({"123456", "654321"});
  // A chosen line and a half-typed row, both different from what a reset would leave, so the
  // checks after saving can tell that neither was touched.
  circuito->value(2);
  text->value("12");
  pulsar("Guardar");
  expectShown(false, true, false);
  filename->value(mapa.c_str());
  pulsar("Aceptar", ventanaGuardar);
  expectShown(true, false, false);
  EXPECT_EQ(leer(mapa), "2\n123456\n654321\n");
  EXPECT_EQ(circuito->value(), 2);
  EXPECT_STREQ(text->value(), "12");
  pulsar("Guardar");
  EXPECT_EQ(filename->value(), mapa) << "the name stays for the next visit";
  EXPECT_STREQ(filenameC->value(), "") << "and never shows in the load window";
}

TEST_F(Archivos, LoadReplacesTheCircuitAndBringsTheMainWindowBack) {
  const std::string mapa = camino("nivel.txt");
  escribir(mapa, "2\n111111\n222222\n");
  ponerFilas({"999999"});
  elegir(1);
  pulsar("Cargar");
  expectShown(false, false, true);
  filenameC->value(mapa.c_str());
  pulsar("Aceptar", ventanaCargar);
  expectShown(true, false, false);
  EXPECT_EQ(filas(), (Filas{"111111", "222222"}));
  EXPECT_EQ(circuito->value(), 0);
  EXPECT_STREQ(text->value(), "999999") << "the row field keeps what it held";
  EXPECT_STREQ(filename->value(), "");
}

// Covers an empty name and a missing file. The circuit is refilled on each round, so its emptiness
// comes from that round's load.
TEST_F(Archivos, LoadWithNothingToReadEmptiesTheCircuit) {
  for (const std::string& nombre : {std::string(), camino("missing.txt")}) {
    ponerFilas({"999999"});
    pulsar("Cargar");
    filenameC->value(nombre.c_str());
    pulsar("Aceptar", ventanaCargar);
    expectShown(true, false, false);
    EXPECT_EQ(filas(), Filas{}) << nombre;
  }
}

// A save that fails says which file and why, and keeps the save window for
// another name; the alert is dismissed here as the user would.
TEST_F(Archivos, AFailedSaveAlertsAndKeepsTheSaveWindow) {
  // Static because the timeout callback is a plain function pointer and can capture nothing;
  // cleared in case the test runs more than once in a process.
  static std::string mensaje;
  mensaje.clear();
  // Scheduled before the click, because the alert runs its own event loop and `pulsar` does not
  // return until it is hidden. Until a modal window exists, the callback sets itself again every
  // 0.05 s.
  Fl::add_timeout(0.05, [](void*) {
    Fl_Window* alerta = Fl::modal();
    if (!alerta) return Fl::repeat_timeout(0.05, nullptr);
    for (int i = 0; i < alerta->children(); ++i) {
      const char* texto = alerta->child(i)->label();
      if (texto && std::strncmp(texto, "No se pudo", 10) == 0) mensaje = texto;
    }
    alerta->hide();
  });
  ponerFilas({"123456"});
  elegir(1);
  pulsar("Guardar");
  // The folder "no" does not exist, so opening the file fails with the reason the alert must
  // quote.
  const std::string malo = camino("no/such.txt");
  filename->value(malo.c_str());
  pulsar("Aceptar", ventanaGuardar);
  EXPECT_EQ(mensaje, "No se pudo guardar el circuito en \"" + malo + "\": No such file or directory");
  expectShown(false, true, false);
  EXPECT_EQ(filename->value(), malo);
  EXPECT_EQ(filas(), Filas{"123456"});
  EXPECT_EQ(circuito->value(), 1);
  EXPECT_STREQ(text->value(), "123456");
}

}  // namespace
