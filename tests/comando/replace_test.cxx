// replace: the rows rewritten as a model of a few lines rewrites them, every
// other byte kept; maps where nothing changes left untouched; -n, --rows,
// -e one after another, a team's migrations, a batch with a failure.
#include "orden.h"

#include <sys/stat.h>

#include <random>

namespace {

class Replace : public Git {};

// The model: each LF-ended line after the first, without its CR, that is
// six digits and within the rows, goes through the steps; nothing else
// changes, nor anything after a 0x1A.
std::string modelo(const std::string& bytes, const std::vector<std::string>& pasos, std::size_t desde, std::size_t hasta) {
  std::string hecho = bytes;
  const std::size_t fin = std::min(hecho.find('\x1a'), hecho.size());
  std::size_t fila = 0;
  for (std::size_t inicio = hecho.find('\n'); inicio != std::string::npos && inicio + 1 < fin;) {
    const std::size_t lf = hecho.find('\n', inicio + 1);
    if (lf == std::string::npos || lf > fin) break;
    ++fila;
    std::string linea = hecho.substr(inicio + 1, lf - inicio - 1);
    if (!linea.empty() && linea.back() == '\r') linea.pop_back();
    const bool seis = linea.size() == 6 && linea.find_first_not_of("0123456789") == std::string::npos;
    if (seis && fila >= desde && fila <= hasta) {
      for (const std::string& paso : pasos) {
        const std::string de = paso.substr(0, paso.find('=')), a = paso.substr(paso.find('=') + 1);
        if (de.size() == 1) {
          for (char& c : linea) c = c == de[0] ? a[0] : c;
          continue;
        }
        bool coincide = true;
        for (std::size_t c = 0; c < 6; ++c) coincide = coincide && (de[c] == '?' || de[c] == linea[c]);
        for (std::size_t c = 0; c < 6 && coincide; ++c) linea[c] = a[c] == '?' ? linea[c] : a[c];
      }
      hecho.replace(inicio + 1, 6, linea);
    }
    inicio = lf;
  }
  return hecho;
}

std::size_t celdasDistintas(const std::string& a, const std::string& b) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < a.size(); ++i) n += a[i] != b[i];
  return n;
}

TEST_F(Replace, RowsAreRewrittenAsTheModelRewritesThemAndNothingElse) {
  std::mt19937 azar(7);
  const auto digito = [&] { return static_cast<char>('0' + azar() % 10); };
  const auto patron = [&] {
    std::string p;
    for (int c = 0; c < 6; ++c) p += azar() % 3 ? '?' : digito();
    return p;
  };
  for (int caso = 0; caso < 60; ++caso) {
    SCOPED_TRACE(caso);
    // Rows of few tiles, so that patterns match; odd lines among them.
    std::string bytes = std::to_string(azar() % 40) + (caso % 5 == 0 ? "\r\n" : "\n");
    const int filas = 1 + static_cast<int>(azar() % 30);
    for (int k = 0; k < filas; ++k) {
      std::string fila;
      for (int c = 0; c < 6; ++c) fila += static_cast<char>('0' + azar() % 3);
      if (azar() % 15 == 0) fila = fila.substr(0, 5);
      if (azar() % 15 == 0) fila[2] = 'a';
      bytes += fila + (caso % 5 == 0 ? "\r\n" : "\n");
    }
    if (caso % 7 == 0) bytes += "\x1a" "222222\n";
    if (caso % 11 == 0) bytes += "222222";  // no line end: no row
    std::vector<std::string> pasos;
    for (int p = 1 + static_cast<int>(azar() % 3); p > 0; --p) {
      pasos.push_back(azar() % 2 ? std::string(1, static_cast<char>('0' + azar() % 3)) + "=" + static_cast<char>('0' + azar() % 3)
                                 : patron() + "=" + patron());
    }
    const std::size_t desde = caso % 3 == 0 ? 1 + azar() % 5 : 1, hasta = caso % 4 == 0 ? desde + azar() % 10 : SIZE_MAX;
    std::vector<std::string> orden = {"replace"};
    for (const std::string& p : pasos) orden.insert(orden.end(), {"-e", p});
    if (desde > 1 || hasta != SIZE_MAX) {
      orden.insert(orden.end(), {"--rows", (desde > 1 ? std::to_string(desde) : "") + ":" + (hasta != SIZE_MAX ? std::to_string(hasta) : "")});
    }
    escribir(en("m.txt"), bytes);
    orden.push_back("m.txt");
    const Salida s = mapa(orden, carpeta);
    const std::string esperado = modelo(bytes, pasos, desde, hasta);
    EXPECT_EQ(leer(en("m.txt")), esperado);
    EXPECT_EQ(s.estado, 0) << s.err;
    const std::size_t cambiadas = celdasDistintas(bytes, esperado);
    EXPECT_EQ(s.out, cambiadas ? "m.txt: " + std::to_string(cambiadas) + (cambiadas == 1 ? " cell changed\n" : " cells changed\n")
                               : "m.txt: no cell changed; not written\n");
  }
}

