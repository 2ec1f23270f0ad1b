// The tiled subcommand links the extension into the user's Tiled and takes
// it away again, touching nothing else, and refuses what it cannot do.
#include "orden.h"

#include <functional>

namespace {

// Runs the tiled subcommand against a configuration folder made for the test and checks the link
// it leaves, its exact messages and its exit status. The lists of environment settings handed to
// mapa move Tiled's folder into the test's own, so enabling and disabling act there. The first
// test walks one link through its life in order: enable, enable again, disable, disable again. The
// second puts other things at the link's name, and the third goes through a table of wrong command
// lines, which must leave the map they could touch as it was.
class Tiled : public Carpeta {};

// `tiled enable` and `disable`, as a user runs them: the link into Tiled's
// extensions folder, and Tiled's own list of formats, before and after.
TEST_F(Tiled, EnableLinksTheExtensionIntoTiledAndDisableTakesItAway) {
  // The same settings go to the command and to Tiled itself, so Tiled looks for extensions in the
  // folder where the command puts its link.
  const Idioma usuario = {"XDG_CONFIG_HOME=" + en("config"), "HOME=" + en("casa"), "XDG_RUNTIME_DIR=" + carpeta};
  const std::string enlace = en("config/tiled/extensions/quindrel-map");
  // Starts Tiled afresh at each call, so its answer reflects the extensions folder at that moment.
  const auto formatos = [&] { return correr({"tiled", "--export-formats"}, carpeta, usuario).out; };
  EXPECT_EQ(formatos().find("quindrel-circuito"), std::string::npos);
  Salida s = mapa({"tiled", "enable"}, carpeta, usuario);
  ASSERT_EQ(s.estado, 0) << s.err;
  // canonical() takes the ".." out and throws if the folder is not there. read_symlink() below
  // gives the link's own text, so the command must have written this same resolved path.
  const fs::path extension = fs::canonical(fs::path(QUINDREL_MAPA).parent_path() / "../share/quindrel-map-generator/tiled");
  EXPECT_EQ(fs::read_symlink(enlace), extension);
  EXPECT_EQ(s.out, "The Tiled extension is enabled: " + enlace + " leads to " + extension.string() +
                       ". Tiled opens and saves circuits (*.txt) once it starts again.\n");
  EXPECT_NE(formatos().find("quindrel-circuito"), std::string::npos);
  s = mapa({"tiled", "enable"}, carpeta, usuario);
  EXPECT_EQ(s.estado, 0);
  EXPECT_EQ(s.out, "The Tiled extension is already enabled: " + enlace + " leads to " + extension.string() + ".\n");
  s = mapa({"tiled", "disable"}, carpeta, usuario);
  EXPECT_EQ(s.estado, 0) << s.err;
  EXPECT_EQ(s.out, "The Tiled extension is disabled: " + enlace + " is gone.\n");
  // symlink_status() looks at the link itself. exists() on the plain path would follow it and also
  // say false for a link that is still there but leads nowhere.
  EXPECT_FALSE(fs::exists(fs::symlink_status(enlace)));
  EXPECT_EQ(formatos().find("quindrel-circuito"), std::string::npos);
  s = mapa({"tiled", "disable"}, carpeta, usuario);
  EXPECT_EQ(s.estado, 0);
  EXPECT_EQ(s.out, "The Tiled extension was not enabled: there is no " + enlace + ".\n");
  // Without XDG_CONFIG_HOME, or with one that is no absolute path (which the
  // XDG rules ignore), the folder is under HOME.
  for (const std::string& configuracion : {std::string("XDG_CONFIG_HOME="), std::string("XDG_CONFIG_HOME=relativa")}) {
    s = mapa({"tiled", "enable"}, carpeta, {configuracion, "HOME=" + en("casa")});
    EXPECT_EQ(s.estado, 0) << s.err;
    EXPECT_EQ(fs::read_symlink(en("casa/.config/tiled/extensions/quindrel-map")), extension) << configuracion;
    // Taking the link away lets the next round's enable start without one.
    EXPECT_EQ(mapa({"tiled", "disable"}, carpeta, {configuracion, "HOME=" + en("casa")}).estado, 0);
  }
}

// What is at the link's name and is not such a link is never touched; an
// older install's link gives way to this one's.
TEST_F(Tiled, EnableAndDisableTouchNothingButTheirOwnLink) {
  const Idioma usuario = {"XDG_CONFIG_HOME=" + en("config")};
  const std::string enlace = en("config/tiled/extensions/quindrel-map");
  fs::create_directories(en("config/tiled/extensions"));
  // The three things need the same name, so each is made by a function called when its turn comes.
  const struct {
    const char* caso;
    std::function<void()> hacer;
  } ajenos[] = {
      {"a folder", [&] { fs::create_directory(enlace); }},
      {"a file", [&] { escribir(enlace, "mio\n"); }},
      {"a link elsewhere", [&] { fs::create_directory_symlink(en("otra"), enlace); }},
  };
  for (const auto& ajeno : ajenos) {
    SCOPED_TRACE(ajeno.caso);
    ajeno.hacer();
    Salida s = mapa({"tiled", "enable"}, carpeta, usuario);
    EXPECT_EQ(s.estado, 2);
    EXPECT_EQ(s.err, "quindrel-map: " + enlace +
                         ": is there already and is not this extension's link; move it away, then enable again\n");
    s = mapa({"tiled", "disable"}, carpeta, usuario);
    EXPECT_EQ(s.estado, 2);
    EXPECT_EQ(s.err, "quindrel-map: " + enlace + ": is not this extension's link; it is left as it is\n");
    // The link elsewhere leads to a folder this test does not create, so the check must not follow
    // it.
    EXPECT_TRUE(fs::exists(fs::symlink_status(enlace)));
    // On a link this removes the link and not what it leads to; the name is then free for the next
    // case.
    fs::remove_all(enlace);
  }
  fs::create_directory_symlink("/opt/viejo/share/quindrel-map-generator/tiled", enlace);
  EXPECT_EQ(mapa({"tiled", "enable"}, carpeta, usuario).estado, 0);
  // Looking for a file through the link shows that it now leads to an extension that is there.
  EXPECT_TRUE(fs::exists(fs::path(enlace) / "circuito.js"));
  fs::remove(enlace);
  fs::create_directory_symlink("/opt/viejo/share/quindrel-map-generator/tiled", enlace);
  EXPECT_EQ(mapa({"tiled", "disable"}, carpeta, usuario).estado, 0);
  EXPECT_FALSE(fs::exists(fs::symlink_status(enlace)));
}

// Goes through a table in which each row has its own words, environment and error. An empty error,
// as for open over its own input, means that just the status and the untouched map are judged.
TEST_F(Tiled, ItsActionsAreRefusedWhenMisused) {
  escribir(en("c.txt"), mapaDe({"123456"}));
  const struct {
    std::vector<std::string> argumentos;
    Idioma entorno;
    std::string error;
  } casos[] = {
      {{"tiled"}, {}, "quindrel-map: tiled: needs an action: enable, disable, name, open or save; see quindrel-map tiled --help\n"},
      {{"tiled", "borrar"}, {},
       "quindrel-map: borrar: not an action of tiled; the actions are enable, disable, name, open and save\n"},
      {{"tiled", "enable", "c.txt"}, {}, "quindrel-map: c.txt: unexpected argument for tiled enable\n"},
      {{"tiled", "open", "c.txt"}, {}, "quindrel-map: tiled: needs -o and the file to write; see quindrel-map tiled --help\n"},
      {{"tiled", "save"}, {}, "quindrel-map: tiled: needs a TMX map to read; see quindrel-map tiled --help\n"},
      {{"tiled", "open", "c.txt", "-o", "c.txt"}, {}, ""},
      {{"tiled", "enable"}, {"XDG_CONFIG_HOME=", "HOME="},
       "quindrel-map: HOME: is not set, and Tiled's extensions folder is found from it\n"},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(::testing::PrintToString(caso.argumentos));
    const Salida s = mapa(caso.argumentos, carpeta, caso.entorno);
    EXPECT_EQ(s.estado, 2);
    if (!caso.error.empty()) {
      EXPECT_EQ(s.err, caso.error);
    }
    EXPECT_EQ(leer(en("c.txt")), mapaDe({"123456"}));
  }
}
}  // namespace
