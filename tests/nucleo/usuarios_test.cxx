// A save as an unprivileged user, among other users: links and files
// planted in a shared folder, a name swapped for a link mid-save, and what a
// map carries (owner, group, mode, ACL, attributes) through every way of
// saving. The test runs as root and each save in a process of its own under
// the user's ids.
#include "support/archivos.h"
#include "support/espacios.h"
#include "nucleo/escritura.h"

#include <gtest/gtest.h>

#include <grp.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <signal.h>

#include <cerrno>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

namespace {

constexpr uid_t victima = 1001, atacante = 1002, otroDueno = 1003;
constexpr gid_t grupoVictima = 1001, grupoCompartido = 3000;
const std::string nuevo = "1\n999999\n";


void escribir(const std::string& camino, const std::string& bytes, uid_t uid, gid_t gid, mode_t modo) {
  std::ofstream(camino, std::ios::binary) << bytes;
  ASSERT_EQ(chown(camino.c_str(), uid, gid), 0);
  ASSERT_EQ(chmod(camino.c_str(), modo), 0);
}

// Saves the new map to `nombre` as user `uid` (in its group and `extra`):
// 0 when saved, else the errno it failed with.
int guardarComo(uid_t uid, gid_t gid, const std::string& nombre, std::vector<gid_t> extra = {}) {
  const pid_t hijo = fork();
  if (hijo == 0) {
    if (setgroups(extra.size(), extra.data()) != 0 || setresgid(gid, gid, gid) != 0 || setresuid(uid, uid, uid) != 0)
      _exit(255);
    _exit(escribirMapa(nombre.c_str(), nuevo) ? 0 : errno);
  }
  int estado = 0;
  waitpid(hijo, &estado, 0);
  return WIFEXITED(estado) ? WEXITSTATUS(estado) : 256;
}

// The output of a command of this test's own making.
std::string salidaDe(const std::string& orden) {
  std::string salida;
  if (FILE* tubo = popen(orden.c_str(), "r")) {
    char bloque[4096];
    for (std::size_t n; (n = fread(bloque, 1, sizeof bloque, tubo)) > 0;) salida.append(bloque, n);
    pclose(tubo);
  }
  return salida;
}

class Usuarios : public ::testing::Test {
 protected:
  void SetUp() override {
    char plantilla[] = "/tmp/quindrel-usuarios-XXXXXX";
    ASSERT_NE(mkdtemp(plantilla), nullptr);
    base = plantilla;
    ASSERT_EQ(chmod(base.c_str(), 0755), 0);
  }
  void TearDown() override {
    std::error_code ignorado;
    std::filesystem::remove_all(base, ignorado);
  }
  std::string en(const std::string& nombre) const { return base + "/" + nombre; }
  void carpeta(const std::string& nombre, uid_t uid, gid_t gid, mode_t modo) {
    ASSERT_EQ(mkdir(en(nombre).c_str(), 0700), 0);
    ASSERT_EQ(chown(en(nombre).c_str(), uid, gid), 0);
    ASSERT_EQ(chmod(en(nombre).c_str(), modo), 0);
  }
  void enlace(const std::string& destino, const std::string& nombre, uid_t uid) {
    ASSERT_EQ(symlink(destino.c_str(), en(nombre).c_str()), 0);
    ASSERT_EQ(lchown(en(nombre).c_str(), uid, uid), 0);
  }
  std::string base;
};

// The kernel's protections of shared folders, switched on for the test and
// put back as they were after it.
class UsuariosProtegidos : public Usuarios {
 protected:
  void SetUp() override {
    Usuarios::SetUp();
    for (const char* ajuste : {"protected_symlinks", "protected_regular"}) {
      const std::string archivo = std::string("/proc/sys/fs/") + ajuste;
      const std::string antes = leer(archivo);
      previos.emplace_back(archivo, antes);
      if (antes.rfind("0", 0) == 0) std::ofstream(archivo) << "1\n";
      ASSERT_NE(leer(archivo).rfind("0", 0), 0u)
          << "fs." << ajuste << " is 0 and cannot be set: the kernel would not protect shared folders";
    }
  }
  void TearDown() override {
    for (const auto& [archivo, valor] : previos) std::ofstream(archivo) << valor;
    Usuarios::TearDown();
  }
  std::vector<std::pair<std::string, std::string>> previos;
};

TEST_F(UsuariosProtegidos, WhatAnotherUserPlantsInASharedFolderIsNeverWritten) {
  carpeta("compartida", 0, 0, 01777);
  carpeta("privada", victima, grupoVictima, 0700);
  escribir(en("privada/secreto.txt"), "secreto\n", victima, grupoVictima, 0600);
  enlace(en("privada/secreto.txt"), "compartida/mapa.txt", atacante);
  enlace(en("privada/creado.txt"), "compartida/nuevo.txt", atacante);
  escribir(en("compartida/plantado.txt"), "del atacante\n", atacante, atacante, 0666);
  // The victim's own link in the same folder is followed as before.
  escribir(en("privada/mio.txt"), "mio\n", victima, grupoVictima, 0600);
  enlace(en("privada/mio.txt"), "compartida/propio.txt", victima);

  EXPECT_EQ(guardarComo(victima, grupoVictima, en("compartida/mapa.txt")), EACCES);
  EXPECT_EQ(leer(en("privada/secreto.txt")), "secreto\n");
  EXPECT_EQ(guardarComo(victima, grupoVictima, en("compartida/nuevo.txt")), EACCES);
  EXPECT_FALSE(std::filesystem::exists(en("privada/creado.txt"))) << "a dangling link made a file";
  EXPECT_EQ(guardarComo(victima, grupoVictima, en("compartida/plantado.txt")), EACCES);
  EXPECT_EQ(leer(en("compartida/plantado.txt")), "del atacante\n");
  EXPECT_EQ(guardarComo(victima, grupoVictima, en("compartida/propio.txt")), 0);
  EXPECT_EQ(leer(en("privada/mio.txt")), nuevo);
  EXPECT_TRUE(std::filesystem::is_symlink(en("compartida/propio.txt")));
  EXPECT_EQ(nombresEn(en("privada")), (std::set<std::string>{"mio.txt", "secreto.txt"}));
}

// A map of group 3000, saved by another member of that group, through each
// way of saving: owner, group, mode, ACL and a user attribute are the same
// after the save, as getfacl and getfattr see them.
TEST_F(Usuarios, WhatAMapCarriesSurvivesEveryWayOfSaving) {
  struct statfs sistema {};
  ASSERT_EQ(statfs(base.c_str(), &sistema), 0);
  std::printf("the test folder's file system: type 0x%lx\n", static_cast<unsigned long>(sistema.f_type));
  carpeta("grupo", 0, grupoCompartido, 02775);
  struct Caso {
    const char* que;
    uid_t quien;
    std::function<void(const std::string&)> ademas;
  } casos[] = {
      {"replaced by root", 0, [](const std::string&) {}},
      {"in place: a second hard link", 0,
       [this](const std::string& mapa) { ASSERT_EQ(link(mapa.c_str(), en("grupo/otro-nombre.txt").c_str()), 0); }},
      {"in place: saved by another member of the group", victima, [](const std::string&) {}},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.que);
    const std::string mapa = en("grupo/mapa.txt");
    escribir(mapa, "1\n111111\n", otroDueno, grupoCompartido, 0664);
    caso.ademas(mapa);
    ASSERT_EQ(std::system(("setfacl -m u:4321:rw-,g:4322:r-- '" + mapa + "'").c_str()), 0);
    ASSERT_EQ(std::system(("setfattr -n user.nivel -v tres '" + mapa + "'").c_str()), 0);
    const std::string acl = salidaDe("getfacl -n '" + mapa + "' 2>&1"),
                      atributos = salidaDe("getfattr -d -m - '" + mapa + "' 2>&1");
    ASSERT_NE(acl.find("user:4321:rw-"), std::string::npos) << acl;
    ASSERT_NE(atributos.find("user.nivel=\"tres\""), std::string::npos) << atributos;
    const struct stat antes = [&] { struct stat d {}; stat(mapa.c_str(), &d); return d; }();

    EXPECT_EQ(guardarComo(caso.quien, caso.quien ? grupoVictima : 0, mapa, {grupoCompartido}), 0);
    EXPECT_EQ(leer(mapa), nuevo);
    struct stat despues {};
    ASSERT_EQ(stat(mapa.c_str(), &despues), 0);
    EXPECT_EQ(despues.st_uid, antes.st_uid);
    EXPECT_EQ(despues.st_gid, antes.st_gid);
    EXPECT_EQ(despues.st_mode, antes.st_mode);
    EXPECT_EQ(salidaDe("getfacl -n '" + mapa + "' 2>&1"), acl);
    EXPECT_EQ(salidaDe("getfattr -d -m - '" + mapa + "' 2>&1"), atributos);
    EXPECT_EQ(nombresEn(en("grupo")).count("mapa.txt"), 1u);
    for (const std::string& n : nombresEn(en("grupo"))) EXPECT_EQ(n.rfind(".quindrel-", 0), std::string::npos) << n;
    std::filesystem::remove(en("grupo/otro-nombre.txt"));
  }
}