// A map where nothing changes is not written: its inode and time stay. One
// that changes keeps its mode and its link.
TEST_F(Replace, AMapWhereNothingChangesIsNotWritten) {
  escribir(en("quieto.txt"), mapaDe({"111111", "222222"}));
  escribir(en("cambia.txt"), mapaDe({"811111", "222222"}));
  ASSERT_EQ(chmod(en("cambia.txt").c_str(), 0640), 0);
  fs::create_symlink("cambia.txt", en("enlace.txt"));
  struct stat antes {}, despues {};
  ASSERT_EQ(stat(en("quieto.txt").c_str(), &antes), 0);
  usleep(20000);
  const Salida s = mapa({"replace", "8=3", "quieto.txt", "enlace.txt"}, carpeta);
  EXPECT_EQ(s.out, "quieto.txt: no cell changed; not written\nenlace.txt: 1 cell changed\n1 cell changed in 1 of 2 maps\n");
  EXPECT_EQ(s.estado, 0) << s.err;
  ASSERT_EQ(stat(en("quieto.txt").c_str(), &despues), 0);
  EXPECT_EQ(despues.st_ino, antes.st_ino);
  EXPECT_EQ(despues.st_mtim.tv_sec, antes.st_mtim.tv_sec);
  EXPECT_EQ(despues.st_mtim.tv_nsec, antes.st_mtim.tv_nsec);
  EXPECT_TRUE(fs::is_symlink(en("enlace.txt")));
  EXPECT_EQ(leer(en("cambia.txt")), mapaDe({"311111", "222222"}));
  ASSERT_EQ(stat(en("cambia.txt").c_str(), &despues), 0);
  EXPECT_EQ(despues.st_mode & 07777, 0640u);
}

// -n shows the change as diff shows it and writes nothing; -e steps follow
// one another; a row that is no six tile digits is told and left.
TEST_F(Replace, DryRunStepsAndOddRows) {
  const std::string m = "3\n881234\n12a456\n777777\n";
  escribir(en("m.txt"), m);
  Salida s = mapa({"replace", "-n", "-e", "8=1", "-e", "1=2", "m.txt"}, carpeta);
  EXPECT_EQ(s.out, "--- m.txt\n+++ m.txt\n@@ -1,3 +1,3 @@\n-881234\n+222234\n 12a456\n 777777\n");
  EXPECT_EQ(s.err, "quindrel-map: m.txt:3: warning: row 2 is not six tile digits: left as it is\nm.txt: 3 cells would change\n");
  EXPECT_EQ(s.estado, 0);
  EXPECT_EQ(leer(en("m.txt")), m);
  s = mapa({"replace", "-e", "8=1", "-e", "1=2", "m.txt"}, carpeta);
  EXPECT_EQ(leer(en("m.txt")), "3\n222234\n12a456\n777777\n");
  // A last row with no line end, which the editor drops, is told and left.
  escribir(en("sin-fin.txt"), "2\n888888\n888888");
  s = mapa({"replace", "8=1", "sin-fin.txt"}, carpeta);
  EXPECT_EQ(leer(en("sin-fin.txt")), "2\n111111\n888888");
  EXPECT_EQ(s.err, "quindrel-map: sin-fin.txt:3: warning: the last row has no line end, so the editor drops it: left as it is\n");
  // Refused before any map is touched: a word that is no replacement, rows
  // that are none, -e beside --migration.
  for (const std::vector<std::string>& mal : std::vector<std::vector<std::string>>{
           {"replace", "8=x", "m.txt"},
           {"replace", "8", "m.txt"},
           {"replace", "2?????" "=1????", "m.txt"},
           {"replace", "2?????" "=1????a", "m.txt"},
           {"replace", "--rows", "5:2", "8=1", "m.txt"},
           {"replace", "--rows", "0:", "8=1", "m.txt"},
           {"replace", "--migration", "v2", "-e", "8=1", "m.txt"},
           {"replace", "8=1"}}) {
    SCOPED_TRACE(::testing::PrintToString(mal));
    s = mapa(mal, carpeta);
    EXPECT_EQ(s.estado, 2);
    EXPECT_EQ(std::count(s.err.begin(), s.err.end(), '\n'), 1) << s.err;
    EXPECT_EQ(leer(en("m.txt")), "3\n222234\n12a456\n777777\n");
  }
}

