// A fresh set of windows for each test, and helpers that act on them the way
// the toolkit does when the user presses a button.
#ifndef QUINDREL_TESTS_UNIT_EDITOR_H
#define QUINDREL_TESTS_UNIT_EDITOR_H

#include "editor/ventana.h"
#include "support/archivos.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

class Editor : public ::testing::Test {
 protected:
  void SetUp() override { ventana(); }
  void TearDown() override {
    delete ventanaGuardar;
    delete ventanaCargar;
    delete ventanaPrincipal;
  }

  // Runs the callback of the button labelled `etiqueta` in `ventana`.
  static void pulsar(const char* etiqueta, Fl_Group* ventana = ventanaPrincipal) {
    for (int i = 0; i < ventana->children(); ++i) {
      Fl_Widget* hijo = ventana->child(i);
      if (hijo->label() && std::strcmp(hijo->label(), etiqueta) == 0) {
        hijo->do_callback();
        return;
      }
    }
    FAIL() << "no button labelled " << etiqueta;
  }

  static std::vector<std::string> filas() {
    std::vector<std::string> resultado;
    for (int k = 1; k <= circuito->size(); ++k) resultado.push_back(circuito->text(k));
    return resultado;
  }

  static void ponerFilas(const std::vector<std::string>& nuevas) {
    circuito->clear();
    for (const std::string& fila : nuevas) circuito->add(fila.c_str());
  }

  // What a click on line k leaves: that line selected, then the list's callback.
  static void elegir(int k) {
    circuito->value(k);
    circuito->do_callback();
  }
};

// The same, with a fresh folder for map files.
class EditorConCarpeta : public Editor {
 protected:
  void SetUp() override {
    Editor::SetUp();
    char plantilla[] = "/tmp/quindrel-mapas-XXXXXX";
    ASSERT_NE(mkdtemp(plantilla), nullptr);
    carpeta = plantilla;
  }
  void TearDown() override {
    std::error_code ignorado;  // a folder that cannot be removed fails no test
    std::filesystem::remove_all(carpeta, ignorado);
    Editor::TearDown();
  }
  std::string camino(const char* nombre) const { return carpeta + "/" + nombre; }
  std::string carpeta;
};

#endif
