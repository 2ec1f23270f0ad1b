// render, export and import on a folder of maps in one run: each output
// named after its map, the same bytes however many jobs, a bad map told
// in its line while the others are written, and nothing written at all
// when two maps would share an output.
#include "orden.h"

#include <signal.h>

namespace {

class Lote : public Carpeta {
 protected:
  void SetUp() override {
    Carpeta::SetUp();
    fs::create_directories(en("mapas"));
    for (int i = 1; i <= 7; ++i) escribir(en("mapas/nivel" + std::to_string(i) + ".txt"), mapaAlAzar(40 + i, i));
  }
  std::vector<std::string> mapas() const {
    std::vector<std::string> nombres;
    for (int i = 1; i <= 7; ++i) nombres.push_back("mapas/nivel" + std::to_string(i) + ".txt");
    return nombres;
  }
  // The names and bytes of every file in `carpeta`.
  std::map<std::string, std::string> archivos(const std::string& donde) const {
    std::map<std::string, std::string> hallados;
    for (const std::string& nombre : nombresEn(en(donde))) hallados[nombre] = leer(en(donde + "/" + nombre));
    return hallados;
  }
};

TEST_F(Lote, AnyNumberOfJobsWritesTheSameBytesAsOneMapARun) {
  for (const char* j : {"1", "4"}) {
    const std::string carpeta = std::string("j") + j;
    fs::create_directories(en(carpeta));
    for (const char* orden : {"render", "export"}) {
      std::vector<std::string> argumentos = {orden};
      for (const std::string& m : mapas()) argumentos.push_back(m);
      argumentos.insert(argumentos.end(), {"--output-dir", carpeta, "-j", j});
      const Salida s = mapa(argumentos, this->carpeta);
      EXPECT_EQ(s.estado, 0) << s.err;
      EXPECT_EQ(s.err, "");
    }
  }
  EXPECT_EQ(archivos("j1"), archivos("j4"));
  EXPECT_EQ(archivos("j1").size(), 7u * 2 + 1) << "seven pictures, seven maps and one tileset picture";
  // Each is what a run on that map alone writes.
  for (int i = 1; i <= 7; ++i) {
    const std::string n = std::to_string(i);
    ASSERT_EQ(mapa({"render", "mapas/nivel" + n + ".txt", "-o", "solo.png"}, carpeta).estado, 0);
    EXPECT_EQ(leer(en("solo.png")), leer(en("j4/nivel" + n + ".png"))) << n;
  }
  // And the maps come back from Tiled's form as they were.
  std::vector<std::string> tiled = {"import"};
  for (int i = 1; i <= 7; ++i) tiled.push_back("j4/nivel" + std::to_string(i) + ".tmx");
  fs::create_directories(en("vuelta"));
  tiled.insert(tiled.end(), {"--output-dir", "vuelta", "-j", "3"});
  ASSERT_EQ(mapa(tiled, carpeta).estado, 0);
  for (int i = 1; i <= 7; ++i) {
    const std::string n = std::to_string(i);
    EXPECT_EQ(leer(en("vuelta/nivel" + n + ".txt")), leer(en("mapas/nivel" + n + ".txt"))) << n;
  }
}

// An output keeps all of its map's name but the last extension, and a run
// again into the folder of its outputs writes over them.
TEST_F(Lote, OutputsKeepAllButTheLastExtensionAndARunAgainWritesOverThem) {
  escribir(en("mapas/nivel.1.txt"), mapaDe({"111111"}));
  escribir(en("mapas/nivel.2.txt"), mapaDe({"222222"}));
  fs::create_directories(en("salida"));
  for (int vez = 1; vez <= 2; ++vez) {
    SCOPED_TRACE(vez);
    const Salida s = mapa({"render", "mapas/nivel.1.txt", "mapas/nivel.2.txt", "--output-dir", "salida"}, carpeta);
    EXPECT_EQ(s.estado, 0) << s.err;
    EXPECT_EQ(nombresEn(en("salida")), (std::set<std::string>{"nivel.1.png", "nivel.2.png"}));
  }
}

TEST_F(Lote, ABadMapIsToldInItsLineAndTheOthersAreWritten) {
  escribir(en("mapas/vacio.txt"), "0\n");
  fs::create_directories(en("salida"));
  std::vector<std::string> argumentos = {"render", "mapas/nivel1.txt", "mapas/vacio.txt", "mapas/nivel2.txt", "mapas/falta.txt",
                                         "--output-dir", "salida", "-j", "2"};
  const Salida s = mapa(argumentos, carpeta);
  EXPECT_EQ(s.estado, 2);
  std::vector<std::string> lineas = lineasDe(s.err);
  std::sort(lineas.begin(), lineas.end());
  EXPECT_EQ(lineas, (std::vector<std::string>{
                        "quindrel-map: mapas/falta.txt: cannot open: No such file or directory",
                        "quindrel-map: mapas/vacio.txt: the circuit is empty: there is nothing to draw"}));
  EXPECT_EQ(s.err.find('\r'), std::string::npos) << "no progress line where standard error is no terminal";
  EXPECT_EQ(nombresEn(en("salida")), (std::set<std::string>{"nivel1.png", "nivel2.png"}));
}

TEST_F(Lote, TwoMapsOfOneOutputNameAreRefusedBeforeAnythingIsWritten) {
  fs::create_directories(en("otros"));
  fs::create_directories(en("salida"));
  escribir(en("otros/nivel1.map"), mapaDe({"123456"}));
  const Salida s = mapa({"render", "mapas/nivel2.txt", "mapas/nivel1.txt", "otros/nivel1.map", "--output-dir", "salida"}, carpeta);
  EXPECT_EQ(s.estado, 2);
  EXPECT_EQ(s.err, "quindrel-map: salida/nivel1.png: would be written for both mapas/nivel1.txt and otros/nivel1.map; "
                   "rename one, or write them in two runs\n");
  EXPECT_EQ(nombresEn(en("salida")), std::set<std::string>{});
  const struct {
    std::vector<std::string> argumentos;
    std::string error;
  } rechazos[] = {
      {{"render", "mapas/nivel1.txt", "mapas/nivel2.txt", "-o", "a.png"},
       "mapas/nivel2.txt: a second map needs --output-dir, the folder to write each output into; see quindrel-map "
       "render --help"},
      {{"render", "mapas/nivel1.txt", "--output-dir", "salida", "-o", "a.png"},
       "--output-dir: writes each output into the folder: give it without -o"},
      {{"import", "-", "--output-dir", "salida"}, "-: standard input is no map of a batch: name each map"},
      {{"export", "mapas/nivel1.txt", "--output-dir", "mapas/nivel1.txt"},
       "mapas/nivel1.txt: is not a folder; --output-dir names the folder to write into"},
      {{"render", "mapas/nivel1.txt", "--output-dir", "salida", "-j", "0"},
       "--jobs 0: not a whole number from 1 to 1024"},
      {{"import", "mapas/nivel1.txt", "mapas/nivel2.txt", "--output-dir", "mapas"},
       "mapas/nivel1.txt: is one of the maps being read; write the outputs into another folder"},
  };
  for (const auto& rechazo : rechazos) {
    const Salida r = mapa(rechazo.argumentos, carpeta);
    EXPECT_EQ(r.estado, 2);
    EXPECT_EQ(r.err, "quindrel-map: " + rechazo.error + "\n");
  }
  EXPECT_EQ(nombresEn(en("salida")), std::set<std::string>{});
}

// Ctrl-C, SIGTERM or SIGHUP in the middle of a batch end it at once and
// leave no progress line on the terminal.
TEST_F(Lote, ASignalLeavesNoProgressLine) {
  fs::create_directories(en("muchas"));
  const std::string grande = mapaAlAzar(3000, 5);
  for (int i = 0; i < 300; ++i) escribir(en("muchas/n" + std::to_string(i) + ".txt"), grande);
  for (const char* senal : {"INT", "TERM", "HUP"}) {
    SCOPED_TRACE(senal);
    fs::remove_all(en("vistas"));
    // With job control, a job in the background takes Ctrl-C as one in
    // front does. The signal comes once a few pictures are written.
    const std::string orden = std::string("set -m; \"") + QUINDREL_MAPA + "\" render muchas/*.txt --output-dir vistas -j 1 & p=$!; " +
                              "n=0; while [ $(ls vistas 2>/dev/null | wc -l) -lt 3 ] && [ $n -lt 400 ]; do sleep 0.05; n=$((n+1)); done; " +
                              "kill -" + senal + " $p; wait $p; echo fin $?";
    const Salida s = correr({"script", "-qec", "sh -c '" + orden + "'", "/dev/null"}, carpeta);
    const std::size_t ultima = s.out.rfind(" of 300 maps");
    ASSERT_NE(ultima, std::string::npos) << s.out;
    EXPECT_NE(s.out.find("\r\033[K", ultima), std::string::npos) << "the progress line stays: " << s.out.substr(ultima);
    EXPECT_EQ(s.out.find(" of 300 maps", ultima + 1), std::string::npos);
    EXPECT_NE(s.out.find("fin " + std::to_string(128 + (senal[0] == 'I' ? SIGINT : senal[0] == 'T' ? SIGTERM : SIGHUP))),
              std::string::npos)
        << s.out;
  }
}

// --output-dir makes its folder where there is none, as mkdir does: not
// the folders above it, and never over a file.
TEST_F(Lote, TheOutputFolderIsMadeAsMkdirMakesIt) {
  Salida s = mapa({"render", "mapas/nivel1.txt", "mapas/nivel2.txt", "--output-dir", "vistas", "-j", "2"}, carpeta);
  EXPECT_EQ(s.estado, 0) << s.err;
  EXPECT_EQ(nombresEn(en("vistas")), (std::set<std::string>{"nivel1.png", "nivel2.png"}));
  s = mapa({"export", "mapas/nivel1.txt", "--output-dir", "no/hay/tal"}, carpeta);
  EXPECT_EQ(s.err, "quindrel-map: no/hay/tal: cannot make the output folder: No such file or directory\n");
  EXPECT_EQ(s.estado, 2);
  EXPECT_FALSE(fs::exists(en("no")));
  // A refused run makes no folder.
  s = mapa({"render", "mapas/nivel1.txt", "mapas/nivel1.txt", "--output-dir", "dos"}, carpeta);
  EXPECT_EQ(s.estado, 2);
  EXPECT_FALSE(fs::exists(en("dos")));
}

// On a terminal, a progress line that goes when the run ends.
TEST_F(Lote, ATerminalSeesTheProgressAndThenAClearLine) {
  fs::create_directories(en("salida"));
  std::string orden = std::string("'") + QUINDREL_MAPA + "' render";
  for (const std::string& m : mapas()) orden += " " + m;
  orden += " --output-dir salida -j 2";
  const Salida s = correr({"script", "-qec", orden, "/dev/null"}, carpeta);
  EXPECT_EQ(s.estado, 0) << s.out;
  EXPECT_NE(s.out.find("of 7 maps"), std::string::npos) << s.out;
  const std::string limpia = "\r\033[K";
  ASSERT_GE(s.out.size(), limpia.size());
  EXPECT_EQ(s.out.substr(s.out.rfind(limpia)), limpia) << "the line is cleared at the end";
}

}  // namespace
