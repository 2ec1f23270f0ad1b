// The save and load windows take the main window's place until "Aceptar".
#include "editor.h"

#include "editor/aviso.h"
#include "mapfile/mapfile.h"
#include "nucleo/escritura.h"

#include <FL/Fl.H>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <memory>

namespace {

using Filas = std::vector<std::string>;

class Archivos : public EditorConCarpeta {
 protected:
  void SetUp() override {
    EditorConCarpeta::SetUp();
    ventanaPrincipal->show();
  }
  static void expectShown(bool principal, bool guardar, bool cargar) {
    EXPECT_EQ(ventanaPrincipal->shown() != 0, principal);
    EXPECT_EQ(ventanaGuardar->shown() != 0, guardar);
    EXPECT_EQ(ventanaCargar->shown() != 0, cargar);
  }
};

TEST_F(Archivos, SaveWritesTheFileAndBringsTheMainWindowBack) {
  const std::string mapa = camino("nivel.txt");
  ponerFilas({"123456", "654321"});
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

// What the save alert says: its one wording, asserted here only.
std::string textoDelAviso(const std::string& nombreMostrado, const std::string& razon) {
  return "No se pudo guardar el circuito en «" + nombreMostrado + "»:\n" + razon;
}

// The modal alert as the user meets it, dismissed as the user would.
struct Aviso {
  std::string titulo, mensaje;
  std::vector<std::string> botones;
  int ancho = 0;
};

Aviso esperarAviso(void (*accion)()) {
  static Aviso visto;
  visto = Aviso{};
  Fl::add_timeout(0.05, [](void*) {
    Fl_Window* alerta = Fl::modal();
    if (!alerta) return Fl::repeat_timeout(0.05, nullptr);
    visto.titulo = alerta->label() ? alerta->label() : "";
    visto.ancho = alerta->w();
    for (int i = 0; i < alerta->children(); ++i) {
      Fl_Widget* hijo = alerta->child(i);
      const char* texto = hijo->label();
      if (!texto || !hijo->visible()) continue;
      if (dynamic_cast<Fl_Button*>(hijo)) visto.botones.push_back(texto);
      else if (std::strlen(texto) > 1) visto.mensaje = texto;  // the icon's label is "!"
    }
    alerta->hide();
  });
  accion();
  return visto;
}

// A save that fails says in Spanish which file and why, and keeps the save
// window for another name.
TEST_F(Archivos, AFailedSaveAlertsAndKeepsTheSaveWindow) {
  static std::string malo;
  struct Caso {
    std::string nombre, mostrado, razon;
  } casos[] = {
      {camino("no/such.txt"), camino("no/such.txt"), "no existe el archivo o la carpeta (al abrir el archivo)"},
      {"/dev/full", "/dev/full", "no queda espacio en el disco (al escribir el mapa)"},
      {carpeta, carpeta, "es una carpeta (al abrir el archivo)"},
      // "@" would start a symbol and swallow the rest of the text.
      {camino("no/nivel@2x.txt"), camino("no/nivel@@2x.txt"), "no existe el archivo o la carpeta (al abrir el archivo)"},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nombre);
    ponerFilas({"123456"});
    elegir(1);
    pulsar("Guardar");
    malo = caso.nombre;
    filename->value(malo.c_str());
    const Aviso aviso = esperarAviso([] { pulsar("Aceptar", ventanaGuardar); });
    EXPECT_EQ(aviso.mensaje, textoDelAviso(caso.mostrado, caso.razon));
    EXPECT_EQ(aviso.titulo, "Guardar");
    EXPECT_EQ(aviso.botones, std::vector<std::string>{"Cerrar"});
    expectShown(false, true, false);
    EXPECT_EQ(filename->value(), malo);
    EXPECT_EQ(filas(), Filas{"123456"});
    EXPECT_EQ(circuito->value(), 1);
    EXPECT_STREQ(text->value(), "123456");
  }
}

// The output and exit status of the map command's check of `mapa`.
std::pair<std::string, int> revisar(const std::string& mapa) {
  const std::string orden = std::string(QUINDREL_MAPA) + " check '" + mapa + "'";
  std::unique_ptr<FILE, decltype(&pclose)> tubo(popen(orden.c_str(), "r"), &pclose);
  std::string salida;
  char trozo[4096];
  for (std::size_t n; (n = fread(trozo, 1, sizeof trozo, tubo.get())) > 0;) salida.append(trozo, n);
  const int estado = pclose(tubo.release());
  return {salida, WIFEXITED(estado) ? WEXITSTATUS(estado) : -1};
}

// A save in place killed after writing the new rows and before cutting the
// file leaves a mix of the two maps and the backup beside it. The check
// and the next load tell where the old map is; a save before that load
// leaves the backup, the one after it removes it, and a leftover of
// another map stays.
TEST_F(Archivos, AfterASaveKilledMidWriteTheLoadAndCheckTellOfTheBackupAndTheNextSaveRemovesIt) {
  const std::string mapa = camino("nivel.txt"), viejo = "4\n111111\n222222\n333333\n444444\n";
  escribir(mapa, viejo);
  ASSERT_EQ(link(mapa.c_str(), camino("enlace.txt").c_str()), 0);  // a second name: the save is in place
  const std::string ajeno = camino(".quindrel-copia-1-AbCdEf");       // inode 1 is no map's here
  escribir(ajeno, viejo);
  ponerFilas({"555555"});
  const pid_t hijo = fork();
  ASSERT_GE(hijo, 0);
  if (hijo == 0) {
    antesDeLlamada = [](const char* llamada) {
      if (std::strcmp(llamada, "ftruncate") == 0) raise(SIGKILL);
      return 0;
    };
    guardarCircuito(mapa.c_str());
    _exit(0);
  }
  int estado = 0;
  waitpid(hijo, &estado, 0);
  ASSERT_TRUE(WIFSIGNALED(estado)) << "the save was not killed";
  ASSERT_NE(leer(mapa), viejo);
  std::string copia;
  for (const auto& entrada : std::filesystem::directory_iterator(carpeta))
    if (entrada.path().filename().string().rfind(".quindrel-copia-", 0) == 0 && entrada.path() != ajeno)
      copia = entrada.path().string();
  ASSERT_FALSE(copia.empty()) << "no backup was left";
  EXPECT_EQ(leer(copia), viejo);

  const auto [dicho, salida] = revisar(mapa);
  EXPECT_EQ(salida, 1) << dicho;
  EXPECT_NE(dicho.find(": error: an interrupted save left the old map in " + copia), std::string::npos) << dicho;
  EXPECT_NE(dicho.find("mv -- " + copia + " " + mapa + " [interrumpido]"), std::string::npos) << dicho;
  EXPECT_EQ(dicho.find(ajeno), std::string::npos) << "another map's backup is not this one's";

  // Not told yet: a save keeps the backup.
  pulsar("Guardar");
  filename->value(mapa.c_str());
  pulsar("Aceptar", ventanaGuardar);
  EXPECT_TRUE(std::filesystem::exists(copia));

  pulsar("Cargar");
  filenameC->value(mapa.c_str());
  const Aviso aviso = esperarAviso([] { pulsar("Aceptar", ventanaCargar); });
  EXPECT_EQ(aviso.titulo, "Cargar");
  EXPECT_EQ(aviso.botones, std::vector<std::string>{"Cerrar"});
  EXPECT_NE(aviso.mensaje.find("El mapa antiguo quedó en " + copia), std::string::npos) << aviso.mensaje;
  EXPECT_EQ(aviso.mensaje.find(ajeno), std::string::npos) << aviso.mensaje;
  EXPECT_EQ(filas(), (Filas{"555555"}));

  pulsar("Guardar");
  filename->value(mapa.c_str());
  pulsar("Aceptar", ventanaGuardar);
  EXPECT_EQ(leer(mapa), "1\n555555\n");
  EXPECT_FALSE(std::filesystem::exists(copia)) << "the backup told of is removed by the save";
  EXPECT_TRUE(std::filesystem::exists(ajeno)) << "another map's is left";
  EXPECT_EQ(revisar(mapa).second, 0);
}

// A name as long as the field takes (of the widest letter) is shortened in
// its middle so that the alert fits the screen and still gives the reason;
// the file name used is the one typed.
TEST_F(Archivos, AnAlertForAVeryLongNameFitsTheScreen) {
  static std::string largo;
  largo = camino("no/") + std::string(32767 - carpeta.size() - 4 - 4, 'W') + ".txt";
  ASSERT_EQ(largo.size(), 32767u);
  pulsar("Guardar");
  filename->value(largo.c_str());
  const Aviso aviso = esperarAviso([] { pulsar("Aceptar", ventanaGuardar); });
  EXPECT_LE(aviso.ancho, 1024);
  EXPECT_LE(aviso.mensaje.size(), 1023u);
  const std::string vacio = textoDelAviso("", "el nombre es demasiado largo (al abrir el archivo)");
  const std::size_t hueco = vacio.find("«»") + 2;
  const std::string antes = vacio.substr(0, hueco), despues = vacio.substr(hueco);
  ASSERT_GT(aviso.mensaje.size(), antes.size() + despues.size()) << aviso.mensaje;
  EXPECT_EQ(aviso.mensaje.substr(0, antes.size()), antes);
  EXPECT_EQ(aviso.mensaje.substr(aviso.mensaje.size() - despues.size()), despues);
  const std::string mostrado = aviso.mensaje.substr(
      antes.size(), aviso.mensaje.size() - antes.size() - despues.size());
  const std::size_t puntos = mostrado.find("\xE2\x80\xA6");
  ASSERT_NE(puntos, std::string::npos) << mostrado;
  const std::string cabeza = mostrado.substr(0, puntos), cola = mostrado.substr(puntos + 3);
  EXPECT_GT(cabeza.size(), 10u);
  EXPECT_GT(cola.size(), 10u);
  EXPECT_EQ(largo.compare(0, cabeza.size(), cabeza), 0) << "the name's start is kept";
  EXPECT_EQ(largo.compare(largo.size() - cola.size(), cola.size(), cola), 0)
      << "and its end";
  EXPECT_EQ(filename->value(), largo);
}

// A name is shown on one line, each control byte as an escape, so that no
// tab or line end can widen the alert or break its text.
TEST_F(Archivos, ControlBytesOfANameShowAsEscapes) {
  struct Caso {
    std::string nombre, mostrado;
  } casos[] = {
      {"a\tb.txt", "a\\tb.txt"},
      {"a\nb\rc", "a\\nb\\rc"},
      {"\x01\x1f\x7f", "\\x01\\x1f\\x7f"},
      {"\x1b[31mrojo", "\\x1b[31mrojo"},
      {"ni\xC3\xB1o@casa\\x", "ni\xC3\xB1o@@casa\\x"},  // letters, "@" doubled, a backslash as typed
      {"\x80\xff", "\x80\xff"},  // bytes of no character stay as they are
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nombre);
    EXPECT_EQ(mensajeDeFallo(caso.nombre.c_str(), {ENOENT, Paso::abrir}),
              textoDelAviso(caso.mostrado, "no existe el archivo o la carpeta (al abrir el archivo)"));
  }
}

