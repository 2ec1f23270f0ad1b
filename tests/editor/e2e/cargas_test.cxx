// Hostile files through the real load window: the editor keeps running and
// comes back with the rows the reading rules give, or an empty circuit for
// what is no regular file.
#include "editor.h"
#include "support/espacios.h"
#include "support/grupos.h"
#include "support/reglas.h"

#include <signal.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <random>

namespace {

using Filas = std::vector<std::string>;

// The map file of these rows, and the rows these bytes load as, by the
// rules themselves.
std::string mapaDe(const Filas& filas) { return mapaSegunLasReglas(filas); }
Filas filasLeidas(const std::string& bytes) { return filasSegunLasReglas(bytes); }

std::string azar(std::size_t n, bool conSustituto) {
  std::mt19937 generador(20261215);
  std::string bytes(n, '\0');
  for (char& c : bytes)
    do c = static_cast<char>(generador());
    while (!conSustituto && c == '\x1a');
  return bytes;
}

class Cargas : public EditorEnMarcha {
 protected:
  void TearDown() override {
    if (escritor > 0) {
      kill(escritor, SIGKILL);
      waitpid(escritor, nullptr, 0);
    }
    EditorEnMarcha::TearDown();
  }
  // A process that opens the pipe, sends `bytes` and keeps it open.
  void escritorQueNoCierra(const std::string& tubo, const std::string& bytes) {
    escritor = fork();
    ASSERT_GE(escritor, 0);
    if (escritor == 0) {
      const int fd = open(tubo.c_str(), O_RDWR);  // does not wait for a reader
      if (fd < 0 || write(fd, bytes.data(), bytes.size()) < 0) _exit(1);
      pause();
      _exit(0);
    }
  }
  pid_t escritor = -1;
};

TEST_F(Cargas, HostileFilesLoadAsTheRulesSayAndTheEditorComesBack) {
  crearCarpeta();
  // Random bytes hold a 0x1A within a few hundred bytes; without it they
  // are read to the end.
  const std::string aleatorio = azar(1 << 20, true), sinFin = azar(1 << 20, false);
  std::ofstream(enCarpeta("azar.bin"), std::ios::binary) << aleatorio;
  std::ofstream(enCarpeta("azar-sin-1a.bin"), std::ios::binary) << sinFin;
  std::ofstream(enCarpeta("sin-lf.bin"), std::ios::binary) << std::string(50 << 20, 'a');
  std::ofstream(enCarpeta("nul.bin"), std::ios::binary) << std::string(1 << 20, '\0');
  std::ofstream(enCarpeta("sustituto.bin"), std::ios::binary) << std::string(1000, '\x1a');
  mkdir(enCarpeta("carpeta").c_str(), 0755);
  ASSERT_EQ(mkfifo(enCarpeta("tubo-sin-escritor").c_str(), 0666), 0);
  ASSERT_EQ(mkfifo(enCarpeta("tubo-abierto").c_str(), 0666), 0);
  escritorQueNoCierra(enCarpeta("tubo-abierto"), "1\n123456\n\x1a");

  // 50 MB without a line end: lines of 1023 bytes, the first taken as the
  // count line and the last, shorter one dropped.
  const std::size_t largas = (50 << 20) / 1023;
  struct Caso {
    const char* nombre;
    Filas filas;
  } casos[] = {
      {"azar.bin", filasLeidas(aleatorio)},
      {"azar-sin-1a.bin", filasLeidas(sinFin)},
      {"sin-lf.bin", Filas(largas - 1, std::string(1023, 'a'))},
      {"nul.bin", Filas((1 << 20) - 1, "")},
      {"sustituto.bin", {}},
      {"carpeta", {}},
      {"/dev/urandom", {}},
      {"/dev/zero", {}},
      {"tubo-sin-escritor", {}},
      {"tubo-abierto", {}},
  };
  ASSERT_GT(casos[1].filas.size(), 1000u) << "random bytes hold line ends";
  arrancar();
  int n = 0;
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nombre);
    anadirFila(std::vector<const char*>(6, "Salto"));  // replaced by the load
    cargar(caso.nombre);
    const std::string salida = "salida" + std::to_string(n++) + ".txt";
    const std::string esperado = mapaDe(caso.filas);
    const Window ventana = abrir("Guardar");
    nombrar(ventana, salida);
    aceptar(ventana);
    ASSERT_TRUE(principalDeVuelta(30)) << "the editor did not come back";
    // The main window comes back once the map is saved whole.
    EXPECT_TRUE(leer(enCarpeta(salida)) == esperado)
        << "rows differ from the reading rules'";
  }
  xd::pulsar(principal, XK_Escape);
  EXPECT_EQ(xd::esperarFin(programa), 0);
}

