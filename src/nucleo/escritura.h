// Putting a map file's bytes on disk without ever destroying the old map.
#ifndef QUINDREL_NUCLEO_ESCRITURA_H
#define QUINDREL_NUCLEO_ESCRITURA_H

#include "resultado.h"

#include <sys/stat.h>

#include <functional>
#include <string_view>

// Makes `nombre` hold exactly the map's bytes. The name is opened as
// fopen("w") opens it, but without cutting the file, so that the kernel
// judges it: permissions, links and the protections of shared folders
// (fs.protected_symlinks, fs.protected_regular, fs.protected_fifos). From
// then on the save goes by the file opened, never by the name again:
//
// - Nothing by that name, or a dangling link (the map then goes where it
//   leads): a new file is made unnamed in the name's folder, written,
//   flushed and only then given the name, which it takes only if the name
//   is still free (else EEXIST): by a link, or where the file system has no
//   unnamed files, from a temporary name by a rename that does not replace
//   (where renames take no flags, as on NFS and FUSE, by a hard link, or
//   without those by a rename once the name is seen free). Whatever
//   happens, the name either holds the whole map or nothing, but for a
//   temporary name a SIGKILL may leave beside it.
// - A regular file with one name: the new map is made unnamed in that
//   file's folder, given the old file's owner, group, mode, ACL and
//   extended attributes, flushed, named .quindrel-guardando-XXXXXX and
//   exchanged with what stands at the name, which must be the file first
//   opened: another file renamed there meanwhile is swapped back and the
//   save fails (ESTALE); then the old file goes. (Where exchanges are
//   refused, as on ext2 and FUSE, a plain rename, once the name is seen to
//   lead to the file first opened still, else ESTALE: only another file
//   renamed there in the moment between that look and the rename is
//   replaced.) The map is the old one or the new
//   one, whole, whatever happens; a SIGKILL between the naming and the
//   exchange leaves the temporary name beside the map, after it the old map
//   under that name, and between two exchanges the other file. Where the
//   system has no unnamed files, the new map is a named temporary file from
//   the start, which a SIGKILL at any point can leave.
// - A regular file that a rename would wrong (more than one name; an owner,
//   group, mode, ACL or attribute the new file cannot be given, or an owner
//   or group the kernel shows as its overflow id, which this user
//   namespace does not map and a new file must not be given; a rename the
//   system refuses; a folder that is append-only or immutable, where no
//   name made could be removed again): written in place, after its old
//   bytes are copied to a backup beside it, .quindrel-copia-XXXXXX, which is
//   flushed first; it gets the map's owner and mode where the saver may
//   give them, else it keeps the 0600 it is made with (a refusal of the
//   saver's rights or of the file system fails nothing, a failing disk
//   fails the save). A failure writes the old bytes back (from memory, where
//   they could be read); where that fails too (a copy-on-write file system
//   needs room to overwrite, and a full disk has none), the map takes the
//   backup's blocks (FICLONE: btrfs, xfs), which needs no room; either way
//   the backup is then removed. Where that fails as well, the backup stays
//   and the Resultado names it (`copia`): a map left mixed is never told
//   only as a full disk. A SIGKILL or
//   a power cut mid-write leaves a map mixed of new and old bytes, with the
//   backup beside it holding the old map. Where no backup fits on the disk,
//   the save fails untouched; where the folder takes no new file at all, is
//   append-only or immutable, or the file cannot be read, the file is
//   written in place without a backup and a SIGKILL mid-write leaves only
//   the mixed map. Where room cannot be reserved (ext2, NFS, FUSE), a map
//   longer than the file gets its tail written first, so that a full disk
//   fails the save before an old byte is touched (but on fusefat, which
//   refuses a write from a file's end, where it is written from the start
//   and put back from the old bytes on a failure). The write and any
//   restore hold an exclusive lock of the open file description on the
//   whole file (F_OFD_SETLK; NFS passes it to its lock manager), so that
//   two saves of this writer in place at once leave one whole map, the
//   last one's; a save waits for the other as plazoSinAvanceMs says, and
//   then fails with EAGAIN, the map untouched. Another program that writes
//   the file in place without taking that lock can still mix its bytes with
//   these; one that replaces the file makes a save in place write a file no
//   longer at the name, so that the replacing program's map is what stays.
// - A device, a pipe, or a file whose last name is gone (reached through
//   /proc/self/fd): written through the descriptor opened. A reader that
//   takes no byte for plazoSinAvanceMs fails the save with ETIMEDOUT.
// - A name the kernel resolves through one of this process's own
//   descriptors (/dev/stdout, /dev/stderr, /dev/fd/N, /proc/self/fd/N,
//   /proc/PID/fd/N): written through that very descriptor where it stands,
//   at its offset and with its flags (O_APPEND included); never cut, never
//   replaced, never closed. A socket among them that the program was not
//   started with (its display's connection) is refused with ENXIO, as the
//   kernel refuses to open one by name.
//
// - Where /proc is not mounted, so that no open file can be reached again:
//   a new file named .quindrel-guardando-XXXXXX from the start, beside the
//   file the name leads to, given its mode and owner as far as the saver
//   may, and put in its place once whole (a new map only where the name is
//   still free). A second hard link is cut from the map, and what the new
//   file cannot be given (another owner, an ACL, attributes) is lost.
//
// Signals that end a program wait as esperaDeSenales says; a reader gone
// from a pipe fails the save with EPIPE instead of killing the process with
// SIGPIPE, and a file grown past the process's size limit with EFBIG
// instead of SIGXFSZ.
//
// Returns the errno that stopped the save and the step it stopped at when
// the map could not be written (errno is left the same); the old map is then
// as it was. Besides what the system calls say, the writer sets:
// - ENOENT, EISDIR: an empty name, or one ending in "/", before any file is
//   made;
// - ESTALE: the name came to lead to another file during the save (a file
//   renamed over it, the map moved away between the two opens);
// - EEXIST: another file took a new map's name during the save;
// - ETIMEDOUT: a pipe or device took no byte for plazoSinAvanceMs;
// - EAGAIN (at Paso::esperar): another save in place held the file for
//   plazoSinAvanceMs;
// - EIO: a write that took no byte and gave no reason;
// - ELOOP: more than 40 links on the way to where a dangling link leads.
//
// An exception `producir` throws crosses the writer: the new file, and any
// temporary name, goes; the old map, the signal mask and the handlers stay
// as they were.
//
// The map's bytes come from `producir`, which hands them in order, a piece
// at a time, to the Entrega it is given; that returns false once the save
// has failed, and `producir` then stops and returns false. Each piece goes
// to the disk while the next one is made.
using Entrega = std::function<bool(std::string_view)>;
using Productor = std::function<bool(const Entrega&)>;
Resultado escribirMapa(const char* nombre, const Productor& producir);
// The same for bytes already in memory.
Resultado escribirMapa(const char* nombre, std::string_view bytes);
// The same through `fd`, a descriptor of this process's own (standard
// output), where it stands, as a name that reaches one is written; with or
// without /proc.
Resultado escribirMapa(int fd, const Productor& producir);