// The backup of a map written in place by another user is the map's to
// read: its group where the saver, a member, may give it; else the group
// it gets reads no more than the others. Each save is stopped once the
// backup is made, so that it stays to be looked at.
TEST_F(Usuarios, ABackupIsReadOnlyByWhoCouldReadTheMap) {
  carpeta("abierta", 0, 0, 0777);
  const struct {
    const char* que;
    mode_t modo;
    std::vector<gid_t> grupos;
    gid_t grupo;
    mode_t copia;
  } casos[] = {
      {"a member of the map's group", 0660, {grupoCompartido}, grupoCompartido, 0660},
      {"one an ACL lets write it", 0640, {}, grupoVictima, 0600},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.que);
    for (const std::string& n : nombresEn(en("abierta"))) std::remove(en("abierta/" + n).c_str());
    const std::string mapa = en("abierta/mapa.txt");
    escribir(mapa, "1\n111111\n", otroDueno, grupoCompartido, caso.modo);
    if (caso.grupos.empty()) {
      ASSERT_EQ(std::system(("setfacl -m u:" + std::to_string(victima) + ":rw- '" + mapa + "'").c_str()), 0);
    }
    const pid_t hijo = fork();
    if (hijo == 0) {
      if (setgroups(caso.grupos.size(), caso.grupos.data()) != 0 || setresgid(grupoVictima, grupoVictima, grupoVictima) != 0 ||
          setresuid(victima, victima, victima) != 0)
        _exit(255);
      prctl(PR_SET_DUMPABLE, 1);  // as a user's own process is: its /proc/self/fd is its own
      antesDeLlamada = [](const char* llamada) {
        if (std::strcmp(llamada, "fallocate") == 0) raise(SIGKILL);
        return 0;
      };
      escribirMapa(mapa.c_str(), nuevo);
      _exit(0);
    }
    int estado = 0;
    waitpid(hijo, &estado, 0);
    ASSERT_TRUE(WIFSIGNALED(estado)) << "the save did not reach its write in place";
    std::set<std::string> nombres = nombresEn(en("abierta"));
    nombres.erase("mapa.txt");
    ASSERT_EQ(nombres.size(), 1u);
    struct stat copia {};
    ASSERT_EQ(stat(en("abierta/" + *nombres.begin()).c_str(), &copia), 0);
    EXPECT_EQ(copia.st_gid, caso.grupo);
    EXPECT_EQ(copia.st_mode & 07777, caso.copia);
    EXPECT_EQ(leer(en("abierta/" + *nombres.begin())), "1\n111111\n");
  }
}