// A team's migration, named in its quindrel.toml two folders up; a batch
// where one map fails writes the others.
TEST_F(Replace, AMigrationOfTheTeamAndABatchWithAFailure) {
  const std::string r = en("pack");
  fs::create_directories(r + "/niveles/mundo");
  ASSERT_EQ(git({"init", "-q", "-b", "main"}, r).estado, 0);
  escribir(r + "/quindrel.toml", "[[replace]]\nname = \"v2\"\nsteps = [\"8=1\", \"2?????" "=5?????\"]\n");
  escribir(r + "/niveles/mundo/a.txt", mapaDe({"888888", "222222"}));
  escribir(r + "/niveles/mundo/b.txt", mapaDe({"000000"}));
  Salida s = mapa({"replace", "--migration", "v2", "niveles/mundo/a.txt", "niveles/mundo/nada.txt", "niveles/mundo/b.txt"}, r);
  EXPECT_EQ(leer(r + "/niveles/mundo/a.txt"), mapaDe({"111111", "522222"}));
  EXPECT_EQ(s.estado, 2);
  EXPECT_NE(s.out.find("niveles/mundo/a.txt: 7 cells changed\n"), std::string::npos) << s.out;
  EXPECT_NE(s.out.find("niveles/mundo/b.txt: no cell changed; not written\n"), std::string::npos) << s.out;
  EXPECT_NE(s.out.find("7 cells changed in 1 of 3 maps\n"), std::string::npos) << s.out;
  EXPECT_NE(s.err.find("niveles/mundo/nada.txt: cannot open"), std::string::npos) << s.err;
  s = mapa({"replace", "--migration", "v3", "niveles/mundo/a.txt"}, r);
  EXPECT_EQ(s.err, "quindrel-map: niveles/mundo/a.txt: quindrel.toml holds no migration named v3\n");
  EXPECT_EQ(s.estado, 2);
  escribir(r + "/quindrel.toml", "[[replace]]\nname = \"v2\"\nsteps = [\"8=1\", \"8=x\"]\n");
  s = mapa({"replace", "--migration", "v2", "niveles/mundo/a.txt"}, r);
  EXPECT_EQ(s.err, "quindrel-map: quindrel.toml:3:17: \"8=x\" is no replacement: TILE=TILE, or PATTERN=ROW with digits and ?\n");
  escribir(r + "/quindrel.toml", "[[replace]]\nname = \"v2\"\nsteps = [\"8=1\"]\n[[replace]]\nname = \"v2\"\nsteps = [\"1=8\"]\n");
  s = mapa({"replace", "--migration", "v2", "niveles/mundo/a.txt"}, r);
  EXPECT_EQ(s.err, "quindrel-map: quindrel.toml:5:8: the name \"v2\" is used twice\n");
  // Into a folder, the maps as they are left alone.
  fs::create_directories(en("salida"));
  s = mapa({"replace", "1=9", "pack/niveles/mundo/a.txt", "pack/niveles/mundo/b.txt", "--output-dir", "salida"}, carpeta);
  EXPECT_EQ(s.estado, 0) << s.err;
  EXPECT_EQ(leer(en("salida/a.txt")), mapaDe({"999999", "522222"}));
  EXPECT_FALSE(fs::exists(en("salida/b.txt")));
  EXPECT_EQ(leer(r + "/niveles/mundo/a.txt"), mapaDe({"111111", "522222"}));
}

}  // namespace
