// QuindrelMapGenerator's circuits (*.txt map files) opened and saved in
// Tiled. The map command does both halves, so that a circuit is read and
// written exactly as the editor does: `quindrel-map tiled open` reads the
// map file and writes it as a TMX map that Tiled's own reader takes, and
// `quindrel-map tiled save` writes the TMX map that Tiled's own writer made
// back as a map file, through the command's safe writer (the old map whole
// after any failure or kill, its owner, mode and links kept). Nothing of a
// circuit is read or written here, and every message is the command's, in
// the user's language.

// This script's folder: the tileset beside it, the command in ../../../bin
// once installed (or built), else the one on the PATH.
var carpeta = (function () {
  var camino = decodeURIComponent(new Error().fileName.replace(/^file:\/\//, ""));
  return camino.substring(0, camino.lastIndexOf("/"));
})();
var comando = File.exists(carpeta + "/../../../bin/quindrel-map") ? carpeta + "/../../../bin/quindrel-map" : "quindrel-map";

// The longest a run of the command may take: a save waits for another
// program saving the same map, but Tiled waits with it.
var plazoMs = 120000;

function correr(argumentos) {
  var proceso = new Process();
  var desde = Date.now();
  proceso.start(comando, argumentos);
  if (!proceso.waitForFinished(plazoMs)) {
    // A program that never started is over at once.
    if (Date.now() - desde < plazoMs) {
      return { estado: -1, out: "", err: comando + ": cannot be run; the Tiled extension needs quindrel-map installed" };
    }
    proceso.kill();
    return { estado: -1, out: "", err: comando + " " + argumentos.join(" ") + ": did not finish in " + plazoMs / 1000 + " s" };
  }
  var err = proceso.readStdErr().trim();
  var out = proceso.readStdOut().trim();
  // A crash, too, is a status other than 0 (the signal's number here).
  if (proceso.exitCode !== 0 && err === "") err = comando + ": ended with status " + proceso.exitCode + ", saying nothing";
  return { estado: proceso.exitCode, out: out, err: err };
}

// A scratch file in a folder of the user's own, beside Tiled's extensions
// folder (Tiled reads only that), for the TMX map that goes between Tiled
// and the command; the names of two Tiled windows at work never meet.
function temporal(para) {
  var lugar = tiled.extensionsPath + "/../quindrel-map";
  File.makePath(lugar);
  return lugar + "/" + para + "-" + Date.now() + "-" + Math.random().toString(36).slice(2) + ".tmx";
}

function quitar(archivo) {
  if (File.exists(archivo)) File.remove(archivo);
}

var nombre = correr(["tiled", "name"]);

tiled.registerMapFormat("quindrel-circuito", {
  name: nombre.estado === 0 && nombre.out ? nombre.out : "Circuit",
  extension: "txt",

  read: function (archivo) {
    var tmx = temporal("abrir");
    try {
      var abierto = correr(["tiled", "open", "-o", tmx, "--", archivo]);
      if (abierto.estado !== 0) throw new Error(abierto.err);
      if (abierto.err) {
        tiled.warn(abierto.err, null);
        console.warn(abierto.err);
      }
      return tiled.mapFormat("tmx").read(tmx);
    } finally {
      quitar(tmx);
    }
  },

  // Tiled shows the text returned; without a window, only what the console
  // was told.
  write: function (mapa, archivo) {
    var tmx = temporal("guardar");
    try {
      var error = tiled.mapFormat("tmx").write(mapa, tmx);
      if (!error) {
        var guardado = correr(["tiled", "save", "-o", archivo, "--", tmx]);
        if (guardado.estado !== 0) error = guardado.err;
      }
      if (error) console.error(error);
      return error || undefined;
    } finally {
      quitar(tmx);
    }
  },
});
