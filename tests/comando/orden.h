// Running quindrel-map and Tiled's own tools as a user would, and looking at
// what they leave: files, PNG pixels, stdout, stderr and exit status.
#ifndef QUINDREL_TESTS_MAPA_ORDEN_H
#define QUINDREL_TESTS_MAPA_ORDEN_H

#include "support/archivos.h"
#include "support/base64.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <png.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <random>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#ifndef QUINDREL_MAPA
#error "QUINDREL_MAPA must name the quindrel-map executable"
#endif
#ifndef QUINDREL_EJEMPLOS
#error "QUINDREL_EJEMPLOS must name the example maps' folder"
#endif
#ifndef QUINDREL_FIXTURES
#error "QUINDREL_FIXTURES must name the Tiled fixtures' folder"
#endif

namespace fs = std::filesystem;

struct Salida {
  int estado = -1;
  std::string out, err;
};

// Every program a test runs (the shells, git, Tiled) finds a home of the
// test process's own, empty, instead of the user's: what fish, git or Tiled
// keep there (generated completions, a global configuration, extensions,
// sessions) never changes what a test sees, and nothing is left there.
struct CasaPrivada {
  std::string carpeta;
  CasaPrivada() {
    std::string plantilla = (fs::temp_directory_path() / "quindrel-casa-XXXXXX").string();
    if (!mkdtemp(plantilla.data())) return;
    carpeta = plantilla;
    setenv("HOME", carpeta.c_str(), 1);
    for (const char* variable : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"}) unsetenv(variable);
  }
  ~CasaPrivada() {
    std::error_code ignorado;
    if (!carpeta.empty()) fs::remove_all(carpeta, ignorado);
  }
};
inline const CasaPrivada casaPrivada;

inline std::string contenido(int fd) {
  std::string texto;
  lseek(fd, 0, SEEK_SET);
  char trozo[65536];
  for (ssize_t n; (n = read(fd, trozo, sizeof trozo)) > 0;) texto.append(trozo, static_cast<std::size_t>(n));
  close(fd);
  return texto;
}

// The language a run asks for, as a user asks for it: the variables set
// (NAME=VALUE) over an English environment, LANG=C.UTF-8 and no other.
using Idioma = std::vector<std::string>;
inline const Idioma ingles = {};

// Runs `argumentos` (the program first, found on PATH) in `carpeta`, with
// no standard input, Qt drawing off-screen for Tiled's tools, in `idioma`.
inline Salida correr(const std::vector<std::string>& argumentos, const std::string& carpeta = ".",
                     const Idioma& idioma = ingles) {
  const int out = memfd_create("out", MFD_CLOEXEC);
  const int err = memfd_create("err", MFD_CLOEXEC);
  const pid_t hijo = fork();
  if (hijo == 0) {
    std::vector<char*> argv;
    for (const std::string& a : argumentos) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const int nada = open("/dev/null", O_RDONLY);
    dup2(nada, 0);
    dup2(out, 1);
    dup2(err, 2);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    for (const char* variable : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LC_CTYPE", "LOCPATH"}) unsetenv(variable);
    setenv("LANG", "C.UTF-8", 1);
    for (const std::string& variable : idioma) putenv(const_cast<char*>(variable.c_str()));
    if (chdir(carpeta.c_str()) != 0) _exit(126);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  Salida s;
  int estado = 0;
  waitpid(hijo, &estado, 0);
  s.estado = WIFEXITED(estado) ? WEXITSTATUS(estado) : 128 + WTERMSIG(estado);
  s.out = contenido(out);
  s.err = contenido(err);
  return s;
}

// quindrel-map with these arguments.
inline Salida mapa(std::vector<std::string> argumentos, const std::string& carpeta = ".",
                   const Idioma& idioma = ingles) {
  argumentos.insert(argumentos.begin(), QUINDREL_MAPA);
  return correr(argumentos, carpeta, idioma);
}

// The subcommands as the command's own help lists them, in its order: the
// tests take the list from there, never keep one of their own.
inline std::vector<std::string> subcomandos() {
  std::vector<std::string> nombres;
  std::istringstream ayuda(mapa({"--help"}).out);
  bool dentro = false;
  for (std::string linea; std::getline(ayuda, linea);) {
    if (linea == "Subcommands:") {
      dentro = true;
    } else if (dentro && linea.empty()) {
      break;
    } else if (dentro && linea.size() > 2 && linea.compare(0, 2, "  ") == 0 && linea[2] != ' ') {
      nombres.push_back(linea.substr(2, linea.find(' ', 2) - 2));
    }
  }
  return nombres;
}

// The subcommands as a sentence lists them: "a, b and c" with `y` "and".
inline std::string subcomandosEnFrase(const std::string& y) {
  const std::vector<std::string> nombres = subcomandos();
  std::string frase;
  for (std::size_t i = 0; i < nombres.size(); ++i)
    frase += (i == 0 ? "" : i + 1 == nombres.size() ? " " + y + " " : ", ") + nombres[i];
  return frase;
}

// Spanish asked for by LANGUAGE, under a locale every glibc has.
inline const Idioma porLanguage = {"LANGUAGE=es", "LANG=C.UTF-8"};

// Spanish asked for by LANG=es_ES.UTF-8: the locale is generated once, by
// localedef from Debian's locales, into a folder of the tests' own
// (LOCPATH), so that it is there whatever the machine has generated. Other
// character sets the same way.
struct LocalesPropios {
  std::string carpeta;
  Idioma idioma;
  explicit LocalesPropios(const std::string& juego)
      : carpeta(fs::temp_directory_path() / ("quindrel-locales-" + juego + "-" + std::to_string(getpid()))),
        idioma{"LOCPATH=" + carpeta, "LANG=es_ES." + juego} {
    fs::create_directories(carpeta);
    const std::string orden = "localedef -i es_ES -f " + juego + " '" + carpeta + "/es_ES." + juego + "'";
    if (std::system(orden.c_str()) != 0) ADD_FAILURE() << "localedef could not make es_ES." << juego << ": " << orden;
  }
  ~LocalesPropios() {
    std::error_code error;
    fs::remove_all(carpeta, error);
  }
};
inline const Idioma& porLang() {
  static const LocalesPropios locales("UTF-8");
  return locales.idioma;
}
// Spanish in Latin-1, where bytes above 127 are letters too.
inline const Idioma& enLatin1() {
  static const LocalesPropios locales("ISO-8859-1");
  return locales.idioma;
}

// The map file of these rows, as the editor writes it.
inline std::string mapaDe(const std::vector<std::string>& filas) {
  std::string bytes = std::to_string(filas.size()) + "\n";
  for (const std::string& f : filas) bytes += f + "\n";
  return bytes;
}

// A circuit of `filas` rows of random tile digits, every digit used.
inline std::string mapaAlAzar(std::size_t filas, unsigned semilla) {
  std::vector<std::string> todas;
  for (std::size_t k = 0; k < filas; ++k) {
    std::string fila;
    for (int c = 0; c < 6; ++c) {
      semilla = semilla * 1103515245u + 12345u;
      fila += static_cast<char>('0' + (k * 6 + static_cast<std::size_t>(c) < 10 ? k * 6 + static_cast<std::size_t>(c) : (semilla >> 16) % 10));
    }
    todas.push_back(fila);
  }
  return mapaDe(todas);
}

struct Circuito {
  const char* nombre;
  std::string bytes;
};

// The non-empty example maps, and a random one that uses every digit.
inline std::vector<Circuito> circuitos() {
  return {{"primer-nivel", leer(QUINDREL_EJEMPLOS "/primer-nivel.txt")},
          {"nivel-largo", leer(QUINDREL_EJEMPLOS "/nivel-largo.txt")},
          {"azar", mapaAlAzar(300, 2026)}};
}

// `texto` with every `de` in it made `a`.
inline std::string cambiar(std::string texto, const std::string& de, const std::string& a) {
  for (std::size_t i = 0; (i = texto.find(de, i)) != std::string::npos; i += a.size()) texto.replace(i, de.size(), a);
  return texto;
}

// The rows alone, each ended by an LF: what git and GNU diff compare.
inline std::string soloFilas(const std::vector<std::string>& filas) {
  std::string texto;
  for (const std::string& f : filas) texto += f + "\n";
  return texto;
}

// How many lines of `texto`, after the first `saltar`, begin with `c`.
inline std::size_t lineasQueEmpiezanPor(const std::string& texto, char c, std::size_t saltar = 0) {
  std::size_t n = 0, linea = 0;
  for (std::size_t i = 0; i < texto.size(); i = texto.find('\n', i) + 1, ++linea) {
    if (linea >= saltar && texto[i] == c) ++n;
    if (texto.find('\n', i) == std::string::npos) break;
  }
  return n;
}

// The lines of `texto`, each without its LF.
inline std::vector<std::string> lineasDe(const std::string& texto) {
  std::vector<std::string> lineas;
  std::istringstream leido(texto);
  for (std::string linea; std::getline(leido, linea);) lineas.push_back(linea);
  return lineas;
}

// A map file without its count line.
inline std::string sinCuenta(const std::string& mapa) { return mapa.substr(mapa.find('\n') + 1); }

struct Pixeles {
  png_uint_32 ancho = 0, alto = 0;
  std::vector<png_byte> rgba;  // empty when the file is no PNG libpng reads
};

inline Pixeles pixelesDe(const std::string& camino) {
  Pixeles p;
  png_image imagen{};
  imagen.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&imagen, camino.c_str())) return p;
  imagen.format = PNG_FORMAT_RGBA;
  p.rgba.resize(PNG_IMAGE_SIZE(imagen));
  if (!png_image_finish_read(&imagen, nullptr, p.rgba.data(), 0, nullptr)) {
    p.rgba.clear();
    return p;
  }
  p.ancho = imagen.width;
  p.alto = imagen.height;
  return p;
}

// A folder of the test's own, removed after it.
class Carpeta : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string plantilla = (fs::temp_directory_path() / "quindrel-mapa-XXXXXX").string();
    ASSERT_NE(mkdtemp(plantilla.data()), nullptr);
    carpeta = plantilla;
  }
  void TearDown() override {
    std::error_code ignorado;
    fs::remove_all(carpeta, ignorado);
  }
  std::string en(const std::string& nombre) const { return carpeta + "/" + nombre; }
  std::string carpeta;
};

