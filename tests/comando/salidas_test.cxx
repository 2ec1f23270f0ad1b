// Where the map command's output goes and what it leaves: names through
// the process's own descriptors, standard input and output, outputs that
// would be inputs, signals and slow or vanished readers.
#include "support/archivos.h"
#include "orden.h"
#include "support/espacios.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <termios.h>

#include <chrono>

namespace {

class Salidas : public Carpeta {
 protected:
  void SetUp() override {
    Carpeta::SetUp();
    escribir(en("m.txt"), leer(QUINDREL_EJEMPLOS "/primer-nivel.txt"));
    ASSERT_EQ(mapa({"export", "m.txt", "-o", "m.tmx"}, carpeta).estado, 0);
  }
  // A shell command line in the test's folder, with $Q the map command.
  Salida sh(const std::string& linea) {
    return correr({"sh", "-c", "Q=" QUINDREL_MAPA "; " + linea}, carpeta);
  }
};

// Standard output, however it is named, is written where it stands: after
// what the shell put there, never cut or replaced.
TEST_F(Salidas, NamesThroughDescriptorsWriteWhereTheDescriptorStands) {
  const std::string m = leer(en("m.txt"));
  for (const std::string nombre : {"/dev/stdout", "/dev/fd/1", "/proc/self/fd/1", "-"}) {
    SCOPED_TRACE(nombre);
    escribir(en("log.txt"), "keep me\n");
    Salida s = sh("$Q import m.tmx -o " + nombre + " >> log.txt");
    EXPECT_EQ(s.estado, 0) << s.err;
    EXPECT_EQ(leer(en("log.txt")), "keep me\n" + m);
    s = sh("{ echo before; $Q import m.tmx -o " + nombre + "; echo after; } > out.txt");
    EXPECT_EQ(s.estado, 0) << s.err;
    EXPECT_EQ(leer(en("out.txt")), "before\n" + m + "after\n");
    // Through a pipe: the same picture as a file gets.
    ASSERT_EQ(mapa({"render", "m.txt", "-o", "a.png"}, carpeta).estado, 0);
    s = sh("$Q render m.txt -o " + nombre + " | cat > b.png");
    EXPECT_EQ(s.estado, 0) << s.err;
    EXPECT_EQ(leer(en("b.png")), leer(en("a.png")));
    EXPECT_EQ(pixelesDe(en("b.png")).alto, 16u * 15u);
  }
  // The same in a PID namespace that sees its parent's /proc, where the
  // process's own id is not the one /proc/self names.
  if (geteuid() == 0 && faltaEspacio(CLONE_NEWPID, "PID namespace").empty()) {
    escribir(en("log.txt"), "keep me\n");
    const Salida s = sh("unshare --pid --fork $Q import m.tmx -o /dev/stdout >> log.txt");
    EXPECT_EQ(s.estado, 0) << s.err;
    EXPECT_EQ(leer(en("log.txt")), "keep me\n" + m);
  }
}

// Any name that reaches a file the run reads is refused, once all are open:
// for every subcommand that writes.
TEST_F(Salidas, AnOutputThatReachesAnInputThroughADescriptorIsRefused) {
  const std::string antes = leer(en("m.txt")), tmx = leer(en("m.tmx"));
  escribir(en("n.txt"), "1\n000000\n");
  for (const char* linea : {"$Q render m.txt -o /proc/self/fd/3 3<m.txt",
                            "$Q export m.txt --format tmx --tileset-image t.png -o /proc/self/fd/3 3<m.txt",
                            "$Q import m.tmx -o /proc/self/fd/3 3<m.tmx", "$Q merge -o /proc/self/fd/3 n.txt m.txt n.txt 3<m.txt",
                            "$Q recount m.txt -o /proc/self/fd/3 3<m.txt",
                            "$Q diff n.txt m.txt --picture /proc/self/fd/3 3<m.txt"}) {
    SCOPED_TRACE(linea);
    const Salida s = sh(linea);
    EXPECT_EQ(s.estado, 2);
    EXPECT_EQ(s.err, "quindrel-map: /proc/self/fd/3: is the file being read; name another file to write\n");
    EXPECT_EQ(leer(en("m.txt")), antes);
    EXPECT_EQ(leer(en("m.tmx")), tmx);
  }
  const Salida estandar = sh("$Q render m.txt -o - >> m.txt");
  EXPECT_EQ(estandar.estado, 2);
  EXPECT_EQ(leer(en("m.txt")), antes);
}

// A failed export takes away the picture it made where it made it, and
// leaves the user's link that led there.
TEST_F(Salidas, AFailedExportRemovesOnlyWhatItMade) {
  fs::create_directory(en("lejos"));
  fs::create_directory(en("mal.tmx"));
  fs::remove(en("quindrel-tiles.png"));
  ASSERT_EQ(symlink("lejos/x.png", en("quindrel-tiles.png").c_str()), 0);
  const Salida s = mapa({"export", "m.txt", "-o", "mal.tmx"}, carpeta);
  EXPECT_EQ(s.estado, 2);
  EXPECT_EQ(s.err, "quindrel-map: mal.tmx: cannot write: Is a directory (while opening the file)\n");
  EXPECT_TRUE(fs::is_symlink(en("quindrel-tiles.png"))) << "the user's link is gone";
  EXPECT_FALSE(fs::exists(en("lejos/x.png"))) << "the picture stayed";
  EXPECT_EQ(nombresEn(en("lejos")), std::set<std::string>{});
}

// The map names its picture from the folder the kernel reaches through a
// link and "..", not from the text of the path.
TEST_F(Salidas, ThePicturePathFollowsTheFoldersAsTheKernelResolvesThem) {
  fs::create_directories(en("d1/sub"));
  fs::create_directory(en("d2"));
  ASSERT_EQ(symlink("../d1/sub", en("d2/enlace").c_str()), 0);
  const Salida s = mapa({"export", "m.txt", "-o", "d2/enlace/../x.tmx", "--tileset-image", "d1/dibujo.png"}, carpeta);
  ASSERT_EQ(s.estado, 0) << s.err;
  EXPECT_NE(leer(en("d1/x.tmx")).find("source=\"dibujo.png\""), std::string::npos);
  EXPECT_TRUE(fs::exists(en("d1/dibujo.png")));
}

// "-" reads standard input, piped or redirected, and "--" ends the options.
TEST_F(Salidas, StandardInputAndTheEndOfOptions) {
  ASSERT_EQ(mapa({"render", "m.txt", "-o", "a.png"}, carpeta).estado, 0);
  Salida s = sh("cat m.txt | $Q render - -o b.png --scale 1");
  EXPECT_EQ(s.estado, 0) << s.err;
  EXPECT_EQ(leer(en("b.png")), leer(en("a.png")));
  s = sh("cat m.tmx | $Q import - -o -");
  EXPECT_EQ(s.out, leer(en("m.txt")));
  s = sh("$Q export - -o - --format tmx --tileset-image quindrel-tiles.png < m.txt");
  EXPECT_EQ(s.out, leer(en("m.tmx")));
  escribir(en("-a.txt"), "2\n12\n");
  s = mapa({"check", "--", "-a.txt"}, carpeta);
  EXPECT_EQ(s.out, "-a.txt:1: error: the count line says 2 rows; the editor reads 1; quindrel-map recount writes it anew [conteo]\n-a.txt:2: error: row 1 has 2 characters, not 6 [fila-corta]\n");
  EXPECT_EQ(s.estado, 1);
  s = sh("printf '1\\n1\\n' | $Q check -");
  EXPECT_EQ(s.out, "-:2: error: row 1 has 1 character, not 6 [fila-corta]\n");
  // Named more than once, a piped input reads the same bytes each time.
  s = sh("cat m.txt | $Q diff - -");
  EXPECT_EQ(s.estado, 0) << s.out << s.err;
  EXPECT_EQ(s.out, "");
  s = sh("cat m.txt | $Q merge -o - - - -");
  EXPECT_EQ(s.estado, 0) << s.err;
  EXPECT_EQ(s.out, leer(en("m.txt")));
  // Without /proc, "-" is still standard input and output, redirected from
  // a file or piped. (A sanitized command cannot run without /proc: its
  // runtime reads its options and checks leaks there.)
#ifndef __SANITIZE_ADDRESS__
  if (geteuid() == 0 && faltaMontajePropio().empty()) {
    escribir(en("n.txt"), "9\n111111\n");
    s = sh("unshare --mount sh -c \"umount -l /proc && $Q recount n.txt -o - && $Q recount - < n.txt && "
           "cat n.txt | $Q recount -\"");
    EXPECT_EQ(s.estado, 0) << s.err;
    EXPECT_EQ(s.out, "1\n111111\n1\n111111\n1\n111111\n");
    // The git module and the catalogues are found beside the command all the same.
    escribir(en("o.txt"), "1\n222222\n");
    s = sh("unshare --mount sh -c \"umount -l /proc && { $Q diff n.txt o.txt; LANGUAGE=es $Q rows nada.txt; }\"");
    EXPECT_NE(s.out.find("@@ -1 +1 @@\n-111111\n+222222\n"), std::string::npos) << s.out << s.err;
    EXPECT_EQ(s.err, "quindrel-map: nada.txt: no se puede abrir: no existe el archivo o la carpeta\n");
  }
#endif
}

// A map written in place (here a hard-linked one) that another save holds
// is waited for as long as it takes, and Ctrl-C ends the wait; the map is
// then as the other save leaves it.
TEST_F(Salidas, ASaveInPlaceWaitsForAnotherAndCtrlCEndsTheWait) {
  const std::string mapaDicho = "3\n111111\n222222\n";
  escribir(en("n.txt"), mapaDicho);
  ASSERT_EQ(link(en("n.txt").c_str(), en("enlace.txt").c_str()), 0);
  const std::set<std::string> nombres = nombresEn(carpeta);
  for (const int senal : {SIGINT, 0}) {
    SCOPED_TRACE(senal);
    const int otro = cerrojoDeOtro(en("n.txt"));
    ASSERT_GE(otro, 0);
    const pid_t hijo = fork();
    ASSERT_GE(hijo, 0);
    const std::string errores = carpeta + "-errores.txt";  // beside the folder, whose names are judged
    if (hijo == 0) {
      const int err = open(errores.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
      if (err < 0 || dup2(err, 2) != 2) _exit(126);
      execl(QUINDREL_MAPA, QUINDREL_MAPA, "recount", en("n.txt").c_str(), nullptr);
      _exit(127);
    }
    usleep(300000);
    int estado = 0;
    EXPECT_EQ(waitpid(hijo, &estado, WNOHANG), 0) << "did not wait for the other save";
    EXPECT_EQ(leer(en("n.txt")), mapaDicho);
    if (senal) {
      // Ended while the other save still holds the map; at most 10 s.
      kill(hijo, senal);
      for (int i = 0; i < 1000 && waitpid(hijo, &estado, WNOHANG) == 0; ++i) usleep(10000);
      if (kill(hijo, 0) == 0 && waitpid(hijo, &estado, WNOHANG) == 0) {
        ADD_FAILURE() << "the signal did not end the wait";
        kill(hijo, SIGKILL);
        waitpid(hijo, &estado, 0);
      }
      close(otro);
      // A wait shorter than a second goes without a word.
      EXPECT_EQ(leer(errores), "");
    } else {
      // Past a second, the wait is told, once.
      usleep(1500000);
      EXPECT_EQ(leer(errores), "quindrel-map: " + en("n.txt") +
                                   ": another program is saving this file; waiting for it to end (Ctrl-C stops "
                                   "waiting)\n");
      close(otro);
      waitpid(hijo, &estado, 0);
    }
    if (senal) {
      EXPECT_TRUE(WIFSIGNALED(estado) && WTERMSIG(estado) == senal);
      EXPECT_EQ(leer(en("n.txt")), mapaDicho);
    } else {
      EXPECT_TRUE(WIFEXITED(estado) && WEXITSTATUS(estado) == 0);
      EXPECT_EQ(leer(en("enlace.txt")), "2\n111111\n222222\n");
    }
    EXPECT_EQ(nombresEn(carpeta), nombres);
    std::remove(errores.c_str());
  }
}

// Ctrl-C or a timeout ends a long run at once; the old output stays as it
// was and nothing is left beside it.
TEST_F(Salidas, ASignalEndsALongRunAtOnceAndLeavesTheOldOutput) {
  escribir(en("largo.txt"), mapaAlAzar(9000, 7));
  for (const int senal : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(senal);
    escribir(en("largo.png"), "old\n");
    const auto nombres = nombresEn(carpeta);
    const pid_t hijo = fork();
    if (hijo == 0) {
      execl(QUINDREL_MAPA, QUINDREL_MAPA, "render", en("largo.txt").c_str(), "-o", en("largo.png").c_str(), "--scale",
            "7", nullptr);
      _exit(127);
    }
    usleep(300000);
    const auto enviada = std::chrono::steady_clock::now();
    kill(hijo, senal);
    int estado = 0;
    waitpid(hijo, &estado, 0);
    const double segundos = std::chrono::duration<double>(std::chrono::steady_clock::now() - enviada).count();
    std::printf("ended %.3f s after the signal\n", segundos);
    EXPECT_TRUE(WIFSIGNALED(estado) && WTERMSIG(estado) == senal);
    EXPECT_LT(segundos, 2.0);
    EXPECT_EQ(leer(en("largo.png")), "old\n");
    EXPECT_EQ(nombresEn(carpeta), nombres);
  }
}

// A reader that takes its time gets the whole output; one that leaves ends
// the run without a word.
TEST_F(Salidas, ASlowReaderGetsItAllAndOneThatLeavesEndsTheRunQuietly) {
  escribir(en("largo.txt"), mapaAlAzar(9000, 7));
  ASSERT_EQ(mapa({"render", "largo.txt", "-o", "a.png", "--scale", "2"}, carpeta).estado, 0);
  Salida s = sh("$Q render largo.txt -o - --scale 2 | { sleep 12; cat > b.png; }");
  EXPECT_EQ(s.estado, 0);
  EXPECT_EQ(s.err, "");
  EXPECT_EQ(leer(en("b.png")), leer(en("a.png")));
  s = correr({"bash", "-c", "set -o pipefail; " QUINDREL_MAPA " render largo.txt -o - --scale 2 | head -c 10 > /dev/null"},
             carpeta);
  EXPECT_EQ(s.estado, 2);
  EXPECT_EQ(s.err, "");
}

// A reader that leaves ends every subcommand the same way: status 2, no
// word, whatever writes the output.
TEST_F(Salidas, AReaderThatLeavesEndsEverySubcommandAlike) {
  escribir(en("a.txt"), mapaAlAzar(30000, 1));
  escribir(en("b.txt"), mapaAlAzar(30000, 2));
  std::string muchas;
  for (int i = 0; i < 2000; ++i) muchas += " a.txt";
  for (const std::string& orden : {std::string("rows a.txt"), std::string("diff a.txt b.txt"), "check -q" + muchas,
                                   std::string("render a.txt -o -"), std::string("recount a.txt -o -"),
                                   std::string("export a.txt -o - --format tmx --tileset-image t.png"), std::string("replace 1=2 - < a.txt")}) {
    SCOPED_TRACE(orden);
    const Salida s = correr({"bash", "-c", "set -o pipefail; " QUINDREL_MAPA " " + orden + " | head -c 10 > /dev/null"}, carpeta);
    EXPECT_EQ(s.estado, 2);
    EXPECT_EQ(s.err, "");
  }
}

// Out of memory is one line and exit 2, the old output as it was. (The
// sanitizers reserve more address space than the limit.)
#ifndef __SANITIZE_ADDRESS__
TEST_F(Salidas, OutOfMemoryIsOneLineAndTheOldOutputStays) {
  escribir(en("alto.txt"), mapaAlAzar(3000000, 5));
  ASSERT_EQ(mapa({"export", "alto.txt", "-o", "alto.tmj"}, carpeta).estado, 0);
  escribir(en("vuelta.txt"), "old\n");
  // The import of three million rows takes some 30 MB of address space, the
  // command's start under 20 MB (libgit2 and the libraries it loads): 26 MB
  // runs out in the import.
  const Salida s = correr({"prlimit", "--as=26000000", QUINDREL_MAPA, "import", "alto.tmj", "-o", "vuelta.txt"}, carpeta);
  EXPECT_EQ(s.estado, 2);
  EXPECT_EQ(s.err, "quindrel-map: import: out of memory\n");
  EXPECT_EQ(leer(en("vuelta.txt")), "old\n");
}
#endif

// A picture is no text for a terminal.
TEST_F(Salidas, RenderRefusesATerminal) {
  const int maestro = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(maestro, 0);
  ASSERT_EQ(grantpt(maestro), 0);
  ASSERT_EQ(unlockpt(maestro), 0);
  const std::string esclavo = ptsname(maestro);
  const int err = memfd_create("err", 0);
  const pid_t hijo = fork();
  if (hijo == 0) {
    const int terminal = open(esclavo.c_str(), O_RDWR | O_NOCTTY);
    dup2(terminal, 1);
    dup2(err, 2);
    execl(QUINDREL_MAPA, QUINDREL_MAPA, "render", en("m.txt").c_str(), "-o", "-", nullptr);
    _exit(127);
  }
  int estado = 0;
  waitpid(hijo, &estado, 0);
  EXPECT_TRUE(WIFEXITED(estado) && WEXITSTATUS(estado) == 2);
  EXPECT_EQ(contenido(err), "quindrel-map: -: is a terminal, which cannot show a PNG picture; write it to a file (-o picture.png), or "
                            "through a pipe to a program that reads it\n");
  close(maestro);
}

}  // namespace
