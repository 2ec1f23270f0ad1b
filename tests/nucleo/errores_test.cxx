// What a failed call means, told by the editor's alert and by the map
// command alike: the editor in its own Spanish, the command through its
// catalogue, whose Spanish is the editor's word for word.
#include "nucleo/errores.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <libintl.h>

namespace {

// The catalogues of the build, in the language `idioma`, for as long as it lives.
struct EnIdioma {
  explicit EnIdioma(const char* idioma) {
    setenv("LANGUAGE", idioma, 1);
    std::setlocale(LC_ALL, "C.UTF-8");
    bindtextdomain("quindrel-map", QUINDREL_CATALOGOS);
    textdomain("quindrel-map");
  }
  ~EnIdioma() {
    unsetenv("LANGUAGE");
    std::setlocale(LC_ALL, "C");
    textdomain("messages");
  }
};

TEST(Errores, TheSpanishCatalogueSaysEachErrorInTheEditorsWords) {
  EnIdioma espanol("es");
  int propios = 0;
  for (int error = 1; error < 134; ++error) {
    const std::string editor = textoDelFalloAlGuardar(error, Lengua::espanol);
    EXPECT_EQ(textoDelFalloAlGuardar(error, Lengua::delCatalogo), editor) << error;
    EXPECT_EQ(textoDelError(error, Lengua::delCatalogo), textoDelError(error, Lengua::espanol)) << error;
    if (editor.find("(error ") == std::string::npos) ++propios;
  }
  EXPECT_GT(propios, 40) << "the errors the core gives meanings of";
  EXPECT_EQ(textoDelError(ENOENT, Lengua::delCatalogo), "no existe el archivo o la carpeta");
}

TEST(Errores, ALanguageWithNoCatalogueGetsEnglishTheEditorSpanish) {
  EnIdioma otro("xx");
  EXPECT_EQ(textoDelError(ENOENT, Lengua::delCatalogo), "No such file or directory");
  EXPECT_EQ(textoDelFalloAlGuardar(ESTALE, Lengua::delCatalogo), "the name came to lead to another file during the save");
  EXPECT_EQ(textoDelError(ENOENT, Lengua::espanol), "no existe el archivo o la carpeta");
}

}  // namespace