// The lines that wire git, as the README gives them in one block; the
// manual page gives the same.
inline std::vector<std::string> lineasDeGit() {
  std::vector<std::string> lineas;
  std::istringstream readme(leer(QUINDREL_README));
  for (std::string l; std::getline(readme, l);) {
    if (l.rfind("    git config merge.quindrel", 0) == 0 || l.rfind("    git config diff.quindrel", 0) == 0 ||
        l.rfind("    echo 'niveles/", 0) == 0) {
      lineas.push_back(l.substr(4));
    } else if (!lineas.empty()) {
      break;
    }
  }
  return lineas;
}

// Git wired as the manual page says, in repositories of the test's own.
class Git : public Carpeta {
 protected:
  void SetUp() override {
    Carpeta::SetUp();
    // git finds the driver on PATH, by the name the manual page uses.
    const std::string programa = QUINDREL_MAPA;
    camino = std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin";
    setenv("PATH", (programa.substr(0, programa.rfind('/')) + ":" + camino).c_str(), 1);
    setenv("HOME", carpeta.c_str(), 1);
    setenv("GIT_CONFIG_NOSYSTEM", "1", 1);
    for (const char* v : {"GIT_AUTHOR_NAME", "GIT_COMMITTER_NAME"}) setenv(v, "Diseño", 1);
    for (const char* v : {"GIT_AUTHOR_EMAIL", "GIT_COMMITTER_EMAIL"}) setenv(v, "d@example.org", 1);
  }
  void TearDown() override {
    setenv("PATH", camino.c_str(), 1);
    Carpeta::TearDown();
  }
  Salida git(std::vector<std::string> argumentos, const std::string& repositorio) {
    argumentos.insert(argumentos.begin(), "git");
    return correr(argumentos, repositorio);
  }
  // A repository whose base commit holds `base` as niveles/n.txt, wired
  // with the driver when `conDriver`.
  std::string repositorio(const std::string& nombre, const std::string& base, bool conDriver) {
    const std::string r = en(nombre);
    fs::create_directories(r + "/niveles");
    EXPECT_EQ(git({"init", "-q", "-b", "main"}, r).estado, 0);
    if (conDriver) {
      for (const std::string& linea : lineasDeGit()) EXPECT_EQ(correr({"sh", "-c", linea}, r).estado, 0) << linea;
    }
    escribir(r + "/niveles/n.txt", base);
    EXPECT_EQ(git({"add", "-A"}, r).estado, 0);
    EXPECT_EQ(git({"commit", "-q", "-m", "base"}, r).estado, 0);
    return r;
  }
  // `nuestra` on main, `suya` on a branch, then merged: git merge's status.
  int fusionar(const std::string& r, const std::string& archivo, const std::string& nuestra, const std::string& suya) {
    EXPECT_EQ(git({"checkout", "-q", "-b", "suya"}, r).estado, 0);
    escribir(r + "/" + archivo, suya);
    EXPECT_EQ(git({"commit", "-q", "-am", "suya"}, r).estado, 0);
    EXPECT_EQ(git({"checkout", "-q", "main"}, r).estado, 0);
    escribir(r + "/" + archivo, nuestra);
    EXPECT_EQ(git({"commit", "-q", "-am", "nuestra"}, r).estado, 0);
    return git({"merge", "-q", "--no-edit", "suya"}, r).estado;
  }
  std::string camino;
};