// Removes the file `nombre` leads to, where it stands, if it is still the
// file `datos` describes; a link that led to it stays. Undoes a file a save
// made, never a name that has come to lead elsewhere.
void quitarArchivo(const char* nombre, const struct stat& datos);

// How long a save waits on a pipe or device that takes no byte, and for
// another save writing the same file in place; a negative value waits as
// long as it takes, as Unix filters do.
extern int plazoSinAvanceMs;

// Whether a save of a new file flushes it and its folder to the disk before
// it returns (the default). A program that makes many new files in a
// folder of its own, and puts the folder in place whole once it is made,
// flushes them all at once before it does (syncfs) instead of each.
extern bool volcarCadaArchivoNuevo;

// Called once when a save that waits as long as it takes has waited a
// second for another save of the same file, so that the program can say
// why it waits; none when null.
extern void (*alEsperarOtroGuardado)();
// Called at each look (every 20 ms) while a save with a bound waits for
// another save of the same file, so that a window can be redrawn; none
// when null.
extern void (*mientrasEspera)();

// Which part of a save SIGTERM, SIGINT, SIGHUP and SIGQUIT wait for:
// - todoElGuardado: the whole save, acting after it (the editor's way: its
//   saves are short, and its window must not die in one);
// - soloAlConfirmar: only the few calls that put the new file in place.
//   While the output is being made, a signal ends the program at once: an
//   unnamed new file goes with the process, and a named one (where the file
//   system has no unnamed files, or a file made through a dangling link) is
//   removed by the handler before the signal acts as it would have. Signals
//   the process ignores stay ignored.
enum class Espera { todoElGuardado, soloAlConfirmar };
extern Espera esperaDeSenales;

// The system calls of a save pass through this hook, so that tests can make
// each of them fail in turn. It gets the call's name and answers 0 to make
// the call, an errno to fail it with, or escrituraCorta to have a write
// write only part of its bytes.
constexpr int escrituraCorta = -1;
extern int (*antesDeLlamada)(const char* llamada);

#endif