// The name swapped for a link to another of the user's files at any call
// of a save: that other file is never written; the save fails, or goes to
// the file the name reached when the save began.
std::string mapaCarrera, otroCarrera;
std::size_t llamadaCarrera, cuentaCarrera;

TEST_F(Usuarios, ANameSwappedForALinkMidSaveNeverRedirectsIt) {
  mapaCarrera = en("mapa.txt");
  otroCarrera = en("otro.txt");
  int fallidos = 0;
  for (bool enlazado : {false, true}) {
    // From the call after the first open: a link there before it is the
    // user's own name for the other file.
    for (llamadaCarrera = 1;; ++llamadaCarrera) {
      SCOPED_TRACE(std::string(enlazado ? "hard-linked map" : "map") + ", swapped at call " +
                   std::to_string(llamadaCarrera));
      std::filesystem::remove(mapaCarrera);
      std::filesystem::remove(en("segundo.txt"));
      escribir(mapaCarrera, "1\n111111\n", 0, 0, 0644);
      escribir(otroCarrera, "otro\n", 0, 0, 0644);
      if (enlazado) {
        ASSERT_EQ(link(mapaCarrera.c_str(), en("segundo.txt").c_str()), 0);
      }
      cuentaCarrera = 0;
      antesDeLlamada = [](const char*) {
        if (cuentaCarrera++ == llamadaCarrera) {
          if (unlink(mapaCarrera.c_str()) != 0 || symlink(otroCarrera.c_str(), mapaCarrera.c_str()) != 0)
            std::abort();
        }
        return 0;
      };
      const bool bien{escribirMapa(mapaCarrera.c_str(), nuevo)};
      antesDeLlamada = nullptr;
      EXPECT_EQ(leer(otroCarrera), "otro\n") << "the other file was written";
      if (bien && enlazado) {
        EXPECT_EQ(leer(en("segundo.txt")), nuevo) << "in place, through the file opened";
      }
      fallidos += !bien;
      if (cuentaCarrera <= llamadaCarrera) break;  // every call has had its swap
    }
  }
  EXPECT_GT(fallidos, 0) << "no swap was noticed";
}