// Rows from a few kinds, so that equal rows are many, as in real circuits.
struct Azar {
  std::mt19937 motor;
  std::vector<std::string> tipos;

  Azar(unsigned semilla, std::size_t cuantos) : motor(semilla) {
    for (std::size_t i = 0; i < cuantos; ++i) tipos.push_back(filaNueva());
  }
  std::size_t hasta(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n)(motor); }
  std::string filaNueva() {
    std::string fila;
    for (int c = 0; c < 6; ++c) fila += static_cast<char>('0' + hasta(9));
    return fila;
  }
  std::string fila() { return tipos[hasta(tipos.size() - 1)]; }
  std::vector<std::string> filas(std::size_t n) {
    std::vector<std::string> f;
    for (std::size_t i = 0; i < n; ++i) f.push_back(fila());
    return f;
  }
  // A few rows inserted, deleted or changed here and there.
  std::vector<std::string> editar(std::vector<std::string> f, std::size_t veces) {
    for (std::size_t v = 0; v < veces; ++v) {
      const std::size_t i = hasta(f.size());
      const std::size_t que = hasta(2);
      if (que == 0 || f.empty()) {
        const std::vector<std::string> nuevas = filas(1 + hasta(2));
        f.insert(f.begin() + static_cast<std::ptrdiff_t>(i), nuevas.begin(), nuevas.end());
      } else if (que == 1) {
        const std::size_t desde = std::min(i, f.size() - 1);
        f.erase(f.begin() + static_cast<std::ptrdiff_t>(desde),
                f.begin() + static_cast<std::ptrdiff_t>(std::min(f.size(), desde + 1 + hasta(2))));
      } else {
        f[std::min(i, f.size() - 1)] = fila();
      }
    }
    return f;
  }
};

// Rows that all differ, numbered, for histories whose changes git tells apart.
inline std::vector<std::string> filasNumeradas(int n) {
  std::vector<std::string> f;
  for (int i = 1; i <= n; ++i) {
    std::string fila = std::to_string(100000 + i * 7);
    f.push_back(fila.substr(fila.size() - 6));
  }
  return f;
}

#endif