// Every NUL byte ends a row: ten megabytes of them are ten million empty
// rows, which a load holds when the memory is there.
TEST_F(Cargas, TenMillionNulBytesLoadAsEmptyRowsAndSaveAsLineEnds) {
  crearCarpeta();
  constexpr std::size_t bytes = 10485760;
  std::ofstream(enCarpeta("nulos.bin"), std::ios::binary) << std::string(bytes, '\0');
  arrancar();
  // Ten million rows take a while, the more so under the sanitizers.
  cargar("nulos.bin", 600);
  const Window ventana = abrir("Guardar");
  nombrar(ventana, "vacias.txt");
  aceptar(ventana);
  ASSERT_TRUE(principalDeVuelta(600)) << "the save did not end";
  const std::string guardado = leer(enCarpeta("vacias.txt"));
  const std::string esperado = std::to_string(bytes - 1) + "\n" + std::string(bytes - 1, '\n');
  EXPECT_EQ(guardado.size(), esperado.size());
  EXPECT_TRUE(guardado == esperado) << "rows differ from the reading rules'";
}

#ifndef __SANITIZE_ADDRESS__
// A file whose rows would not fit in the memory the editor may take loads
// as a file that cannot be read: an empty circuit, and the editor lives on.
// AddressSanitizer reserves terabytes of address space as it starts, so its
// build cannot run under an address-space limit: this test is only in the
// build as shipped.
TEST_F(Cargas, UnderAMemoryLimitAFileTooBigLeavesAnEmptyCircuit) {
  crearCarpeta();
  const std::string pequeno = "2\n123456\n654321\n";
  std::ofstream(enCarpeta("pequeno.txt"), std::ios::binary) << pequeno;
  std::ofstream(enCarpeta("nulos.bin"), std::ios::binary) << std::string(20 << 20, '\0');
  const int disperso = open(enCarpeta("disperso.bin").c_str(), O_WRONLY | O_CREAT, 0644);
  ASSERT_GE(disperso, 0);
  ASSERT_EQ(ftruncate(disperso, 100 << 20), 0) << "100 MB of NUL bytes that take no disk";
  close(disperso);
  // Room to start and to hold a small circuit, not a hundred million rows.
  programa = xd::arrancarOrden({"prlimit", "--as=" + std::to_string(400 << 20), "--", xd::ejecutable()}, carpeta);
  esperarPrincipal();
  // A load right after another has cleared its rows is where the room
  // was once counted twice, and only now and then: a dozen rounds, so that
  // a death in one load of eight cannot pass.
  for (int n = 0; n < 24; ++n) {
    const char* grande = n % 2 ? "nulos.bin" : "disperso.bin";
    SCOPED_TRACE(std::to_string(n) + ": " + grande);
    anadirFila(std::vector<const char*>(6, "Salto"));  // replaced by the load
    cargar(grande);
    ASSERT_EQ(guardar("vacio" + std::to_string(n) + ".txt"), "0\n");
  }
  cargar("pequeno.txt");
  EXPECT_EQ(guardar("copia.txt"), pequeno) << "a small map loads after";
}
#endif