// Under a Spanish locale, an error the alert's table lacks is told in the
// C library's Spanish, its accents intact (a UTF-8 character set even where
// the locale's is not), with its number; numbers stay as in C.
TEST_F(Archivos, AnErrorOutsideTheTableIsToldInTheUsersLanguage) {
  const std::string locales = camino("locales");
  ASSERT_EQ(mkdir(locales.c_str(), 0700), 0);
  const struct {
    const char* juego;
    const char* lang;
  } casos[] = {{"UTF-8", "es_ES.UTF-8"}, {"ISO-8859-1", "es_ES.ISO-8859-1"}};
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.lang);
    const std::string orden =
        std::string("localedef -i es_ES -f ") + caso.juego + " '" + locales + "/" + caso.lang + "' 2>/dev/null";
    ASSERT_EQ(std::system(orden.c_str()), 0) << orden;
    int tubo[2];
    ASSERT_EQ(pipe(tubo), 0);
    const pid_t hijo = fork();
    if (hijo == 0) {
      close(tubo[0]);
      setenv("LOCPATH", locales.c_str(), 1);
      setenv("LANG", caso.lang, 1);
      unsetenv("LC_ALL");
      unsetenv("LANGUAGE");
      idiomaDelSistema();
      const std::string razon = razonDelFallo({EHOSTDOWN, Paso::escribir}) + "|" + localeconv()->decimal_point;
      const ssize_t escritos = write(tubo[1], razon.data(), razon.size());
      _exit(escritos == static_cast<ssize_t>(razon.size()) ? 0 : 1);
    }
    close(tubo[1]);
    std::string dicho;
    char bloque[512];
    for (ssize_t n; (n = read(tubo[0], bloque, sizeof bloque)) > 0;) dicho.append(bloque, static_cast<std::size_t>(n));
    close(tubo[0]);
    int estado = 0;
    waitpid(hijo, &estado, 0);
    EXPECT_EQ(estado, 0);
    EXPECT_EQ(dicho, "El `host' no est\xC3\xA1 operativo (error " + std::to_string(EHOSTDOWN) +
                         ") (al escribir el mapa)|.");
  }
}