// In a user namespace that maps 65,536 ids, a map of an owner or group it
// does not map shows the overflow id, 65534, which it does map, to another
// host user or group: the map is written in place, never handed to them.
TEST_F(Usuarios, AnOwnerShownAsTheOverflowIdKeepsTheMap) {
  if (geteuid() != 0) GTEST_SKIP() << "mapping a user namespace's ids needs root";
  const std::string falta = faltaEspacio(CLONE_NEWUSER, "user namespace");
  if (!falta.empty()) GTEST_SKIP() << falta;
  // Host ids 100000 to 165535 are the namespace's 0 to 65535.
  const struct {
    const char* caso;
    uid_t usuario;
    gid_t grupo;
  } duenos[] = {{"neither mapped", 4444, 4444}, {"the group alone unmapped", 100005, 4444},
                {"the owner alone unmapped", 4444, 100005}};
  for (const auto& dueno : duenos) {
    SCOPED_TRACE(dueno.caso);
    char plantilla[] = "/tmp/quindrel-espacio-XXXXXX";
    ASSERT_NE(mkdtemp(plantilla), nullptr);
    const std::string carpeta = plantilla, mapa = carpeta + "/mapa.txt";
    chmod(carpeta.c_str(), 0777);
    escribir(mapa, "1\n111111\n", dueno.usuario, dueno.grupo, 0666);
    int listo[2], seguir[2];
    ASSERT_EQ(pipe(listo), 0);
    ASSERT_EQ(pipe(seguir), 0);
    const pid_t hijo = fork();
    ASSERT_GE(hijo, 0);
    if (hijo == 0) {
      char c = 0;
      if (unshare(CLONE_NEWUSER) != 0 || write(listo[1], &c, 1) != 1 || read(seguir[0], &c, 1) != 1) _exit(100);
      if (setresgid(0, 0, 0) != 0 || setresuid(0, 0, 0) != 0) _exit(101);
      _exit(escribirMapa(mapa.c_str(), "1\n222222\n") ? 0 : 1);
    }
    // Only the child writes to `listo` and reads `seguir`: a child that ends
    // early ends the parent's read.
    close(listo[1]);
    close(seguir[0]);
    char c = 0;
    ASSERT_EQ(read(listo[0], &c, 1), 1) << "the child could not make its user namespace";
    for (const char* mapeo : {"uid_map", "gid_map"}) {
      std::ofstream(("/proc/" + std::to_string(hijo) + "/" + mapeo).c_str()) << "0 100000 65536\n";
    }
    ASSERT_EQ(write(seguir[1], &c, 1), 1);
    int estado = 0;
    waitpid(hijo, &estado, 0);
    EXPECT_TRUE(WIFEXITED(estado) && WEXITSTATUS(estado) == 0) << WEXITSTATUS(estado);
    struct stat datos {};
    ASSERT_EQ(stat(mapa.c_str(), &datos), 0);
    EXPECT_EQ(leer(mapa), "1\n222222\n");
    EXPECT_EQ(datos.st_uid, dueno.usuario);
    EXPECT_EQ(datos.st_gid, dueno.grupo);
    for (const int fd : {listo[0], seguir[1]}) close(fd);
    std::filesystem::remove_all(carpeta);
  }
}

}  // namespace