#ifndef __SANITIZE_ADDRESS__
// In a cgroup of 150 MB and a mount namespace without /proc, where neither
// /proc/self/cgroup nor /proc/meminfo says what is left, a file of a
// hundred million rows still leaves an empty circuit, the editor alive: the
// load finds its cgroup by the process's own id. (Not under the
// sanitizers, whose editor needs more than the limit.)
TEST_F(Cargas, InACgroupWithoutProcAFileTooBigLeavesAnEmptyCircuit) {
  const std::string falta = faltaMontajePropio();
  if (!falta.empty()) GTEST_SKIP() << falta;
  const Grupo grupo = grupoNuevo("quindrel-sin-proc-" + std::to_string(getpid()));
  if (grupo.carpeta.empty()) GTEST_SKIP() << "no memory cgroup can be made here (needs root and a writable hierarchy)";
  std::ofstream(grupo.carpeta + "/" + grupo.limite) << (150 << 20);
  crearCarpeta();
  const int disperso = open(enCarpeta("disperso.bin").c_str(), O_WRONLY | O_CREAT, 0644);
  ASSERT_GE(disperso, 0);
  ASSERT_EQ(ftruncate(disperso, 100 << 20), 0) << "100 MB of NUL bytes that take no disk";
  close(disperso);
  const std::string pequeno = "2\n123456\n654321\n";
  std::ofstream(enCarpeta("pequeno.txt"), std::ios::binary) << pequeno;
  programa = xd::arrancarOrden({"sh", "-c", "echo $$ > '" + grupo.carpeta + "/cgroup.procs' && exec unshare -m sh -c "
                                "'umount -l /proc && exec \"$0\"' \"$0\"",
                                xd::ejecutable()},
                               carpeta);
  esperarPrincipal();
  anadirFila(std::vector<const char*>(6, "Salto"));  // replaced by the load
  cargar("disperso.bin");
  EXPECT_EQ(guardar("vacio.txt"), "0\n");
  cargar("pequeno.txt");
  EXPECT_EQ(guardar("copia.txt"), pequeno) << "a small map loads after";
  acabar();
  rmdir(grupo.carpeta.c_str());
}
#endif

#ifndef __SANITIZE_ADDRESS__
// In a container whose page cache has filled its memory limit (400 MB
// written inside a 150 MB cgroup before the editor starts there), maps
// that fit load, and one that cannot still leaves an empty circuit. (Not
// under the sanitizers, whose editor needs more than the limit.)
TEST_F(Cargas, InACgroupFullOfPageCacheMapsThatFitLoad) {
  const Grupo grupo = grupoNuevo("quindrel-" + std::to_string(getpid()));
  if (grupo.carpeta.empty()) GTEST_SKIP() << "no memory cgroup can be made here (needs root and a writable hierarchy)";
  std::ofstream(grupo.carpeta + "/" + grupo.limite) << (150 << 20);
  crearCarpeta();
  // A tmpfs's pages are no cache the cgroup can give back: the filling
  // itself would be killed.
  struct statfs sistema {};
  if (statfs(carpeta.c_str(), &sistema) == 0 && sistema.f_type == TMPFS_MAGIC) {
    rmdir(grupo.carpeta.c_str());
    GTEST_SKIP() << carpeta << " is on a tmpfs, whose pages a cgroup cannot give back; TMPDIR=a folder on a disk runs this";
  }
  std::string cienMil = "100000\n";
  for (int i = 0; i < 100000; ++i) cienMil += "654321\n";
  std::ofstream(enCarpeta("cien-mil.txt"), std::ios::binary) << cienMil;
  std::ofstream(enCarpeta("nulos.bin"), std::ios::binary) << std::string(4 << 20, '\0');  // 4 million rows
  // The filling is flushed before the editor starts: pages still to be
  // written are no cache the kernel can give back at once, and under a busy
  // disk they would leave the editor no room.
  programa = xd::arrancarOrden({"sh", "-c", "echo $$ > '" + grupo.carpeta + "/cgroup.procs' && "
                                "dd if=/dev/zero of=relleno bs=1M count=400 conv=fsync status=none && exec \"$0\"",
                                xd::ejecutable()},
                               carpeta);
  esperarPrincipal();
  cargar("cien-mil.txt");
  EXPECT_TRUE(guardar("copia.txt") == cienMil) << "a map of 100,000 rows did not load";
  cargar("nulos.bin");
  EXPECT_EQ(guardar("vacio.txt"), "0\n");
  acabar();  // the cgroup can go once nothing is left in it
  rmdir(grupo.carpeta.c_str());
}
#endif

}  // namespace