// Each error the manual pages give for the calls of a save, and those the
// writer sets itself, has its reason in Spanish, and each step its name.
TEST_F(Archivos, EveryReasonASaveCanEndWithIsInSpanish) {
  const int errores[] = {E2BIG,  EACCES, EAGAIN,   EBADF,  EBUSY,   EDESTADDRREQ, EDQUOT,    EEXIST,
                         EFAULT, EFBIG,  EINTR,    EINVAL, EIO,     EISDIR,       ELOOP,     EMFILE,
                         EMLINK, ENAMETOOLONG, ENFILE, ENODATA, ENODEV, ENOENT, ENOMEM,   ENOSPC,
                         ENOSYS, ENOTDIR, ENOTEMPTY, ENOTSUP, ENXIO, EOVERFLOW, EPERM, EPIPE,
                         ERANGE, EROFS,  ESPIPE,   ESTALE, ETIMEDOUT, ETXTBSY, EXDEV};
  for (int error : errores) {
    SCOPED_TRACE(std::strerror(error));
    const std::string razon = razonDelFallo({error, Paso::escribir});
    EXPECT_EQ(razon.find(std::strerror(error)), std::string::npos) << razon;
    EXPECT_NE(razon.find(" (al escribir el mapa)"), std::string::npos) << razon;
  }
  EXPECT_EQ(razonDelFallo({EHOSTDOWN, Paso::escribir}),
            std::string(std::strerror(EHOSTDOWN)) + " (error " + std::to_string(EHOSTDOWN) + ") (al escribir el mapa)")
      << "any other error in the system's words, with its number";
  const std::pair<Paso, const char*> pasos[] = {
      {Paso::abrir, "al abrir el archivo"},       {Paso::esperar, "al esperar a que acabe"},
      {Paso::crear, "al crear el archivo nuevo"},
      {Paso::copia, "al hacer la copia de seguridad"},         {Paso::escribir, "al escribir el mapa"},
      {Paso::atributos, "al copiar los permisos del archivo"}, {Paso::volcar, "al volcar el archivo al disco"},
      {Paso::renombrar, "al renombrar"},          {Paso::cerrar, "al cerrar el archivo"}};
  for (const auto& [paso, nombre] : pasos)
    EXPECT_EQ(razonDelFallo({ENOSPC, paso}), std::string("no queda espacio en el disco (") + nombre + ")");
  // A backup a failed save had to leave is named: the old map is there.
  EXPECT_EQ(razonDelFallo({ENOSPC, Paso::escribir, "/niveles/.quindrel-copia-a1b2c3"}),
            "no queda espacio en el disco (al escribir el mapa); el mapa antiguo está guardado en "
            "/niveles/.quindrel-copia-a1b2c3");
}

}  // namespace
